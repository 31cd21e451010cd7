// cmake --install puts the programs, the shipped files, the manual pages and
// the bash completion where a Linux system looks for them, and the installed
// address book finds (and on its first start makes and seeds) its data
// directory by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

#include "tests/tools/tool_rig.h"

namespace kestrel::test {
namespace {

namespace fs = std::filesystem;

// One installation into a prefix of its own for the tests of this file.
class Installed : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so that all of them share one installation. A
  // failure is only noted here in installed_ and is reported by SetUp for each test.
  static void SetUpTestSuite() {
    // The process id keeps two runs of the tests at the same time out of each other's prefix; the
    // removal on the next line clears what an earlier process of the same number may have left.
    prefix_ = new std::string(fs::temp_directory_path() / ("kestrel_install_" + std::to_string(::getpid())));
    fs::remove_all(*prefix_);
    // The log lies beside the prefix, not in it, so the installed tree holds nothing but what
    // cmake put there. TearDownTestSuite therefore has to remove it on its own.
    const std::string command = "cmake --install " + shell_quoted(KESTREL_BINARY_DIR) + " --prefix " +
                                shell_quoted(*prefix_) + " >" + shell_quoted(*prefix_ + ".log") + " 2>&1";
    installed_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*prefix_);
    fs::remove(*prefix_ + ".log");
    delete prefix_;
  }
  // A fatal failure in SetUp keeps the test body from running, so no test goes looking for
  // programs in a half-made prefix. The log says what cmake reported.
  void SetUp() override { ASSERT_TRUE(installed_) << slurp(*prefix_ + ".log"); }
  static fs::path prefix() { return *prefix_; }

  // Runs the installed address program in `dir` under the key script
  // `keys`, with HOME the folder's "home" and `env` in front; the snapshots.
  std::string run_address(const ToolFolder& folder, const fs::path& dir, const std::string& keys,
                          const std::string& env = "", const std::string& args = "") {
    folder.write("keys.txt", keys);
    // Without this, a run that ends before it writes a screen would hand back the snapshots of the
    // run before it in the same folder.
    fs::remove(folder.path("screens.txt"));
    // The two variables are unset first and `env` is put in after them, so a test sees only the
    // values it sets itself, whatever the caller's environment holds. `env` and `args` go in
    // unquoted, so that one string can carry several assignments or options; paths in them must
    // therefore hold no spaces. A run that hangs is ended after 60 seconds.
    const std::string command =
        "cd " + shell_quoted(dir.string()) +
        " && timeout 60 env -u KESTREL_DATA -u XDG_DATA_HOME HOME=" + shell_quoted(folder.path("home")) + " " + env +
        " KESTREL_SCRIPT=" + shell_quoted(folder.path("keys.txt")) +
        " KESTREL_SCREEN=" + shell_quoted(folder.path("screens.txt")) + " " +
        shell_quoted((prefix() / "bin/address").string()) + " " + args + " >" + shell_quoted(folder.path("out.txt")) +
        " 2>&1";
    last_code_ = std::system(command.c_str());
    return folder.read("screens.txt");
  }
  // The status as std::system gives it, not the exit code: it has to be taken apart with WIFEXITED
  // and WEXITSTATUS.
  int last_code_ = 0;

 private:
  static std::string* prefix_;
  static bool installed_;
};
std::string* Installed::prefix_ = nullptr;
bool Installed::installed_ = false;

