/*
 * Checks the window that shows a fatal report: its frame, its scrolling, its waits for a key and
 * the restoring of the screen beneath it. Lines are written into nine text rows and long ones are
 * split; after eight rows the window waits, and finish waits once more only if rows have been
 * added since. The keyboard's console copies show each wait as the user would see it.
 */
#include "runtime/values/halt_window.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/values/machine.h"
#include "tests/values/errors_rig.h"

namespace kestrel::values {
namespace {

using test::text_at;

constexpr const char* kPrompt = "Press any key to continue";

std::string row_text(const platform::CellGrid& g, int row) { return text_at(g, row, kHaltTextCol, kHaltTextWidth); }
// The text must fit the width, since the unsigned subtraction would wrap round for a longer one.
std::string padded(const std::string& s) { return s + std::string(kHaltTextWidth - s.size(), ' '); }

// The title has 14 characters, which leaves 47 of the 61 columns: 24 go to its left and 23 to its
// right, so it starts at column 35.
TEST(HaltWindow, FramedAndTitledOverTheSavedArea) {
  test::ErrorsRig rig;
  const platform::CellGrid before = rig.tp.console.grid();
  {
    HaltWindow w(rig.m);
    const platform::CellGrid& g = rig.tp.console.grid();
    EXPECT_EQ(g.at(8, 10).ch, 0xC9);
    EXPECT_EQ(g.at(8, 72).ch, 0xBB);
    EXPECT_EQ(g.at(19, 10).ch, 0xC8);
    EXPECT_EQ(g.at(19, 72).ch, 0xBC);
    EXPECT_EQ(g.at(8, 11).ch, 0xCD);
    EXPECT_EQ(g.at(19, 71).ch, 0xCD);
    EXPECT_EQ(g.at(9, 10).ch, 0xBA);
    EXPECT_EQ(g.at(18, 72).ch, 0xBA);
    // " Program Halt " centred in the 61 columns between the corners.
    EXPECT_EQ(text_at(g, 8, 34, 16), "\xCD Program Halt \xCD");
    EXPECT_EQ(text_at(g, 13, 11, 61), std::string(61, ' '));
    // Outside the window nothing changed.
    EXPECT_EQ(g.at(7, 10), before.at(7, 10));
    EXPECT_EQ(g.at(8, 73), before.at(8, 73));
    EXPECT_EQ(g.at(20, 40), before.at(20, 40));
    EXPECT_EQ(rig.tp.console.cursor_shape(), platform::CursorShape::Hidden);
    // finish waits for a key after the one line, so one must be queued before it is called.
    rig.keyboard.keys = {test::kEnter};
    w.write_line("one line");
    w.finish();
  }
  EXPECT_EQ(rig.tp.console.grid(), before);
  EXPECT_EQ(rig.tp.console.cursor_shape(), platform::CursorShape::Normal);
  // The memory held for the saved area has been given back once the window is gone.
  EXPECT_EQ(rig.m.held_bytes, 0);
}

TEST(HaltWindow, LongLinesContinueAndEveryEightRowsWaitForAKey) {
  test::ErrorsRig rig;
  rig.keyboard.keys = {test::letter('x'), test::kF1};
  // 130 characters at 59 to a row make three rows, which bring the five before them to eight.
  const std::string long_line = std::string(59, 'A') + std::string(59, 'B') + std::string(12, 'C');
  {
    HaltWindow w(rig.m);
    for (const char* l : {"L1", "L2", "L3", "L4", "L5"}) w.write_line(l);
    ASSERT_TRUE(rig.keyboard.seen.empty());
    w.write_line(long_line);  // rows 6, 7 and 8: the wait comes after its last part
    ASSERT_EQ(rig.keyboard.seen.size(), 1u);
    w.write_line("L7");
    w.write_line("L8");
    ASSERT_EQ(rig.keyboard.seen.size(), 1u);
    w.finish();
  }
  ASSERT_EQ(rig.keyboard.seen.size(), 2u);
  const platform::CellGrid& first = rig.keyboard.seen[0];
  // Eight rows have been written into nine, so the top one is still blank.
  const std::vector<std::string> first_rows = {"",         "L1",        "L2",        "L3",          "L4",
                                               "L5",       std::string(59, 'A'), std::string(59, 'B'), std::string(12, 'C')};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(row_text(first, 9 + i), padded(first_rows[i])) << "row " << 9 + i;
  EXPECT_EQ(text_at(first, 18, 30, 25), kPrompt);
  const platform::CellGrid& last = rig.keyboard.seen[1];
  // After ten rows the blank and L1 have scrolled off the top, while the rows shown at the first
  // wait carry on without a break.
  const std::vector<std::string> last_rows = {"L2", "L3", "L4", "L5", std::string(59, 'A'),
                                              std::string(59, 'B'), std::string(12, 'C'), "L7", "L8"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(row_text(last, 9 + i), padded(last_rows[i])) << "row " << 9 + i;
  EXPECT_EQ(text_at(last, 18, 30, 25), kPrompt);
  // The frame survives the longest line.
  EXPECT_EQ(first.at(15, 72).ch, 0xBA);
}

TEST(HaltWindow, ExactlyEightRowsWaitOnceAndTheEndAddsNoSecondWait) {
  test::ErrorsRig rig;
  rig.keyboard.keys = {test::kEnter};
  HaltWindow w(rig.m);
  w.show_report("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n");
  w.finish();  // would fail reading a key that is not there
  EXPECT_EQ(rig.keyboard.seen.size(), 1u);
  EXPECT_EQ(text_at(rig.keyboard.seen[0], 17, kHaltTextCol, 1), "8");
}

TEST(HaltWindow, SwitchSNoOrBlankLeavesTheWaitsOut) {
  for (const char* value : {"N", "n", " "}) {
    test::ErrorsRig rig;
    rig.set_switch('S', value);
    HaltWindow w(rig.m);
    // Twelve rows go past the eighth, where a wait would come, and no key is queued to answer it.
    for (int i = 0; i < 12; ++i) w.write_line("line " + std::to_string(i));
    EXPECT_NE(text_at(rig.tp.console.grid(), 18, 30, 25), kPrompt);
    w.finish();
    EXPECT_TRUE(rig.keyboard.seen.empty()) << value;
  }
}

}  // namespace
}  // namespace kestrel::values
