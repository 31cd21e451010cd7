// The memo's 160 characters as text outside and back.
#include <gtest/gtest.h>

#include "tools/kestrel_memo_text.h"

namespace kestrel::tool {
namespace {

// Pads each row with blanks to kMemoRowWidth and joins them, so four short rows make the 160
// characters of a memo. A row may not be longer than the width: the unsigned subtraction would
// wrap and ask for an enormous string.
std::string rows(std::initializer_list<std::string> r) {
  std::string out;
  for (const std::string& row : r) out += row + std::string(kMemoRowWidth - row.size(), ' ');
  return out;
}

// Exactly one row wide, so it leaves no trailing blank. That is what makes a row run on into the
// next: kFull followed by "y" reads as one line of 41 characters, not as two lines.
const std::string kFull(40, 'x');

TEST(MemoText, RowsBecomeTextAndComeBackTheSame) {
  struct Case {
    std::string memo, text;
  } cases[] = {
      {rows({"", "", "", ""}), ""},
      {rows({"first row", "second", "", ""}), "first row\nsecond"},
      {rows({"one", "", "three", ""}), "one\n\nthree"},
      {rows({"  indented", "", "", "last"}), "  indented\n\n\nlast"},
      // Text that runs on from row to row is one line, even inside a word.
      {rows({"Met at the Analytical Society; likes poe", "try, maths.", "", ""}),
       "Met at the Analytical Society; likes poetry, maths."},
      {rows({kFull, "y", "", ""}), kFull + "y"},
      // A full row before a blank row, and a row ending in a blank.
      {rows({kFull, "", "z", ""}), kFull + "\n\nz"},
      {rows({"ends in a blank at column forty       ", "next", "", ""}), "ends in a blank at column forty\nnext"},
      {rows({kFull, kFull, kFull, kFull}), kFull + kFull + kFull + kFull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(memo_rows_to_lines(c.memo), c.text) << c.text;
    // Starts at the wrong answer, so the call has to set the flag itself.
    bool cut = true;
    EXPECT_EQ(memo_lines_to_rows(c.text, 160, cut), c.memo) << c.text;
    EXPECT_FALSE(cut) << c.text;
  }
}

// These cases are tried in one direction only. kFull, a newline and "next" fill rows one and two,
// yet those same rows would read back as a single line of 44 characters.
TEST(MemoText, TextFromOutsideIsLaidIntoRows) {
  struct Case {
    std::string text, memo;
    bool cut;
  } cases[] = {
      {"Likes tea\r\nBack door", rows({"Likes tea", "Back door", "", ""}), false},
      {"one\rtwo", rows({"one", "two", "", ""}), false},
      {kFull + "\nnext", rows({kFull, "next", "", ""}), false},
      {std::string(50, 'z'), rows({std::string(40, 'z'), std::string(10, 'z'), "", ""}), false},
      {"1\n2\n3\n4\n5", rows({"1", "2", "3", "4"}), true},
      {std::string(161, 'q'), std::string(160, 'q'), true},
      {"trailing blanks   \n\n", rows({"trailing blanks", "", "", ""}), false},
  };
  for (const Case& c : cases) {
    bool cut = !c.cut;
    EXPECT_EQ(memo_lines_to_rows(c.text, 160, cut), c.memo) << c.text;
    EXPECT_EQ(cut, c.cut) << c.text;
  }
}

}  // namespace
}  // namespace kestrel::tool
