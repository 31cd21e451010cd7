// The tool as a Linux command: failures said with their cause and never
// reported as success, Ctrl-C, standard input and output, "--".
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

#include "tests/tools/address_fixture.h"
#include "tests/tools/tool_rig.h"

namespace kestrel::test {
namespace {

// The build sets KESTREL_BINARY_DIR, so the tests run the binary of their own build tree and not
// one found through PATH. shell() hands this path to bash as $K, while the Ctrl-C tests execute it
// directly.
std::string program() { return std::string(KESTREL_BINARY_DIR) + "/tools/kestrel"; }

// Runs a bash command line in the folder, with $K the tool and $A the
// address book program.
ToolRun shell(const ToolFolder& folder, const std::string& line) {
  std::string address = std::string(KESTREL_BINARY_DIR) + "/app/address";
  // The assignments stand in front of timeout, so they reach bash through its environment. The
  // test's line is quoted as one word, which keeps the outer shell from expanding $K and $A before
  // they are set. A run that hangs is ended after 60 seconds and gives timeout's own code 124,
  // which no case expects. Output that the line does not redirect itself lands in .out and .err.
  std::string command = "cd " + shell_quoted(folder.dir().string()) + " && A=" + shell_quoted(address) +
                        " K=" + shell_quoted(program()) +
                        " KESTREL_CLOCK='2026-12-22 14:30:00' timeout 60 bash -c " + shell_quoted(line) + " >" +
                        shell_quoted(folder.path(".out")) + " 2>" + shell_quoted(folder.path(".err"));
  int status = std::system(command.c_str());
  // std::system gives a raw wait status, so the exit code has to be taken out of it. A shell that
  // a signal ended has no exit code and becomes -1, which cannot match an expected one.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, folder.read(".out"), folder.read(".err")};
}

// The running number makes each row different, so no two people are equal. For n = 2 the rows
// after the header are "Pat Name0,Name0,Springfield,Note 0" and the same with 1.
std::string many_people(int n) {
  std::string csv = "FULL_NAME,LAST_NAME,CITY,NOTES\r\n";
  for (int i = 0; i < n; ++i)
    csv += "Pat Name" + std::to_string(i) + ",Name" + std::to_string(i) + ",Springfield,Note " + std::to_string(i) +
           "\r\n";
  return csv;
}

// Counts line ends and takes off the header row: three people make four lines, so 3. This holds
// for the data of many_people, whose notes have one line. A note with a line break would count
// twice, and an empty dump gives -1.
int live_records(const ToolFolder& folder) {
  std::string dump = folder.run({"dump", "ADDRESS.DAT", "--csv"}).out;
  return static_cast<int>(std::count(dump.begin(), dump.end(), '\n')) - 1;
}

TEST(ToolFailures, AnOutputThatCannotBeWrittenIsNoSuccess) {
  ToolFolder folder;
  make_address_book(folder, 30);
  // Each line runs in bash, and standard error must contain `said`. /dev/full refuses each write
  // with "no space". bash counts `ulimit -f` in units of 1024 bytes, so 4 allows 4 KiB, less than
  // the output needs. The empty trap makes the tool inherit an ignored XFSZ; with the default
  // action the signal would kill it before it could report the failed write.
  struct Case {
    const char* line;
    const char* said;
  } cases[] = {
      {"$K export ADDRESS.DAT --format vcard > /dev/full", "kestrel export: standard output: No space left on device"},
      {"$K dump ADDRESS.DAT > /dev/full", "kestrel dump: standard output: No space left on device"},
      {"$K info ADDRESS.DAT > /dev/full", "kestrel: standard output: No space left on device"},
      {"$K export ADDRESS.DAT --format csv --output no/such/folder.csv", "no/such/folder.csv: No such file"},
      // A file size limit stands for a full disk: the write fails part way.
      {"ulimit -f 4; trap '' XFSZ; $K export ADDRESS.DAT --format vcard --output out.vcf",
       "kestrel export: out.vcf: File too large"},
      {"ulimit -f 4; trap '' XFSZ; $K dump ADDRESS.DAT --output out.vcf", "kestrel dump: out.vcf: File too large"},
  };
  for (const Case& c : cases) {
    // Written afresh for each case, so an output that was cut short or replaced by one case cannot
    // hide behind the next.
    folder.write("out.vcf", "the earlier file");
    ToolRun r = shell(folder, c.line);
    EXPECT_EQ(r.code, 2) << c.line << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, c.said)) << c.line << "\n" << r.err;
    EXPECT_EQ(folder.read("out.vcf"), "the earlier file") << c.line;
  }
  // The dot at the end of "out.vcf." matters: it matches names made by adding to out.vcf but not
  // out.vcf itself, which must still be there.
  for (const auto& e : std::filesystem::directory_iterator(folder.dir()))
    EXPECT_FALSE(contains(e.path().filename().string(), "out.vcf.")) << "a temporary file is left: " << e.path();
  // The same export without a limit succeeds and replaces the earlier file, which shows that the
  // failures above came from the limit and not from the command.
  ToolRun written = folder.run({"export", "ADDRESS.DAT", "--format", "vcard", "--output", "out.vcf"});
  EXPECT_EQ(written.code, 0) << written.err;
  EXPECT_EQ(folder.read("out.vcf"), folder.run({"export", "ADDRESS.DAT", "--format", "vcard"}).out);
}

