// The double-line frames the dialogs, lists and forms draw around their
// windows, each declared as the same screen items in the same order as a
// window that drew it item by item (box_lines.h gives the lines).
//
// box_frame(): the top edge on row 1, the side bars on rows 2 to rows - 1
// (one Repeat item and the Constant in it), the bottom edge on the last
// row: four items.
//
// heading_frame(): a box whose first `heading_rows` inner rows are set off
// by a divider: the top edge on row 1; the side bars of the heading rows
// (a Constant for one row, a Repeat and its Constant for more); the
// divider; the side bars down to rows - 1 (a Repeat and its Constant); the
// bottom edge, or `bottom_line` where the bottom edge carries gaps.
#pragma once

#include <string>

#include "runtime/screen/screen_builder.h"

namespace kestrel::app {

// The colour and flags every item of a frame takes.
struct FrameLook {
  uint8_t colour = 0x07;
  uint16_t flags = 0;
};

void box_frame(screen::ScreenBuilder& s, int rows, int inside, const FrameLook& look);

void heading_frame(screen::ScreenBuilder& s, int rows, int inside, const FrameLook& look, int heading_rows = 1,
                   const std::string& bottom_line = {});

}  // namespace kestrel::app
