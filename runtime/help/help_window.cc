#include "runtime/help/help_window.h"

#include <algorithm>

#include "runtime/screen/screen_engine.h"

namespace kestrel::help {

namespace {

constexpr uint8_t kShowUnder = 0x20;
constexpr uint8_t kUnderMask = 0x60;
constexpr uint8_t kSetIntense = 0x04;
constexpr uint8_t kSetBlink = 0x08;
constexpr uint8_t kSwap = 0x02;

int left_column(int q, int v, int w) {
  if (q + v + w - 1 < platform::kCols + 1) return q + v;
  if (q - w < 1) return 41 - w / 2;
  return q - w;
}

int top_row(int r, int h) {
  if (r + h < platform::kRows + 1) return r + 1;
  if (r - h < 1) return 13 - h / 2;
  return r - h;
}

uint8_t variant0_flag(uint8_t f) {
  return static_cast<uint8_t>(((f >> 2) & 0x0C) | ((f >> 3) & 1) | ((f >> 5) & 2));
}

struct CellParts {
  uint8_t ch, attr;
  bool from_console;  // the attribute was taken from the console (already translated)
  bool keep_reverse;  // monochrome: swap, map, swap back first
};

CellParts cell_parts(const HelpTopic& t, size_t i, const platform::Cell& under) {
  const uint8_t f = t.flags[i];
  CellParts p{t.chars[i], t.attrs[i], false, false};
  if (t.variant == 0) {
    p.keep_reverse = (variant0_flag(f) & kSwap) != 0;
    return p;
  }
  p.keep_reverse = (f & kSwap) != 0;
  if ((f & kShowUnder) && p.ch == ' ') p.ch = under.ch;
  if ((f & kUnderMask) == kShowUnder) {
    p.attr = under.attr;
    if (f & kSetIntense) p.attr |= 0x08;
    if (f & kSetBlink) p.attr |= 0x80;
    if (f & kSwap) p.attr = screen::swapped(p.attr);
    p.from_console = true;
  }
  return p;
}

uint8_t final_attribute(const CellParts& p, const HelpConsoleColours& c) {
  uint8_t a = p.attr;
  if (c.monochrome && p.keep_reverse) a = screen::swapped(screen::monochrome_attribute(screen::swapped(a)));
  if (p.from_console) return c.monochrome ? screen::monochrome_attribute(a) : a;
  return c.translation ? (*c.translation)[a] : a;
}

}  // namespace

HelpPlace place_help_window(const HelpTopic& t, int ref_row, int ref_col, int ref_width) {
  if (t.fixed) return {t.row, t.col};
  const int r = std::clamp(ref_row, 1, platform::kRows);
  const int q = std::clamp(ref_col, 1, platform::kCols);
  return {top_row(r, t.height), left_column(q, ref_width, t.width)};
}

std::vector<platform::Cell> help_window_cells(const HelpTopic& t, HelpPlace place, const platform::CellGrid& under,
                                              const HelpConsoleColours& colours) {
  std::vector<platform::Cell> cells;
  cells.reserve(static_cast<size_t>(t.cells()));
  for (int r = 0; r < t.height; ++r)
    for (int c = 0; c < t.width; ++c) {
      const int row = place.row + r, col = place.col + c;
      const platform::Cell below = platform::CellGrid::inside(row, col) ? under.at(row, col) : platform::Cell{};
      const CellParts p = cell_parts(t, static_cast<size_t>(r * t.width + c), below);
      cells.push_back({p.ch, final_attribute(p, colours)});
    }
  return cells;
}

std::vector<HelpLink> placed_links(const HelpTopic& t, HelpPlace place) {
  std::vector<HelpLink> links = t.links;
  for (HelpLink& l : links) {
    l.row += place.row - t.row;
    l.col += place.col - t.col;
  }
  return links;
}

}  // namespace kestrel::help