// What a reader of a FIFO or a socket receives until the writer closes it;
// the reader runs while `write` runs. `unblock` then frees a reader still
// waiting for a writer that never came (a run that wrote elsewhere).
std::string read_while(const std::function<void()>& write, const std::function<int()>& open_reader,
                       const std::function<void()>& unblock) {
  // Opening a FIFO blocks until its other end is opened too, so the reader needs a thread of its
  // own while the tool runs in this one. `got` belongs to the reader until join() returns; reading
  // it earlier would be a data race.
  std::string got;
  std::thread reader([&] {
    int fd = open_reader();
    // An open or accept that fails leaves `got` empty, and the caller's comparison with the
    // expected text then fails.
    if (fd < 0) return;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
    ::close(fd);
  });
  write();
  // Must come before join(), which would otherwise wait forever for a reader still blocked in its
  // open or accept.
  unblock();
  reader.join();
  return got;
}

TEST(ToolFailures, AnExportToADeviceFifoOrSocketIsWrittenInPlaceALinkIsFollowedAFolderRefused) {
  namespace fs = std::filesystem;
  ToolFolder folder;
  make_address_book(folder, 20);
  const std::string csv = folder.run({"export", "ADDRESS.DAT", "--format", "csv"}).out;
  // Guards the comparisons below: if this export were empty, a pipe or socket that received
  // nothing would pass as correct.
  ASSERT_TRUE(contains(csv, "\r\n"));
  auto exported = [&](const std::string& to) { return folder.run({"export", "ADDRESS.DAT", "--format", "csv", "--output", to}); };

  // An output put in place by a rename would turn the device into a regular file, so the type of
  // the path is checked as well as the exit code. The FIFO and the socket below are checked in the
  // same way.
  ToolRun device = exported("/dev/null");
  EXPECT_EQ(device.code, 0) << device.err;
  EXPECT_TRUE(fs::is_character_file("/dev/null")) << "the device is still a device";

  ASSERT_EQ(::mkfifo(folder.path("pipe").c_str(), 0600), 0);
  ToolRun piped;
  std::string through_pipe = read_while([&] { piped = exported("pipe"); },
                                        [&] { return ::open(folder.path("pipe").c_str(), O_RDONLY); },
                                        [&] {
                                          // With a reader waiting, this open succeeds and the
                                          // close gives that reader its end of file. With no
                                          // reader left, O_NONBLOCK makes the open fail at once,
                                          // where a plain one would block the test.
                                          int fd = ::open(folder.path("pipe").c_str(), O_WRONLY | O_NONBLOCK);
                                          if (fd >= 0) ::close(fd);
                                        });
  EXPECT_EQ(piped.code, 0) << piped.err;
  EXPECT_EQ(through_pipe, csv);
  EXPECT_TRUE(fs::is_fifo(folder.dir() / "pipe"));

  // The socket's name is short: the folder's path may be too long for one.
  const std::string socket_path = "/tmp/kestrel-export-" + std::to_string(::getpid()) + ".sock";
  ::unlink(socket_path.c_str());
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The copy has no length check of its own and relies on the short name: 20 characters before the
  // process number, at most 10 digits and 5 for ".sock" make 35, well under the 108 bytes Linux
  // gives sun_path.
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Listening has to begin before the tool starts. A connection made between the start of the tool
  // and the reader's accept() then waits in the queue and is not refused.
  ASSERT_EQ(::listen(listener, 1), 0);
  ToolRun sent;
  // The accepted connection is what read_while reads and closes; the listener stays open for the
  // shutdown, which on Linux wakes an accept() that is still waiting.
  std::string through_socket = read_while([&] { sent = exported(socket_path); },
                                          [&] { return ::accept(listener, nullptr, nullptr); },
                                          [&] { ::shutdown(listener, SHUT_RDWR); });
  ::close(listener);
  EXPECT_EQ(sent.code, 0) << sent.err;
  EXPECT_EQ(through_socket, csv);
  EXPECT_TRUE(fs::is_socket(socket_path));
  ::unlink(socket_path.c_str());

  fs::create_directory(folder.dir() / "out");
  folder.write("out/old.csv", "the earlier file");
  // A relative link target is resolved from the folder that holds the link, so this one leads to
  // out/old.csv inside the test folder.
  fs::create_symlink("out/old.csv", folder.dir() / "link.csv");
  ToolRun linked = exported("link.csv");
  EXPECT_EQ(linked.code, 0) << linked.err;
  EXPECT_TRUE(fs::is_symlink(folder.dir() / "link.csv")) << "the link stays a link";
  EXPECT_EQ(folder.read("out/old.csv"), csv) << "its target is replaced";
  // The folder of the target is searched, not that of the link, since a file that is to replace
  // old.csv by a rename is written beside it.
  for (const auto& e : fs::directory_iterator(folder.dir() / "out"))
    EXPECT_EQ(e.path().filename(), "old.csv") << "a temporary file is left";

  ToolRun refused = exported("out");
  EXPECT_EQ(refused.code, 2);
  EXPECT_TRUE(contains(refused.err, "out: is a folder")) << refused.err;
  EXPECT_TRUE(fs::is_directory(folder.dir() / "out"));
}

