/*
 * Checks how text sent to the console moves the cursor, wraps and scrolls, first by calling
 * teletype directly and then through the CON device of a headless platform. The direct tests draw
 * on a MemoryDisplay, fill the screen with one attribute and then read back cells and cursor, so a
 * lost attribute shows as well as a wrong character.
 */
#include "platform/console_teletype.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/make_platform.h"
#include "platform/memory_display.h"

namespace kestrel::platform {
namespace {

std::string row(const Console& c, int r) { return c.read(r, 1, kCols); }
// s must not be longer than kCols, or the unsigned subtraction wraps round.
std::string blank_after(const std::string& s) { return s + std::string(kCols - s.size(), ' '); }

TEST(Teletype, WritesFromTheCursorAsTheBiosDoes) {
  MemoryDisplay display;
  Console c(display);
  c.fill(1, 1, kRows, kCols, Cell{' ', 0x0F});
  c.set_cursor(2, 3);
  teletype(c, "ab\r\nline two\nX\bY\a");
  EXPECT_EQ(row(c, 2), blank_after("  ab"));
  EXPECT_EQ(row(c, 3), blank_after("line two"));
  // "line two" leaves the cursor in column 9, so X lands there after the LF and Y replaces it.
  EXPECT_EQ(row(c, 4), blank_after("        Y"));  // LF alone keeps the column; BS steps back over X
  EXPECT_EQ(c.get(2, 3).attr, 0x0F);                // the cell keeps its attribute
  EXPECT_EQ(c.cursor_row(), 4);
  EXPECT_EQ(c.cursor_col(), 10);
  EXPECT_EQ(display.beeps, 1);
  EXPECT_GT(display.shown, 0);

  c.set_cursor(4, 1);
  teletype(c, "\b\b");  // not past column 1
  EXPECT_EQ(c.cursor_col(), 1);
}

TEST(Teletype, WrapsAtColumn80AndScrollsAtTheBottom) {
  MemoryDisplay display;
  Console c(display);
  c.fill(1, 1, kRows, kCols, Cell{' ', 0x1E});
  c.write(1, 1, "top", 0x1E);
  c.write(2, 1, "second", 0x1E);
  c.set_cursor(kRows, 79);
  teletype(c, "xyz");  // x y on row 25, then the console scrolls and z starts the new row
  EXPECT_EQ(row(c, 1), blank_after("second"));
  EXPECT_EQ(c.read(kRows - 1, 79, 2), "xy");
  EXPECT_EQ(row(c, kRows), blank_after("z"));
  // The row that scrolling brings in takes the attribute of the screen, even in cells that no text
  // has reached.
  EXPECT_EQ(c.get(kRows, 80).attr, 0x1E);
  EXPECT_EQ(c.cursor_row(), kRows);
  EXPECT_EQ(c.cursor_col(), 2);
}

TEST(Teletype, TheConsoleDeviceOfAPlatformSetIsItsScreen) {
  std::string error;
  auto set = make_headless_platform("", "", "", &error);
  ASSERT_TRUE(set) << error;
  Platform& p = set->platform();
  p.console.set_cursor(1, 1);
  EXPECT_EQ(p.devices.write("CON", "report line\r\n"), 0);
  EXPECT_EQ(p.console.read(1, 1, 11), "report line");
  EXPECT_EQ(p.console.cursor_row(), 2);
}

}  // namespace
}  // namespace kestrel::platform
