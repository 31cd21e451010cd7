/*
 * Builds window frames by adding text items to a ScreenBuilder from the top edge down. Every item
 * starts in column 1 and takes its colour and flags from the look passed in. A run of side bars is
 * one Constant tied to a Repeat by the operand number that repeat() returns, so the Repeat has to
 * be declared first.
 */
#include "app/window_frames.h"

#include "app/box_lines.h"

namespace kestrel::app {

using screen::ItemPlace;
using screen::ScreenBuilder;

namespace {

ItemPlace at_row(int row, const FrameLook& look, values::OperandNumber repeat = values::kNoOperand) {
  return {.row = row, .col = 1, .colour = look.colour, .flags = look.flags, .repeat = repeat};
}

// The side bars on `count` rows from `first`: one Constant for one row, a
// Repeat and its Constant for more.
void side_bars(ScreenBuilder& s, int first, int count, int inside, const FrameLook& look) {
  // Only a count of exactly 1 skips the Repeat; zero or less would reach it unchanged.
  if (count == 1) {
    s.constant(at_row(first, look), sides(inside));
    return;
  }
  values::OperandNumber rows = s.repeat({.row = first, .col = 1}, {.rows = count});
  s.constant(at_row(first, look, rows), sides(inside));
}

}  // namespace

void box_frame(ScreenBuilder& s, int rows, int inside, const FrameLook& look) {
  s.constant(at_row(1, look), top(inside));
  // With rows = 10 the bars fill 8 rows, 2 to 9. A three-row box still gets a Repeat, of one row,
  // so the item count stays at four.
  values::OperandNumber body = s.repeat({.row = 2, .col = 1}, {.rows = rows - 2});
  s.constant(at_row(2, look, body), sides(inside));
  s.constant(at_row(rows, look), bottom(inside));
}

void heading_frame(ScreenBuilder& s, int rows, int inside, const FrameLook& look, int heading_rows,
                   const std::string& bottom_line) {
  s.constant(at_row(1, look), top(inside));
  side_bars(s, 2, heading_rows, inside, look);
  s.constant(at_row(2 + heading_rows, look), divider(inside));
  const int first_body_row = 3 + heading_rows;
  // With rows = 10 and heading_rows = 1 the divider is on row 3 and the body repeats 6 times, rows
  // 4 to 9. The count is positive only while rows exceeds heading_rows + 3.
  values::OperandNumber body =
      s.repeat({.row = first_body_row, .col = 1}, {.rows = rows - first_body_row});
  s.constant(at_row(first_body_row, look, body), sides(inside));
  // A given bottom_line is used as it is, without regard to `inside`, so the caller must match the
  // width.
  s.constant(at_row(rows, look), bottom_line.empty() ? bottom(inside) : bottom_line);
}

}  // namespace kestrel::app