TEST(ToolFailures, AFullDiskDuringImportSaysSoAndLeavesTheFilesSound) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  // The size of the input and the limit of 200 KiB per file belong together: some of the 3000
  // records must fit and some must not, as the two bounds on `added` demand.
  folder.write("many.csv", many_people(3000));
  ToolRun r = shell(folder, "ulimit -f 200; trap '' XFSZ; $K import ADDRESS.DAT --format csv many.csv");
  EXPECT_EQ(r.code, 2) << r.err;
  // The count comes from the file itself and is then looked for in the message, so the tool cannot
  // report more or fewer records than it stored.
  int added = live_records(folder);
  EXPECT_GT(added, 0);
  EXPECT_LT(added, 3000);
  EXPECT_TRUE(contains(r.err, "kestrel import: the disk is full; " + std::to_string(added) +
                                  " record(s) were added to ADDRESS.DAT before it, and the files are sound"))
      << r.err;
  EXPECT_FALSE(contains(r.err, "(112)")) << r.err;
  EXPECT_EQ(folder.run({"check", "ADDRESS.DAT"}).code, 0);
}

TEST(ToolFailures, CtrlCStopsAnImportBetweenRecords) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  folder.write("many.csv", many_people(100000));
  // The size before the import starts. The loop below waits for it to change, which shows that
  // records are being written and that the signal will not come during start-up.
  uintmax_t empty = std::filesystem::file_size(folder.dir() / "ADDRESS.DAT");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child leaves through _exit, so a failure here runs none of the test program's exit
    // handlers and does not flush its buffers a second time.
    if (chdir(folder.dir().c_str()) != 0 || !freopen(".err", "w", stderr)) _exit(127);
    // Executed without a shell between, so that pid is the tool's own and the signal goes straight
    // to it.
    execl(program().c_str(), "kestrel", "import", "ADDRESS.DAT", "--format", "csv", "many.csv", nullptr);
    _exit(127);
  }
  // Ctrl-C once records are being added.
  while (std::filesystem::file_size(folder.dir() / "ADDRESS.DAT") == empty && waitpid(pid, nullptr, WNOHANG) == 0)
    std::this_thread::yield();
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  // The tool must end by its own exit and not be killed by the signal. The code 130 is the shell
  // convention 128 + 2, where 2 is SIGINT.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  std::string err = folder.read(".err");
  int added = live_records(folder);
  EXPECT_LT(added, 100000);
  EXPECT_TRUE(contains(err, "added " + std::to_string(added) + ", skipped 0")) << err;
  EXPECT_TRUE(contains(err, "stopped by Ctrl-C between two records; the files are sound")) << err;
  EXPECT_EQ(folder.run({"check", "ADDRESS.DAT"}).code, 0);
}