TEST_F(Installed, ProgramsShippedFilesManualPagesAndCompletion) {
  for (const char* program : {"bin/address", "bin/kestrel"}) {
    // Permission bits are an enum class, so the masked value is compared with none instead of
    // being used as a truth value.
    fs::perms p = fs::status(prefix() / program).permissions();
    EXPECT_NE(p & fs::perms::owner_exec, fs::perms::none) << program;
  }
  for (const char* file : {"ADDRDEF.DAT", "ADDRESS.HLP", "ADDRST.DAT", "ADDRST.K01", "ADDRST.K02"}) {
    EXPECT_EQ(slurp(prefix() / "share/kestrel" / file), slurp(fs::path(KESTREL_BINARY_DIR) / "shipped" / file)) << file;
    // Two empty texts would pass the comparison above, so the size is asked for as well. file_size
    // throws when the file is absent, which also fails the test.
    EXPECT_GT(fs::file_size(prefix() / "share/kestrel" / file), 0u) << file;
  }
  for (const char* page : {"address.1", "kestrel.1"}) {
    std::string text = slurp(prefix() / "share/man/man1" / page);
    // With a start position of 0, rfind can match at the very beginning only, so this asks whether
    // the page starts with its title line.
    EXPECT_EQ(text.rfind(".TH ", 0), 0u) << page;
    EXPECT_TRUE(contains(text, ".SH SYNOPSIS") && contains(text, ".SH EXIT STATUS")) << page;
  }
  EXPECT_TRUE(contains(slurp(prefix() / "share/bash-completion/completions/kestrel"), "complete -F _kestrel kestrel"));
}

// The first start from an empty folder by a user with a fresh home: the data
// directory is made under ~/.local/share and seeded, the folder stays empty,
// F1 finds the help file, and the states are there.
TEST_F(Installed, FirstStartMakesAndSeedsTheDataDirectory) {
  ToolFolder folder;
  const fs::path empty = folder.dir() / "empty";
  // This folder becomes the current one of the run. It must still be empty afterwards, which shows
  // that the program does not drop its data where it happens to be started.
  fs::create_directories(empty);
  // Only the home itself is made; .local/share and what lies below it are left for the program to
  // make.
  fs::create_directories(folder.dir() / "home");
  const std::string screens = run_address(folder, empty, "F1 | snap Esc | Esc\n");
  EXPECT_TRUE(fs::is_empty(empty));
  const fs::path data = folder.dir() / "home/.local/share/kestrel";
  for (const char* file : {"ADDRDEF.DAT", "ADDRESS.HLP", "ADDRST.DAT", "ADDRESS.DAT", "ADDRCAT.DAT"})
    EXPECT_TRUE(fs::exists(data / file)) << file;
  EXPECT_EQ(slurp(data / "ADDRESS.HLP"), slurp(prefix() / "share/kestrel/ADDRESS.HLP"));
  EXPECT_TRUE(contains(screens, "Main menu")) << screens;
  // A missing help file would show up as this message on the screen, so its absence is checked
  // along with the copy on disk.
  EXPECT_FALSE(contains(screens, "Help file cannot be found"));
  // The table is read back with the other program. Alabama and Wyoming stand at the two ends of
  // the alphabet, so a table seeded only in part is likely to lack one of them.
  ToolRun states = folder.run({"dump", (data / "ADDRST.DAT").string()});
  EXPECT_TRUE(contains(states.out, "Alabama") && contains(states.out, "Wyoming")) << states.out << states.err;

  // A later start brings an old help file up to date; the key script and
  // the screen file named relative to where it starts are found there.
  spill(data / "ADDRESS.HLP", "old");
  folder.write("again.txt", "snap Esc\n");
  // Written out here because run_address passes absolute paths for the script and the screens.
  // From the folder "empty", ../again.txt is the file just written in the folder above it.
  const std::string command = "cd " + shell_quoted(empty.string()) +
                              " && env -u KESTREL_DATA -u XDG_DATA_HOME HOME=" + shell_quoted(folder.path("home")) +
                              " KESTREL_SCRIPT=../again.txt KESTREL_SCREEN=../again.screens " +
                              shell_quoted((prefix() / "bin/address").string()) + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(contains(folder.read("again.screens"), "Kestrel Address Book"));
  EXPECT_EQ(slurp(data / "ADDRESS.HLP"), slurp(prefix() / "share/kestrel/ADDRESS.HLP"));
  EXPECT_TRUE(fs::is_empty(empty));
}

