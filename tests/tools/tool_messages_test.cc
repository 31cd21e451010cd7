// What the tool says when a file cannot be opened, in the words of the
// system (with the run-time's error text and code after them), and a
// reader that stops early ending it quietly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/tools/tool_rig.h"

namespace kestrel::test {
namespace {

TEST(ToolMessages, FilesThatCannotBeOpenedAreNamedAsTheSystemWouldName) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRST"}).code, 0);
  folder.write("people.csv", "ADD:FULL_NAME\nAda Lovelace\n");
  std::filesystem::create_directories(folder.dir() / "empty");
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the whole message line
  };
  const std::string empty = std::filesystem::canonical(folder.dir() / "empty").string();
  const Case cases[] = {
      {{"check", "NOPE.DAT"}, "kestrel check: NOPE.DAT: No such file or directory (FILE NOT FOUND (2))\n"},
      {{"info", "nodir/X.DAT"},
       "kestrel info: nodir/X.DAT: No such file or directory: the folder " + folder.path("nodir") +
           " is missing (PATH NOT FOUND (3))\n"},
      {{"check", "."}, "kestrel check: .: Is a directory; name a data file (.DAT) in it (ACCESS DENIED (5))\n"},
      {{"import", "ADDRESS.DAT", "--format", "csv", "people.csv"},
       "kestrel import: ADDRESS.DAT: No such file or directory (FILE NOT FOUND (2)); "
       "\"kestrel create ADDRESS\" creates it\n"},
      {{"import", "empty/ADDRESS.DAT", "--format", "csv", "people.csv"},
       "kestrel import: empty/ADDRESS.DAT: No such file or directory (FILE NOT FOUND (2)); "
       "\"kestrel create ADDRESS --dir " +
           empty + "\" creates it\n"},
  };
  for (const Case& c : cases) {
    ToolRun r = folder.run(c.args);
    EXPECT_EQ(r.code, 2) << c.args[0];
    EXPECT_EQ(r.err, c.message) << c.args[0];
  }
}

// The tool writes into a pipe whose reader is gone; SIGPIPE ends it without
// a word, whether it was started with the signal ignored or not.
TEST(ToolMessages, AClosedPipeEndsTheToolQuietly) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRST"}).code, 0);
  const std::string program = std::string(KESTREL_BINARY_DIR) + "/tools/kestrel";
  const std::string file = folder.path("ADDRST.DAT");
  const std::string errors = folder.path("errors");
  for (bool ignored : {false, true}) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ::close(p[0]);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(p[1], STDOUT_FILENO);
      const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, STDERR_FILENO);
      ::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
      ::execl(program.c_str(), program.c_str(), "export", file.c_str(), "--format", "csv", nullptr);
      ::_exit(127);
    }
    ::close(p[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "ignored " << ignored << " status " << status;
    EXPECT_EQ(slurp(errors), "") << "ignored " << ignored;
  }
}

TEST(ToolMessages, AddressDashHIsItsHelp) {
  ToolFolder folder;
  const std::string address = shell_quoted(std::string(KESTREL_BINARY_DIR) + "/app/address");
  for (const char* option : {"-h", "--help"}) {
    const std::string command = address + " " + option + " >" + shell_quoted(folder.path(option)) + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << option;
  }
  EXPECT_EQ(folder.read("-h").rfind("Usage: address", 0), 0u) << folder.read("-h");
  EXPECT_EQ(folder.read("-h"), folder.read("--help"));
}

}  // namespace
}  // namespace kestrel::test