// A run of the tool that gets SIGINT once `ready` holds (and `delay`
// microseconds more): how it ended and what it said.
struct Stopped {
  int status = 0;
  std::string err;
  // A process that SIGINT kills has the raw status 2, which is no normal exit, so exited(130) is
  // true only when the tool itself chose that code.
  bool exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

Stopped interrupted(const ToolFolder& folder, const std::vector<std::string>& args, const std::function<bool()>& ready,
                    int delay) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>("kestrel")};
    // The pointers refer to the strings in the child's copy of args, which lives until execv
    // replaces the process. execv takes pointers to non-const characters, hence the casts, and
    // needs the null at the end.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (chdir(folder.dir().c_str()) != 0 || !freopen(".err", "w", stderr) || !freopen(".out", "w", stdout)) _exit(127);
    execv(program().c_str(), argv.data());
    _exit(127);
  }
  Stopped s;
  if (pid < 0) return s;
  pid_t ended = 0;
  while (!ready() && (ended = waitpid(pid, &s.status, WNOHANG)) == 0) std::this_thread::yield();
  // A run that ended before `ready` held has already been collected by waitpid, with its status in
  // s.status, and its pid may be in use again, so it gets no signal. One that ends during the
  // delay is not collected yet: the kill does nothing to it and the waitpid below still gives its
  // status.
  if (ended == 0) {  // still running: the signal, then its end
    if (delay > 0) ::usleep(static_cast<useconds_t>(delay));
    kill(pid, SIGINT);
    waitpid(pid, &s.status, 0);
  }
  s.err = folder.read(".err");
  return s;
}

TEST(ToolFailures, CtrlCDuringAnImportsKeyBuildOrARebuildLeavesSoundFiles) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    bool rebuild;
    int delay;
  } moments[] = {
      {"the import's key build as it begins", false, 0},  {"the import's key build a little later", false, 2000},
      {"the import's key build later still", false, 8000}, {"a rebuild as its new key file begins", true, 0},
      {"a rebuild a little later", true, 1000},            {"a rebuild later still", true, 5000},
  };
  // The moment of the signal depends on the machine, so a single run may finish first and end with
  // 0. The check after the loop asks that at least one of the six was really stopped, or the test
  // would prove nothing.
  int stopped = 0;
  for (const auto& m : moments) {
    ToolFolder folder;
    ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
    folder.write("many.csv", many_people(60000));
    // A rebuild needs records to work on, so this import runs to its end undisturbed before the
    // rebuild that gets the signal.
    if (m.rebuild) {
      ASSERT_EQ(folder.run({"import", "ADDRESS.DAT", "--format", "csv", "many.csv"}).code, 0);
    }
    // The new key file is written under the name with "~" until it is whole.
    const fs::path building = folder.dir() / "ADDRESS.K01~";
    std::vector<std::string> args = m.rebuild ? std::vector<std::string>{"rebuild", "ADDRESS.DAT"}
                                              : std::vector<std::string>{"import", "ADDRESS.DAT", "--format", "csv",
                                                                         "many.csv"};
    Stopped r = interrupted(folder, args, [&] { return fs::exists(building); }, m.delay);
    ASSERT_TRUE(r.exited(130) || r.exited(0)) << m.what << ": status " << r.status << "\n" << r.err;
    if (r.exited(130)) ++stopped;
    EXPECT_FALSE(contains(r.err, "terminate")) << m.what << "\n" << r.err;
    EXPECT_FALSE(fs::exists(building)) << m.what << ": the unfinished key file is left";
    ToolRun check = folder.run({"check", "ADDRESS.DAT"});
    EXPECT_EQ(check.code, 0) << m.what << "\n" << check.out << check.err;
    // The count is the full 60000 even for a stopped import, because the key build starts after
    // the last record is stored. A stop during a rebuild must not cost records either.
    EXPECT_EQ(live_records(folder), 60000) << m.what;
    if (m.rebuild && r.exited(130)) {
      // Stopped in the key build, or after it while the companion store was mended.
      EXPECT_TRUE(contains(r.err, "stopped by Ctrl-C; 0 of 1 key file(s) rebuilt, the others left as they were") ||
                  contains(r.err, "stopped by Ctrl-C; 1 of 1 key file(s) rebuilt; the companion store is finished"))
          << m.what << "\n" << r.err;
    }
    if (!m.rebuild) {
      EXPECT_TRUE(contains(r.err, "added 60000, skipped 0")) << m.what << "\n" << r.err;
      if (r.exited(130)) {
        EXPECT_TRUE(contains(r.err, "Ctrl-C came after the last record; the import was finished")) << m.what << r.err;
      }
    }
  }
  EXPECT_GT(stopped, 0) << "no run was stopped by its Ctrl-C";
}