// Which directory a run uses: --dir, then KESTREL_DATA, then a current
// folder that holds the book, then XDG_DATA_HOME.
TEST_F(Installed, TheDataDirectoryIsChosenInOrder) {
  struct Case {
    const char* name;
    const char* env;
    const char* args;
    bool book_here;
    const char* expected;  // under the folder; "." the current folder
  };
  // A case also sets sources of lower rank where it can, so that the winner is seen to win. The
  // first one sets KESTREL_DATA, XDG_DATA_HOME and a book in the current folder, and still expects
  // the directory of --dir.
  const Case cases[] = {
      {"--dir wins over all", "KESTREL_DATA=$T/env XDG_DATA_HOME=$T/xdg", "--dir $T/opt", true, "opt"},
      {"--dir=DIR form", "", "--dir=$T/opt", false, "opt"},
      {"KESTREL_DATA over the current folder", "KESTREL_DATA=$T/env", "", true, "env"},
      {"the current folder with the book", "XDG_DATA_HOME=$T/xdg", "", true, "."},
      {"XDG_DATA_HOME", "XDG_DATA_HOME=$T/xdg", "", false, "xdg/kestrel"},
      {"a relative XDG_DATA_HOME is ignored", "XDG_DATA_HOME=xdg", "", false, "home/.local/share/kestrel"},
  };
  for (const Case& c : cases) {
    ToolFolder folder;
    const fs::path here = folder.dir() / "here";
    fs::create_directories(here);
    fs::create_directories(folder.dir() / "home");
    // The copy gets a lower-case name, so the case of the current folder also shows that a book is
    // recognised when its file names are not in capitals.
    if (c.book_here) fs::copy_file(prefix() / "share/kestrel/ADDRDEF.DAT", here / "addrdef.dat");
    // Puts the test's folder in for $T: with a folder /tmp/x, "--dir $T/opt" becomes "--dir
    // /tmp/x/opt". It has to happen before run_address, since the shell would take an unquoted $T
    // for a variable of its own. The loop ends because the folder's path holds no "$T".
    auto expand = [&](std::string s) {
      for (size_t at; (at = s.find("$T")) != std::string::npos;) s.replace(at, 2, folder.dir().string());
      return s;
    };
    run_address(folder, here, "Esc\n", expand(c.env), expand(c.args));
    const fs::path expected = std::string(c.expected) == "." ? here : folder.dir() / c.expected;
    // The address file is made on the start, so the place where it turns up is the directory the
    // program chose.
    EXPECT_TRUE(fs::exists(expected / "ADDRESS.DAT")) << c.name << "\n" << folder.read("out.txt");
    // The help file is copied into a data directory elsewhere, but a current folder used because
    // it holds the book gets none. The two sides are therefore equal in both situations.
    EXPECT_EQ(fs::exists(expected / "ADDRESS.HLP"), expected != here) << c.name;
    if (expected != here) {
      // When another directory was chosen, the current folder must hold just what the test put
      // there: the copied addrdef.dat, or nothing at all.
      EXPECT_EQ(std::distance(fs::directory_iterator(here), fs::directory_iterator()), c.book_here ? 1 : 0) << c.name;
    }
  }
}

TEST_F(Installed, ADataDirectoryThatCannotBeMadeIsNamed) {
  ToolFolder folder;
  // A plain file stands where a parent directory would have to be. Making a directory below it
  // fails for any user, root included, which a missing write permission would not ensure.
  folder.write("file", "x");
  run_address(folder, folder.dir(), "Esc\n", "", "--dir " + folder.path("file") + "/sub");
  // The exit code means something only if the process ended by itself, hence the ASSERT first.
  // timeout hands on the program's own code and gives 124 when time runs out, so the two can be
  // told apart.
  ASSERT_TRUE(WIFEXITED(last_code_));
  EXPECT_EQ(WEXITSTATUS(last_code_), 255);
  // The expected text stops after the colon, because the reason that follows is left open.
  EXPECT_TRUE(contains(folder.read("out.txt"), "cannot make the data directory " + folder.path("file") + "/sub: "))
      << folder.read("out.txt");
}

