// cmake --install puts the programs, the shipped files and the manual pages
// where a Linux system looks for them.
#include <gtest/gtest.h>

#include "tests/tools/tool_rig.h"

namespace kestrel::test {
namespace {

// Installs the build tree into a temporary prefix and inspects the result, so the programs must
// have been built before this test runs.
TEST(Install, ProgramsShippedFilesAndManualPages) {
  ToolFolder folder;
  std::string prefix = folder.path("prefix");
  std::string command = "cmake --install " + shell_quoted(KESTREL_BINARY_DIR) + " --prefix " + shell_quoted(prefix) +
                        " >" + shell_quoted(folder.path("log")) + " 2>&1";
  // The command's output goes to a log in the folder, which is printed if the install fails.
  ASSERT_EQ(std::system(command.c_str()), 0) << folder.read("log");
  namespace fs = std::filesystem;
  for (const char* program : {"bin/address", "bin/kestrel"}) {
    fs::perms p = fs::status(fs::path(prefix) / program).permissions();
    EXPECT_NE(p & fs::perms::owner_exec, fs::perms::none) << program;
  }
  // Compares the whole contents, so a truncated or altered copy fails too.
  EXPECT_EQ(slurp(fs::path(prefix) / "share/kestrel/ADDRDEF.DAT"),
            slurp(fs::path(KESTREL_BINARY_DIR) / "shipped/ADDRDEF.DAT"));
  for (const char* page : {"address.1", "kestrel.1"}) {
    std::string text = slurp(fs::path(prefix) / "share/man/man1" / page);
    // Searching backwards from position 0 can match only at the very start, where the title macro
    // must stand.
    EXPECT_EQ(text.rfind(".TH ", 0), 0u) << page;
    EXPECT_TRUE(contains(text, ".SH SYNOPSIS") && contains(text, ".SH EXIT STATUS")) << page;
  }
}

}  // namespace
}  // namespace kestrel::test
