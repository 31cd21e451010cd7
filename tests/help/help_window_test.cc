/*
 * Checks the steps that bring a help topic onto an 80 x 25 console: choosing the window's place,
 * moving its links along, working out its cells and moving the highlight between links. The chosen
 * place is an input to both the links and the cells, so it has to be known first. Cell results
 * depend on the stored character, attribute and flag, the variant and the console underneath, so
 * those tests lay tiny windows over a prepared grid.
 */
#include "runtime/help/help_window.h"

#include <gtest/gtest.h>

#include "runtime/help/help_links.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen_engine.h"

namespace kestrel::help {

using namespace screen;  // the key codes

namespace {

// Sets only size and position, which is all that placement needs. A test that asks for cells must
// fill chars, attrs and flags itself, one byte per cell.
HelpTopic window(int height, int width, bool fixed = false, int row = 1, int col = 1) {
  HelpTopic t;
  t.height = height;
  t.width = width;
  t.fixed = fixed;
  t.row = row;
  t.col = col;
  return t;
}

TEST(HelpPlacementTest, BelowOrAboveOrCentredAndRightOrLeftOrCentred) {
  struct Case {
    const char* what;
    int height, width, ref_row, ref_col, ref_width;
    int row, col;
  };
  // Below means row + 1 and above means row - height; right means column + field width and left
  // means column - window width. In the first case that is 3 + 1 = 4 and 10 + 8 = 18. Centring 20
  // rows gives (25 - 20) / 2 + 1 = 3, and 60 columns give (80 - 60) / 2 + 1 = 11.
  const Case cases[] = {
      {"below and right of the field", 5, 20, 3, 10, 8, 4, 18},
      {"10 rows for a field on row 20: above it", 10, 20, 20, 10, 8, 10, 18},
      {"no room below or above: centred", 20, 20, 10, 10, 8, 3, 18},
      {"no room right: left of the field", 5, 30, 3, 50, 10, 4, 20},
      {"no room right or left: centred", 5, 60, 3, 30, 30, 4, 11},
      {"the last cell on column 80 still fits right", 5, 10, 3, 61, 10, 4, 71},
      {"the last row on row 25 still fits below", 5, 10, 20, 1, 1, 21, 2},
      {"row and column 0 count as 1", 5, 10, 0, 0, 1, 2, 2},
      {"a row past the console counts as 25", 5, 10, 40, 1, 1, 20, 2},
  };
  for (const Case& c : cases) {
    const HelpPlace p = place_help_window(window(c.height, c.width), c.ref_row, c.ref_col, c.ref_width);
    EXPECT_EQ(p.row, c.row) << c.what;
    EXPECT_EQ(p.col, c.col) << c.what;
  }
  // A fixed window (row byte 0x85) opens at row 5 wherever the field is.
  const HelpPlace fixed = place_help_window(window(10, 20, true, 5, 7), 20, 70, 5);
  EXPECT_EQ(fixed.row, 5);
  EXPECT_EQ(fixed.col, 7);
}

TEST(HelpPlacementTest, LinksMoveWithAWindowPlacedNearTheField) {
  HelpTopic t = window(3, 10);
  t.links = {{2, 4, 3, 0x70, 0x1F, 'A', "X       "}};
  const std::vector<HelpLink> moved = placed_links(t, {12, 30});
  // Link positions count from 1 within a window stored at row 1, column 1, so the move adds one
  // less than the new place: 2 + 11 = 13 and 4 + 29 = 33.
  EXPECT_EQ(moved[0].row, 13);
  EXPECT_EQ(moved[0].col, 33);
}

// One cell of a window over a console cell 'u' on 0x1E; a monochrome
// console translates stored attributes through the monochrome mapping.
platform::Cell one_cell(int variant, uint8_t ch, uint8_t attr, uint8_t flag, bool monochrome) {
  // Built once on the first call; it must outlive each call because the cells are made through a
  // pointer to it.
  static const std::array<uint8_t, 256> mono_table = [] {
    std::array<uint8_t, 256> table{};
    for (int a = 0; a < 256; ++a) table[a] = monochrome_attribute(static_cast<uint8_t>(a));
    return table;
  }();
  HelpTopic t = window(1, 1, true, 3, 3);
  t.variant = variant;
  t.chars = {ch};
  t.attrs = {attr};
  t.flags = {flag};
  platform::CellGrid under;
  under.at(3, 3) = {'u', 0x1E};
  // Without a table the stored attribute comes out unchanged, as the colour cases expect.
  return help_window_cells(t, {3, 3}, under, {monochrome ? &mono_table : nullptr, monochrome})[0];
}

TEST(HelpCellsTest, FlagsShowTheConsoleThroughAndKeepReverseVideoOnMonochrome) {
  struct Case {
    const char* what;
    int variant;
    uint8_t ch, attr, flag;
    bool monochrome;
    platform::Cell expected;
  };
  // Taken from the mapping itself, so the case checks that the attribute from underneath is
  // mapped, whatever value that gives.
  const uint8_t mono_under = monochrome_attribute(0x1E);
  // In the swapped case 0x1E has background 1 and foreground 6 with intensity. The two colours
  // change places and the intensity stays with the foreground: 0x60 + 0x08 + 1 = 0x69. Blink adds
  // 0x80, so 0x1E becomes 0x9E.
  const Case cases[] = {
      {"plain cell", 1, 'x', 0x4F, 0x00, false, {'x', 0x4F}},
      {"0x20 on a blank: the console's character and attribute", 1, ' ', 0x4F, 0x20, false, {'u', 0x1E}},
      {"0x20 on another character keeps it, the attribute from under", 1, 'x', 0x4F, 0x20, false, {'x', 0x1E}},
      {"see-through with intensity", 1, 'x', 0x4F, 0x24, false, {'x', 0x1E | 0x08}},
      {"see-through with blink", 1, 'x', 0x4F, 0x28, false, {'x', 0x9E}},
      {"see-through swapped (a shadow)", 1, ' ', 0x4F, 0x22, false, {'u', 0x69}},
      {"0x40 with 0x20: the stored attribute", 1, ' ', 0x4F, 0x60, false, {'u', 0x4F}},
      {"monochrome: see-through passes the mapping", 1, 'x', 0x4F, 0x20, true, {'x', mono_under}},
      // Red on cyan maps to normal video; with flag 0x02 it stays reverse.
      {"monochrome without the flag", 1, 'x', 0x34, 0x00, true, {'x', 0x07}},
      {"monochrome reverse video survives", 1, 'x', 0x34, 0x02, true, {'x', 0x70}},
      {"colour: flag 0x02 changes nothing", 1, 'x', 0x34, 0x02, false, {'x', 0x34}},
      {"variant 0: flags give no see-through", 0, ' ', 0x4F, 0x20, false, {' ', 0x4F}},
      {"variant 0: flag 0x40 is the reverse bit on monochrome", 0, 'x', 0x34, 0x40, true, {'x', 0x70}},
      {"variant 0: flag 0x02 is not", 0, 'x', 0x34, 0x02, true, {'x', 0x07}},
  };
  for (const Case& c : cases) EXPECT_EQ(one_cell(c.variant, c.ch, c.attr, c.flag, c.monochrome), c.expected) << c.what;

  // Stored attributes go through the console's translation; attributes
  // taken from the console do not go through it again.
  std::array<uint8_t, 256> table{};
  // With every entry the same, a translated attribute is bound to show as 0x42. The second cell
  // would too if its 0x35 from the console went through the table.
  table.fill(0x42);
  HelpTopic t = window(1, 2, true, 1, 1);
  t.chars = {'a', 'b'};
  t.attrs = {0x1F, 0x1F};
  t.flags = {0x00, 0x20};
  platform::CellGrid under;
  under.at(1, 2) = {'u', 0x35};
  const auto cells = help_window_cells(t, {1, 1}, under, {&table, false});
  EXPECT_EQ(cells[0].attr, 0x42);
  EXPECT_EQ(cells[1].attr, 0x35);
}

TEST(HelpLinkCursorTest, KeysMoveBetweenLinks) {
  // Three links in a column, one to the right of the middle one.
  const std::vector<HelpLink> links = {{3, 5, 4, 0, 0, 'A', ""},
                                       {5, 5, 4, 0, 0, 'B', ""},
                                       {7, 5, 4, 0, 0, 'A', ""},
                                       {5, 20, 4, 0, 0, 'D', ""}};
  // Letters are matched by `upper`, not by `key`, which is why 'a' with 'A' finds a link.
  struct Step {
    uint16_t key;
    uint8_t upper;
    int current;
    HelpLinkCursor::Move move;
  };
  using M = HelpLinkCursor::Move;
  // Two links share the letter A, and the search starts after the current one and wraps: from link
  // 2 it finds 0, from 0 it finds 2. Home on link 0 still counts as Moved, while a letter without
  // a link is Refused and leaves the highlight alone.
  const Step steps[] = {
      {kKeyTab, 0, 1, M::Moved},      {kKeyShiftTab, 0, 0, M::Moved}, {kKeyShiftTab, 0, 3, M::Moved},
      {kKeyTab, 0, 0, M::Moved},      {kKeyEnd, 0, 3, M::Moved},      {kKeyHome, 0, 0, M::Moved},
      {kKeyDown, 0, 1, M::Moved},     {kKeyDown, 0, 2, M::Moved},
      {kKeyDown, 0, 0, M::Moved},  // no link below: up to the far end
      {kKeyUp, 0, 2, M::Moved},    // no link above: down to the far end
      {'A', 'A', 0, M::Moved},     {'A', 'A', 2, M::Moved},       {'a', 'A', 0, M::Moved},
      {'Z', 'Z', 0, M::Refused},   {kKeyPgUp, 0, 0, M::NotMine},  {kKeyHome, 0, 0, M::Moved},
      {kKeyDown, 0, 1, M::Moved},  {kKeyRight, 0, 3, M::Moved},   {kKeyLeft, 0, 1, M::Moved},
  };
  HelpLinkCursor cursor(links, -1);
  EXPECT_EQ(cursor.current(), 0);
  int n = 0;
  // One cursor goes through all the steps, so each expected link depends on the steps before it; a
  // step put in between shifts the rest.
  for (const Step& s : steps) {
    EXPECT_EQ(cursor.key(s.key, s.upper), s.move) << "step " << n;
    EXPECT_EQ(cursor.current(), s.current) << "step " << n;
    ++n;
  }
  EXPECT_EQ(HelpLinkCursor(links, 2).current(), 2);
  // Four links allow 0 to 3, so a start of 9 falls back to the first link, as -1 does.
  EXPECT_EQ(HelpLinkCursor(links, 9).current(), 0);
}

}  // namespace
}  // namespace kestrel::help