// At a terminal, a data directory whose states table is empty is offered
// the shipped states before the screen is taken over; the answer decides.
TEST_F(Installed, AnEmptyStatesTableIsOfferedTheShippedStatesAtATerminal) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  for (const char* answer : {"y", "n"}) {
    ToolFolder folder;
    // A socket of its own for each process and answer gives each round its own tmux server, so
    // kill-server below cannot end a session of the user or of another run.
    const std::string data = folder.path("data"), socket = "kestrel-offer-" + std::to_string(::getpid()) + answer;
    fs::create_directories(data);
    fs::copy_file(prefix() / "share/kestrel/ADDRDEF.DAT", fs::path(data) / "ADDRDEF.DAT");
    // The offer is for a table that exists and has no records, so the states file is created empty
    // here instead of being left out.
    ASSERT_EQ(folder.run({"create", "ADDRST", "--dir", data}).code, 0);
    // Reading /dev/null as the configuration keeps the user's own tmux settings from changing keys
    // or the screen.
    const std::string tmux = "tmux -u -L " + socket + " -f /dev/null ";
    auto screen = [&] {
      std::system((tmux + "capture-pane -p -t t >" + shell_quoted(folder.path("pane")) + " 2>/dev/null").c_str());
      return folder.read("pane");
    };
    // Looks up to 200 times with 50 ms between, so it gives up after some 10 seconds. The last
    // look is a fresh one, and its result is what counts.
    auto wait_for = [&](const std::string& text) {
      for (int i = 0; i < 200 && !contains(screen(), text); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return contains(screen(), text);
    };
    // The shell writes the exit code after the program has ended, so the file exit serves both as
    // the sign that it is over and as its result.
    const std::string program =
        (prefix() / "bin/address").string() + " --dir " + data + "; echo $? > " + folder.path("exit");
    ASSERT_EQ(
        std::system(
            (tmux + "new-session -d -x 80 -y 25 -s t " + shell_quoted("TERM=xterm LANG=C.UTF-8 " + program)).c_str()),
        0);
    EXPECT_TRUE(wait_for("Add the shipped states? (Y/N):")) << screen();
    // The answer is sent only after the question was waited for, as keys typed before the program
    // reads them could be lost.
    std::system((tmux + "send-keys -t t " + answer + " Enter").c_str());
    EXPECT_TRUE(wait_for("Kestrel Address Book")) << screen();
    std::system((tmux + "send-keys -t t Escape").c_str());
    for (int i = 0; i < 200 && folder.read("exit").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Comes after the wait for the exit file: ending the server earlier would take the shell down
    // before it could write the code.
    std::system((tmux + "kill-server >/dev/null 2>&1").c_str());
    EXPECT_EQ(folder.read("exit"), "0\n") << answer;
    ToolRun states = folder.run({"dump", data + "/ADDRST.DAT"});
    // Both directions in one comparison: after "y" the states must be there, after "n" they must
    // not.
    EXPECT_EQ(contains(states.out, "Alabama"), std::string(answer) == "y") << answer << "\n" << states.out;
  }
}

// The completion, sourced in bash and asked as bash asks it.
TEST(Completion, CommandsOptionsFormatsAndDataFiles) {
  if (std::system("bash -c 'exit 0' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
  ToolFolder folder;
  // One file of each kind and a folder, so that a reply shows which names the completion lets
  // through: data files for most commands, the csv file where one is to be read, the help file for
  // help show.
  for (const char* f : {"ADDRESS.DAT", "ADDRST.DAT", "people.csv", "HELP.HLP"}) folder.write(f, "");
  std::filesystem::create_directories(folder.dir() / "cards");
  struct Case {
    const char* words;  // the command line up to the cursor; the last word is being completed
    const char* expected;
  };
  // A last word of '' is a cursor after a space, where all that fits is offered; a word begun
  // narrows it, as "im" leaves import. Options with their values do not count as file arguments:
  // after "--format vdir ADDRESS.DAT" the next word is the folder of cards.
  const Case cases[] = {
      {"kestrel ''", "info dump check rebuild create export import query settings sync help --help --version"},
      {"kestrel im", "import"},
      {"kestrel export --format ''", "csv vcard vdir ldif aliases"},
      {"kestrel export ADDRESS.DAT --format vdir ''", "cards"},
      {"kestrel import --format vdir ADDRESS.DAT ''", "cards"},
      {"kestrel settings --mode ''", "colour mono"},
      {"kestrel import --encoding utf-16", "utf-16le utf-16be"},
      {"kestrel dump --", "--order --deleted --csv --output --help"},
      {"kestrel check ''", "ADDRESS.DAT ADDRST.DAT cards"},
      {"kestrel import --format csv ''", "ADDRESS.DAT ADDRST.DAT cards"},
      {"kestrel import --format csv ADDRESS.DAT peo", "people.csv"},
      {"kestrel help ''", "build show"},
      {"kestrel help show ''", "HELP.HLP cards"},
      {"kestrel create ADDR", "ADDRESS ADDRST ADDRCAT ADDRDEF"},
      {"kestrel import ADDRESS.DAT --format ''", "csv vcard vdir"},
      {"kestrel q", "query"},
      {"kestrel sync --", "--url --user --password-file --wait --new-collection --help"},
      {"kestrel sync ''", "ADDRESS.DAT ADDRST.DAT cards"},
      {"kestrel sync ADDRESS.DAT --password-file peo", "people.csv"},
  };
  const std::string completion = std::string(KESTREL_SOURCE_DIR) + "/tools/kestrel.bash-completion";
  for (const Case& c : cases) {
    // Sets by hand what bash sets before it calls a completion function. The words go in unquoted
    // so that bash splits them and '' becomes an empty word; the index is the count less one, so
    // "kestrel im" has two words and completes word 1.
    const std::string script = "source " + shell_quoted(completion) + "; COMP_WORDS=(" + c.words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _kestrel; "
                               "printf '%s\\n' \"${COMPREPLY[@]}\" | sort | tr '\\n' ' '";
    const std::string command = "cd " + shell_quoted(folder.dir().string()) + " && bash -c " + shell_quoted(script) +
                                " >" + shell_quoted(folder.path("reply")) + " 2>&1";
    // The status is that of tr, the last command of the pipeline. A complaint from the completion
    // itself lands in the reply file and fails the comparison below.
    ASSERT_EQ(std::system(command.c_str()), 0) << c.words;
    std::istringstream want_words(c.expected);
    std::vector<std::string> want{std::istream_iterator<std::string>(want_words), {}};
    std::sort(want.begin(), want.end());
    std::string expected;
    // The space after each word, the last included, matches the output, where tr has turned each
    // line end into a space: "kestrel q" gives "query ".
    for (const std::string& w : want) expected += w + " ";
    EXPECT_EQ(folder.read("reply"), expected) << c.words;
  }
}

TEST(ManualPages, MandocFindsNothingToSay) {
  if (std::system("command -v mandoc >/dev/null 2>&1") != 0) GTEST_SKIP() << "mandoc is not installed";
  for (const char* page : {"docs/address.1", "docs/kestrel.1"}) {
    ToolFolder folder;
    const std::string command = "mandoc -T lint -W style " +
                                shell_quoted(std::string(KESTREL_SOURCE_DIR) + "/" + page) + " >" +
                                shell_quoted(folder.path("lint")) + " 2>&1";
    // The status is kept until the messages were compared, so that a failure shows first what
    // mandoc said and then that its exit code was not 0.
    const int status = std::system(command.c_str());
    EXPECT_EQ(folder.read("lint"), "") << page;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << page;
  }
}

}  // namespace
}  // namespace kestrel::test
