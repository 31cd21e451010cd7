// The help program run headless under a key script, with a help file
// compiled from the sample source: F1 opens the menu topic, two links are
// followed, PgUp goes back twice, Esc closes the window.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <sstream>

#include "runtime/help/help_file_writer.h"
#include "tests/tools/tool_rig.h"
#include "tools/kestrel_help.h"

namespace kestrel::tool {
namespace {

struct Snapshot {
  std::string head;
  std::vector<std::string> rows, attrs;
};

std::vector<Snapshot> snapshots(const std::string& text) {
  std::istringstream in(text);
  std::vector<Snapshot> all;
  for (std::string head; std::getline(in, head);) {
    Snapshot s{head, {}, {}};
    std::string line;
    for (int r = 0; r < 25 && std::getline(in, line); ++r) s.rows.push_back(line);
    for (int r = 0; r < 25 && std::getline(in, line); ++r) s.attrs.push_back(line);
    all.push_back(s);
  }
  return all;
}

// The attribute of a cell (row and column from 1) as two hex digits.
std::string attr(const Snapshot& s, int row, int col) { return s.attrs[row - 1].substr(2 * (col - 1), 2); }

TEST(HelpProgramTest, F1FollowsTwoLinksAndPgUpComesBack) {
  test::ToolFolder folder;
  const CompiledHelp compiled = compile_help_source(test::slurp(std::string(KESTREL_TEST_DATA) + "/help_sample.txt"));
  ASSERT_TRUE(compiled.problems.empty());
  const std::vector<uint8_t> bytes = help::write_help_file(compiled.topics, {});
  test::spill(folder.path("HELP.HLP"), std::string(bytes.begin(), bytes.end()));
  test::spill(folder.path("keys.txt"), "F1 snap Enter snap Enter snap PgUp snap PgUp snap Esc snap Esc\n");
  const std::string command = "cd '" + folder.dir().string() +
                              "' && KESTREL_SCRIPT=keys.txt KESTREL_SCREEN=screens.txt "
                              "KESTREL_CLOCK='2026-12-22 13:05:00' '" +
                              KESTREL_BINARY_DIR + "/tests/help_program' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const std::vector<Snapshot> s = snapshots(test::slurp(folder.path("screens.txt")));
  ASSERT_EQ(s.size(), 7u);
  const std::string menu_row = "║ See  Lists  or  Forms .    ║";
  const std::string list_row = "│ Lists: Enter = more│";
  const int menu[] = {0, 2, 4}, list[] = {1, 3};
  for (int i : menu) {
    EXPECT_EQ(s[i].rows[4].find(menu_row), 9u) << "snapshot " << i + 1;  // fixed at row 3, column 10
    EXPECT_EQ(s[i].head.find("hidden"), s[i].head.size() - 6);
    EXPECT_EQ(attr(s[i], 5, 16), "70") << "the current link, Lists";
    EXPECT_EQ(attr(s[i], 5, 27), "1E") << "the other link";
  }
  for (int i : list) {
    EXPECT_NE(s[i].rows[2].find(list_row), std::string::npos) << "snapshot " << i + 1;
    EXPECT_EQ(s[i].rows[4].find("╔"), std::string::npos) << "the menu topic was taken away";
    EXPECT_EQ(attr(s[i], 3, 30), "4F");
  }
  // Closed: the console of dots as it was; the program goes on reading keys.
  EXPECT_EQ(s[5].rows[4], std::string(80, '.'));
  EXPECT_EQ(s[5].head, "screen 6 cursor 1 1 normal");
}

}  // namespace
}  // namespace kestrel::tool
