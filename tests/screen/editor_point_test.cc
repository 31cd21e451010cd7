// The point bar's key logic: a list of 13 rows of which 5 hold text, and a
// group of two columns of three cells, with and without wrap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/screen/editor_point.h"
#include "runtime/screen/key_codes.h"

namespace kestrel::screen {
namespace {

// The flags are indexed from 0 while the navigator's cells count from 1: with 13 cells and 5
// usable, indexes 0 to 4 are set, which are cells 1 to 5. usable must not exceed cells, since the
// index is not checked.
std::vector<bool> first_usable(int cells, int usable) {
  std::vector<bool> v(static_cast<size_t>(cells));
  for (int i = 0; i < usable; ++i) v[static_cast<size_t>(i)] = true;
  return v;
}

// Cells count from 1 and run down a column before the next one begins: with 3 rows and 2 columns,
// cell 4 is the top of the second column. start and want_cell are such numbers.
struct PointCase {
  std::string name;
  int rows, columns, usable;  // the first `usable` cells hold text
  bool wrap;
  int start;
  std::vector<uint16_t> keys;
  int want_cell;
  PointAction want_last;
};

constexpr auto kMove = PointAction::Move;
constexpr auto kChoose = PointAction::Choose;
constexpr auto kFwd = PointAction::Forward;
constexpr auto kBack = PointAction::Backward;
constexpr auto kBeep = PointAction::Beep;

// Right adds the number of rows: from cell 2 of 3 by 2 it reaches 5, and from 5 it comes round to
// 2 even without wrap, which governs the ends of Up, Down, Tab and Shift-Tab. With four usable
// cells, Right from 2 meets blank 5 and comes round to 2 again, still a Move. Up at a top row
// leaves forwards, unlike Shift-Tab on the first cell, which leaves backwards.
const PointCase kCases[] = {
    // 13 rows, 5 with text.
    {"Down moves one row", 13, 1, 5, false, 2, {kKeyDown}, 3, kMove},
    {"Down on the last row with text leaves forwards", 13, 1, 5, false, 5, {kKeyDown}, 5, kFwd},
    {"Down on the last row with wrap comes round to the first", 13, 1, 5, true, 5, {kKeyDown}, 1, kMove},
    {"End goes to the last row with text", 13, 1, 5, false, 1, {kKeyEnd}, 5, kMove},
    {"Home goes to the first row", 13, 1, 5, false, 4, {kKeyHome}, 1, kMove},
    {"Up on the top row leaves forwards", 13, 1, 5, false, 1, {kKeyUp}, 1, kFwd},
    {"Up on the top row with wrap goes to the last row with text", 13, 1, 5, true, 1, {kKeyUp}, 5, kMove},
    {"Tab past the rows with text leaves forwards", 13, 1, 5, false, 5, {kKeyTab}, 5, kFwd},
    {"Shift-Tab on the first row leaves backwards", 13, 1, 5, false, 1, {kKeyShiftTab}, 1, kBack},
    {"Shift-Tab on the first row with wrap goes to the last with text", 13, 1, 5, true, 1, {kKeyShiftTab}, 5, kMove},
    {"Right in a single column goes on as Tab", 13, 1, 5, false, 2, {kKeyRight}, 3, kMove},
    {"Left in a single column goes on as Shift-Tab", 13, 1, 5, false, 2, {kKeyLeft}, 1, kMove},
    {"Enter chooses", 13, 1, 5, false, 3, {kKeyEnter}, 3, kChoose},
    {"a printable key chooses", 13, 1, 5, false, 3, {'x'}, 3, kChoose},
    {"the page and editing keys choose", 13, 1, 5, false, 3, {kKeyPgDn}, 3, kChoose},
    {"Ctrl-PgUp chooses", 13, 1, 5, false, 3, {kKeyCtrlPgUp}, 3, kChoose},
    {"Del chooses", 13, 1, 5, false, 3, {kKeyDel}, 3, kChoose},
    {"Backspace chooses", 13, 1, 5, false, 3, {kKeyBackspace}, 3, kChoose},
    {"Esc leaves backwards", 13, 1, 5, false, 3, {kKeyEsc}, 3, kBack},
    {"other keys beep", 13, 1, 5, false, 3, {kKeyF1}, 3, kBeep},
    {"Ctrl-Home beeps", 13, 1, 5, false, 3, {kKeyCtrlHome}, 3, kBeep},
    // Two column groups of three cells: 1 2 3 in the first, 4 5 6 in the second.
    {"Right goes to the same row of the next group", 3, 2, 6, false, 2, {kKeyRight}, 5, kMove},
    {"Right in the last group goes round to the first", 3, 2, 6, false, 5, {kKeyRight}, 2, kMove},
    {"Left in the first group goes round to the last", 3, 2, 6, false, 2, {kKeyLeft}, 5, kMove},
    {"Left goes to the previous group", 3, 2, 6, false, 6, {kKeyLeft}, 3, kMove},
    {"Down at a column's bottom leaves forwards", 3, 2, 6, false, 3, {kKeyDown}, 3, kFwd},
    {"Down at a column's bottom with wrap goes to its top", 3, 2, 6, true, 3, {kKeyDown}, 1, kMove},
    {"Up at a column's top leaves forwards", 3, 2, 6, false, 4, {kKeyUp}, 4, kFwd},
    {"Up at a column's top with wrap goes to its bottom", 3, 2, 6, true, 4, {kKeyUp}, 6, kMove},
    {"Tab crosses into the next group", 3, 2, 6, false, 3, {kKeyTab}, 4, kMove},
    {"Tab on the last cell with wrap goes to the first", 3, 2, 6, true, 6, {kKeyTab}, 1, kMove},
    {"Right onto a blank cell goes on to the next usable one", 3, 2, 4, false, 2, {kKeyRight}, 2, kMove},
    {"one row of cells: Up goes on as Shift-Tab", 1, 3, 3, true, 2, {kKeyUp}, 1, kMove},
};

TEST(PointNavigatorTest, KeysMoveChooseAndLeave) {
  for (const PointCase& c : kCases) {
    // One flag is made for each cell of the whole group, rows times columns, so the cells without
    // text are present and marked unusable.
    std::vector<bool> usable = first_usable(c.rows * c.columns, c.usable);
    PointNavigator nav(c.rows, c.columns, c.wrap, usable);
    int n = c.start;
    // This value would remain only for a case without keys; each case has at least one, so the
    // comparison below is with a real answer.
    PointAction last = PointAction::Move;
    // The cell number is changed in place by each key, so a script of several keys would go on
    // from the cell reached so far.
    for (uint16_t k : c.keys) last = nav.key(k, n);
    EXPECT_EQ(n, c.want_cell) << c.name;
    EXPECT_EQ(last, c.want_last) << c.name;
  }
}

// Because cells count from 1, 0 is free to mean that no cell is usable. A caller has to test for
// it before using the result as a cell.
TEST(PointNavigatorTest, FirstUsableCell) {
  std::vector<bool> none(13);
  EXPECT_EQ(PointNavigator(13, 1, false, none).first_usable(), 0);
  std::vector<bool> some(13);
  // Index 6 is cell 7, the number expected below; an answer of 6 would mean that the two countings
  // had been mixed up.
  some[6] = true;
  EXPECT_EQ(PointNavigator(13, 1, false, some).first_usable(), 7);
}

}  // namespace
}  // namespace kestrel::screen
