// The paint operation: what each mode bit gives a cell, short sources,
// character/attribute pairs, and writes cut at the console's edges.
#include <gtest/gtest.h>

#include <string>

#include "tests/screen/screen_rig.h"

namespace kestrel::screen {
namespace {

// Paints text into a console filled with dots in 0x17 and reads the cells back. The table test
// works on six cells of row 3 and compares all their characters, but only the attributes of the
// first and the last. Further tests paint across the right edge and outside the rows, and save a
// rectangle, overwrite it and restore it.
TEST(Paint, EveryModeBit) {
  struct Case {
    const char* name;
    // Sources with a zero inside are built with an explicit length, since a plain literal would
    // end at the zero.
    std::string source;
    int count, mode;
    uint8_t attr;
    std::string chars;  // the six cells from column 10 afterwards (all were "......" in 0x17)
    // The mode bits work on the attribute byte: blink turns 0x4E into 0xCE, intensity turns 0x41
    // into 0x49, and keeping the background joins the old 1 of 0x17 to the new E, giving 0x1E.
    uint8_t first_attr, last_attr;
  } cases[] = {
      {"text with attribute", "abc", 3, kPaintText, 0x4E, "abc...", 0x4E, 0x17},
      {"a short text recolours the rest, keeping characters", "ab", 4, kPaintText, 0x4E, "ab....", 0x4E, 0x17},
      {"an empty text only recolours", "", 6, kPaintText, 0x4E, "......", 0x4E, 0x4E},
      {"transparent zero", std::string("a\0c", 3), 3, kPaintTextTransparent, 0x4E, "a.c...", 0x4E, 0x17},
      {"keeping the cells' attributes", "abc", 3, kPaintKeepAttr, 0x4E, "abc...", 0x17, 0x17},
      {"zero as a blank", std::string("a\0", 2), 2, kPaintText | kPaintZeroBlank, 0x4E, "a ....", 0x4E, 0x17},
      {"zero repeats the previous character", std::string("a\0\0b", 4), 4, kPaintText | kPaintZeroRepeat, 0x4E,
       "aaab..", 0x4E, 0x17},
      {"blinking text", "ab", 2, kPaintText | kPaintBlink, 0x4E, "ab....", 0xCE, 0x17},
      {"intensity", "ab", 2, kPaintText | kPaintIntense, 0x41, "ab....", 0x49, 0x17},
      {"keeping the background", "ab", 2, kPaintText | kPaintKeepBackground, 0x4E, "ab....", 0x1E, 0x17},
      {"pairs", std::string("a\x4E" "b\x2F", 4), 2, kPaintPairs, 0x00, "ab....", 0x4E, 0x17},
  };
  for (const Case& c : cases) {
    ScreenRig r;
    r.fill('.', 0x17);
    r.e.paint(c.source, 3, 10, c.count, c.attr, c.mode);
    EXPECT_EQ(r.row_text(3, 10, 6), c.chars) << c.name;
    EXPECT_EQ(r.attr(3, 10), c.first_attr) << c.name;
    EXPECT_EQ(r.attr(3, 15), c.last_attr) << c.name;
  }
}

TEST(Paint, WritesAreCutAtTheEdges) {
  ScreenRig r;
  r.fill('.', 0x17);
  // Three columns are left from 78 to 80, so def is dropped and does not run on into row 6.
  r.e.paint("abcdef", 5, 78, 6, 0x4E, kPaintText);
  EXPECT_EQ(r.row_text(5, 78, 3), "abc");
  EXPECT_EQ(r.row_text(6, 1, 3), "...");
  const platform::CellGrid before = r.tp.console.grid();
  // Rows count from 1 to 25, so rows 0 and 26 must change nothing.
  r.e.paint("abc", 0, 1, 3, 0x4E, kPaintText);
  r.e.paint("abc", 26, 1, 3, 0x4E, kPaintText);
  EXPECT_TRUE(r.tp.console.grid() == before);
}

TEST(Paint, SavedRectanglesComeBackWithTheCursor) {
  ScreenRig r;
  r.fill('.', 0x17);
  r.tp.console.set_cursor(4, 4);
  const SavedRect saved = r.e.save_rect(3, 3, 2, 5);
  r.e.paint("xxxxx", 3, 3, 5, 0x4E, kPaintText);
  r.tp.console.set_cursor(20, 20);
  r.tp.console.set_cursor_shape(platform::CursorShape::Hidden);
  EXPECT_FALSE(r.e.cell_is_blank(3, 3, 5));
  r.e.restore_rect(saved);
  EXPECT_EQ(r.row_text(3, 3, 5), ".....");
  EXPECT_EQ(r.attr(3, 3), 0x17);
  EXPECT_EQ(r.tp.console.cursor_row(), 4);
  EXPECT_EQ(r.tp.console.cursor_shape(), platform::CursorShape::Normal);
  // Blanks in another colour still count as blank: only the characters matter.
  r.e.paint("     ", 3, 3, 5, 0x4E, kPaintText);
  EXPECT_TRUE(r.e.cell_is_blank(3, 3, 5));
}

}  // namespace
}  // namespace kestrel::screen
