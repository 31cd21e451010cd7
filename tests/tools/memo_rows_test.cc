// The memo's rows of 40 characters as lines, and lines laid into rows.
#include <gtest/gtest.h>

#include "tools/kestrel_transfer.h"

namespace kestrel::tool {
namespace {

// Checks the conversion between a memo, a block of fixed-width rows padded with blanks, and text
// with line breaks. The helper builds the expected blocks; its rows must not exceed the width, or
// the padding count would wrap around.
std::string rows(std::initializer_list<std::string> r) {
  std::string out;
  for (const std::string& row : r) out += row + std::string(kMemoRowWidth - row.size(), ' ');
  return out;
}

TEST(MemoRows, LinesAndRowsTurnIntoEachOther) {
  struct Case {
    std::string memo, lines;
  } cases[] = {
      {rows({"", "", "", ""}), ""},
      {rows({"first row", "second", "", ""}), "first row\nsecond"},
      {rows({"one", "", "three", ""}), "one\n\nthree"},
      {rows({std::string(40, 'x'), "y", "", ""}), std::string(40, 'x') + "\ny"},
      {rows({"  indented", "", "", "last"}), "  indented\n\n\nlast"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(memo_rows_to_lines(c.memo), c.lines) << c.lines;
    // Starts as true to show that the call itself clears it.
    bool cut = true;
    EXPECT_EQ(memo_lines_to_rows(c.lines, 160, cut), c.memo) << c.lines;
    EXPECT_FALSE(cut);
  }
}

TEST(MemoRows, LongLinesBreakAfterTheirLastBlankThatFits) {
  bool cut = false;
  std::string memo = memo_lines_to_rows("Met at the Analytical Society; likes poetry, maths.\r\nCall", 160, cut);
  // The first row ends after 36 characters, since " poetry," would bring it to 44.
  EXPECT_EQ(memo, rows({"Met at the Analytical Society; likes", "poetry, maths.", "Call", ""}));
  EXPECT_FALSE(cut);
  memo = memo_lines_to_rows(std::string(50, 'z'), 160, cut);
  // With no blank to break at, the line is split at 40 characters.
  EXPECT_EQ(memo, rows({std::string(40, 'z'), std::string(10, 'z'), "", ""}));
  // 160 characters hold four rows, so the fifth line is dropped and reported through cut.
  memo = memo_lines_to_rows("1\n2\n3\n4\n5", 160, cut);
  EXPECT_TRUE(cut);
  EXPECT_EQ(memo, rows({"1", "2", "3", "4"}));
}

}  // namespace
}  // namespace kestrel::tool
