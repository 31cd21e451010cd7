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
      // A row the wrap ended is written with a blank, one the writer ended
      // with a line break, though the next word would have fitted.
      {rows({"Met at the Analytical Society; likes", "poetry, maths.", "", ""}),
       "Met at the Analytical Society; likes poetry, maths."},
      {rows({"Met at the Analytical Society;", "likes poetry.", "", ""}), "Met at the Analytical Society;\nlikes poetry."},
      {rows({std::string(38, 'w'), "ab", "", ""}), std::string(38, 'w') + " ab"},
      {rows({std::string(36, 'w'), "ab", "", ""}), std::string(36, 'w') + "\nab"},
      {rows({"a", "  indented after a break", "", ""}), "a\n  indented after a break"},
      {rows({kFull, "y", "", ""}), kFull + "y"},
      // A full row before a blank row, and a row ending in a blank.
      {rows({kFull, "", "z", ""}), kFull + "\n\nz"},
      {rows({"ends in a blank at column forty       ", "next", "", ""}), "ends in a blank at column forty\nnext"},
      {rows({kFull, kFull, kFull, kFull}), kFull + kFull + kFull + kFull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(memo_rows_to_lines(c.memo), c.text) << c.text;
    bool cut = true;
    EXPECT_EQ(memo_lines_to_rows(c.text, 160, cut), c.memo) << c.text;
    EXPECT_FALSE(cut) << c.text;
  }
}

// Memos laid 40 characters to a row, before notes were word-wrapped, are
// read as one line where a row is full, even inside a word.
TEST(MemoText, FullRowsRunOn) {
  EXPECT_EQ(memo_rows_to_lines(rows({"Met at the Analytical Society; likes poe", "try, maths.", "", ""})),
            "Met at the Analytical Society; likes poetry, maths.");
}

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
      // Words move on as the text box wraps them; each line starts a row.
      {"Met at the Analytical Society; likes poetry, maths.",
       rows({"Met at the Analytical Society; likes", "poetry, maths.", "", ""}), false},
      {std::string(38, 'w') + " ab", rows({std::string(38, 'w'), "ab", "", ""}), false},
      {std::string(36, 'w') + " ab", rows({std::string(36, 'w') + " ab", "", "", ""}), false},
      {std::string(37, 'w') + " ab", rows({std::string(37, 'w'), "ab", "", ""}), false},
      {std::string(39, 'w') + " ab", rows({std::string(39, 'w'), "ab", "", ""}), false},
      {"x " + std::string(45, 'y') + " z", rows({"x", std::string(40, 'y'), "yyyyy z", ""}), false},
      {"one\ntwo three", rows({"one", "two three", "", ""}), false},
  };
  for (const Case& c : cases) {
    bool cut = !c.cut;
    EXPECT_EQ(memo_lines_to_rows(c.text, 160, cut), c.memo) << c.text;
    EXPECT_EQ(cut, c.cut) << c.text;
  }
}

}  // namespace
}  // namespace kestrel::tool
