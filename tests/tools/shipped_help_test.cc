// The shipped help source: no text runs into a window's right border.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace kestrel::test {
namespace {

// Reads the help source line by line and, between a "text" line and the next "end", requires a
// blank just before a closing double bar.
TEST(ShippedHelp, EveryRowLeavesABlankBeforeTheRightBorder) {
  std::ifstream in(std::string(KESTREL_SOURCE_DIR) + "/app/shipped/address_help.txt");
  ASSERT_TRUE(in);
  const std::string bar = "\u2551";
  std::string line, topic;
  bool drawing = false;
  int rows = 0;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.rfind("topic ", 0) == 0) topic = line.substr(6);
    if (line == "text" || line == "end") {
      drawing = line == "text";
      continue;
    }
    // The bar is three bytes in UTF-8, so two bars' length keeps the index below at two or more.
    if (!drawing || line.size() < 2 * bar.size() || line.compare(line.size() - bar.size(), bar.size(), bar) != 0)
      continue;
    ++rows;
    EXPECT_EQ(line[line.size() - bar.size() - 1], ' ') << topic << ", line " << number << ": " << line;
  }
  // With no row drawn, the check above would never run.
  EXPECT_GT(rows, 50) << "the drawn rows were read";
}

}  // namespace
}  // namespace kestrel::test