TEST(ToolFailures, CtrlCStopsACommandThatOnlyReadsAndLeavesNoOutputFile) {
  namespace fs = std::filesystem;
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  folder.write("many.csv", many_people(60000));
  ASSERT_EQ(folder.run({"import", "ADDRESS.DAT", "--format", "csv", "many.csv"}).code, 0);
  const std::vector<std::string> commands[] = {
      {"export", "ADDRESS.DAT", "--format", "csv", "--output", "out.csv"},
      {"dump", "ADDRESS.DAT", "--output", "out.csv"},
  };
  // The output is written under a temporary name beside out.csv.
  auto writing = [&] {
    // rfind with position 0 matches at the start of the name only. The dot keeps the finished
    // out.csv from counting as a temporary file. The same function tells when to send the signal
    // and, after the run, whether anything was left behind.
    for (const auto& e : fs::directory_iterator(folder.dir()))
      if (e.path().filename().string().rfind("out.csv.", 0) == 0) return true;
    return false;
  };
  int stopped = 0;
  for (const auto& args : commands) {
    // The command before may have finished ahead of its signal and left a complete out.csv, which
    // would fail the check that a stopped run leaves none.
    fs::remove(folder.dir() / "out.csv");
    Stopped r = interrupted(folder, args, writing, 0);
    ASSERT_TRUE(r.exited(130) || r.exited(0)) << args[0] << ": status " << r.status << "\n" << r.err;
    if (!r.exited(130)) continue;
    ++stopped;
    EXPECT_TRUE(contains(r.err, "kestrel " + args[0] + ": stopped by Ctrl-C")) << r.err;
    EXPECT_FALSE(fs::exists(folder.dir() / "out.csv")) << args[0];
    EXPECT_FALSE(writing()) << args[0] << ": the temporary output is left";
  }
  EXPECT_GT(stopped, 0) << "no run was stopped by its Ctrl-C";
  EXPECT_EQ(folder.run({"check", "ADDRESS.DAT"}).code, 0);
}

TEST(ToolFailures, StandardInputAndOutputAndTheEndOfOptions) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  // The name starts with two dashes, so the tool can take it as a file only after a "--" that ends
  // the options.
  folder.write("--odd.csv", "FULL_NAME,LAST_NAME\r\nAda Lovelace,Lovelace\r\n");
  // The cases share one folder and run in order: the first two each add a record, and the export
  // then counts those 2 cards. `out` must match exactly, while `err` need only be contained.
  struct Case {
    const char* line;
    int code;
    const char* out;
    const char* err;
  } cases[] = {
      {"printf 'FULL_NAME,LAST_NAME\\r\\nZoe Lee,Lee\\r\\n' | $K import ADDRESS.DAT --format CSV -", 0, "",
       "kestrel import: standard input: read 1 record(s) (UTF-8), added 1"},
      {"$K import --format csv -- ADDRESS.DAT --odd.csv", 0, "", "--odd.csv: read 1 record(s)"},
      {"$K import ADDRESS.DAT --format Csv nowhere.csv", 2, "", "kestrel import: nowhere.csv: No such file or directory"},
      {"$K export ADDRESS.DAT --format VCARD --output - | grep -c BEGIN:VCARD", 0, "2\n", ""},
      {"$K --version", 0, "kestrel 1.0\n", ""},
      {"$K --frobnicate", 64, "", "kestrel: unknown option \"--frobnicate\""},
      {"$A --version", 0, "address 1.0\n", ""},
      {"$A --help | grep -c -e '^Switches' -e '^Settings' -e '^Files' -e KESTREL_OWNER_PASSWORD -e ADDRDEF.DAT", 0,
       "5\n", ""},
      {"$A --sideways", 64, "", "address: unknown option \"--sideways\""},
  };
  for (const Case& c : cases) {
    ToolRun r = shell(folder, c.line);
    // For a line with a pipe, bash gives the code of the last command: the tool's own in the first
    // case, but that of grep where the output is counted.
    EXPECT_EQ(r.code, c.code) << c.line << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.line;
    EXPECT_TRUE(contains(r.err, c.err)) << c.line << "\n" << r.err;
  }
}

}  // namespace
}  // namespace kestrel::test
