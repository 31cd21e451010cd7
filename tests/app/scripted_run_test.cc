// Whole programs run headless under key scripts, as a user's terminal
// session would be replayed: their snapshots, diagnostic file and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The exit code stays -1 unless the command ended by a normal exit, so it can't be mistaken for a
// real code, which lies in 0 to 255.
struct Outcome {
  int exit_code = -1;
  std::string screens;
};

class ScriptedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("kestrel-run-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left a directory under a reused process id; its old
    // screens or dump would be read as new.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Outcome run(const std::string& program, const std::string& script) {
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the program starts.
    std::ofstream(dir_ / "keys.txt") << script;
    // The cd makes the relative script, screen and dump names land in dir_, and the fixed clock
    // makes the dump's date line predictable.
    std::string command = "cd '" + dir_.string() + "' && KESTREL_SCRIPT=keys.txt KESTREL_SCREEN=screens.txt " +
                          "KESTREL_CLOCK='2026-12-22 13:05:00' '" + std::string(KESTREL_BINARY_DIR) + "/" + program +
                          "' >/dev/null 2>&1";
    int status = std::system(command.c_str());
    Outcome r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.screens = read("screens.txt");
    return r;
  }
  // A missing file reads as an empty string, so a search for expected text then fails the test.
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

int count(const std::string& text, const std::string& part) {
  int n = 0;
  // Stepping by one character also counts overlapping matches: "aa" occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(ScriptedRun, AFatalErrorShowsTheHaltWindowWritesTheDumpAndEndsWith255) {
  Outcome r = run("tests/fatal_program", "snap Enter");
  EXPECT_EQ(r.exit_code, 255);
  // This must stop the test on a mismatch: without "screen 2", the substr for the last screen
  // would start at npos and throw.
  ASSERT_EQ(count(r.screens, "screen "), 2);
  std::string halted = r.screens.substr(0, r.screens.find("screen 2"));
  EXPECT_NE(halted.find("Program Halt"), std::string::npos);
  EXPECT_NE(halted.find("ERROR CODE:21 SUBSCRIPT OUT OF RANGE"), std::string::npos);
  EXPECT_NE(halted.find("Press any key to continue"), std::string::npos);
  std::string last = r.screens.substr(r.screens.find("screen 2"));
  EXPECT_EQ(last.find("Program Halt"), std::string::npos) << "the area under the window is put back";

  std::string dump = read("KESTREL.DMP");
  // 13:05 on the fixed clock appears as 1:05 PM.
  EXPECT_NE(dump.find("KESTREL 1.0 12/22/26  1:05 PM\r\n"), std::string::npos);
  EXPECT_NE(dump.find("ERROR CODE:21 SUBSCRIPT OUT OF RANGE\r\n"), std::string::npos);
  EXPECT_NE(dump.find("DOS ERROR :0 \r\n"), std::string::npos);
}

TEST_F(ScriptedRun, AScriptThatRunsOutOfKeysEndsTheRunWithExitCode2) {
  Outcome r = run("tests/fatal_program", "");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(count(r.screens, "screen "), 1);
  EXPECT_NE(r.screens.find("Program Halt"), std::string::npos) << "the last snapshot shows where it waited";
}

}  // namespace
