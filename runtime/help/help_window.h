// The help window on the console: where a topic's window goes, and the
// cells it shows there, made from the topic's cells and what lies under
// the window. Pure: the console is read, never written.
//
// Placement: a fixed window at its stored row and column. Otherwise, for
// the reference (row r, column q, width v) and a window of h rows and w
// columns: left column q + v when the window fits right of the reference
// (q + v + w - 1 < 81); else centred (41 - w / 2) when it does not fit left
// of it (q - w < 1); else q - w. Top row r + 1 when it fits below (r + h <
// 26); else centred (13 - h / 2) when it does not fit above (r - h < 1);
// else r - h. The reference row is clamped into 1..25 and the column into
// 1..80 before.
//
// Flag bytes of variant 1 (one per cell):
//   0x20 on a blank character: the cell shows the console's character
//   flags & 0x60 = 0x20: the attribute is the console's, with 0x08 set for
//        flag 0x04, 0x80 set for flag 0x08, foreground and background
//        swapped for flag 0x02 (shadows, see-through areas)
// Variant 0 has no such cells; its flag byte f counts only on a monochrome
// console, as ((f >> 2) & 0x0C) | ((f >> 3) & 1) | ((f >> 5) & 2).
// On a monochrome console a cell whose (converted) flag has bit 0x02 has
// its attribute swapped, mapped and swapped back before the final mapping,
// so reverse video stays reverse.
//
// Links are stored for the window at its stored position; a window placed
// elsewhere takes its links along.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/console.h"
#include "runtime/help/help_file.h"

namespace kestrel::help {

struct HelpPlace {
  int row = 1, col = 1;
};

HelpPlace place_help_window(const HelpTopic& topic, int ref_row, int ref_col, int ref_width);

// What the console makes of attributes: its attribute translation (colour
// map and monochrome mapping) for stored attributes, and whether it is a
// monochrome console.
struct HelpConsoleColours {
  const std::array<uint8_t, 256>* translation = nullptr;  // nullptr: identity
  bool monochrome = false;
};

// The cells of the window at `place`, row by row (height x width), ready to
// be written as they are (Console::put_raw); `under` is the console before
// the window opened.
std::vector<platform::Cell> help_window_cells(const HelpTopic& topic, HelpPlace place, const platform::CellGrid& under,
                                              const HelpConsoleColours& colours);

// The topic's links moved with the window to `place`.
std::vector<HelpLink> placed_links(const HelpTopic& topic, HelpPlace place);

}  // namespace kestrel::help
