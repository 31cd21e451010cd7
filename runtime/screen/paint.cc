/*
 * Writes text and attributes to console cells, and saves, restores and tests parts of the console.
 * Text and colour changes share one cell loop in paint(), where mode bits decide how zero bytes
 * and old attributes are treated; recolour() is that loop with an empty source. Saved rectangles
 * also carry the cursor and whether they were taken in colour, so they can be mapped when restored
 * in monochrome.
 */
#include <algorithm>

#include "runtime/screen/screen_engine.h"

namespace kestrel::screen {
namespace {

constexpr int kMaxPairs = 100;

// The attribute a cell receives: the given one, a pair's, or its own.
struct CellSource {
  uint8_t ch = 0;
  uint8_t attr = 0;
  bool own_attr = false;
};

}  // namespace

void ScreenEngine::paint(const uint8_t* source, size_t source_length, int row, int col, int count, uint8_t attr,
                         int mode) {
  if (row < 1 || row > platform::kRows) return;
  const bool pairs = (mode & kPaintPairs) != 0;
  if (pairs) count = std::min(count, kMaxPairs);
  platform::Console& c = console();
  size_t i = 0;
  uint8_t previous = ' ';
  for (int k = 0; k < count; ++k) {
    const int at = col + k;
    if (at > platform::kCols) break;
    CellSource s;
    if (pairs) {
      // A pair counts when both of its bytes are present; after that the given attribute is used.
      s.ch = 2 * i + 1 < source_length ? source[2 * i] : 0;
      s.attr = 2 * i + 1 < source_length ? source[2 * i + 1] : attr;
    } else {
      s.ch = i < source_length ? source[i] : 0;
      s.attr = attr;
      s.own_attr = (mode & kPaintAttr) == 0;
    }
    bool advance = true;
    if (s.ch == 0) {
      if ((mode & kPaintTransparent) != 0) {
        ++i;
        continue;
      }
      if ((mode & kPaintZeroBlank) != 0) {
        s.ch = ' ';
      } else if ((mode & kPaintZeroRepeat) != 0) {
        s.ch = previous;
      } else {
        // The source stays on this zero, so the remaining cells keep their characters and change
        // at most in attribute. recolour() relies on this.
        advance = false;
      }
    }
    if (advance) ++i;
    // Source bytes left of the console are used up without being drawn: "ABCD" at column -1 shows
    // C in column 1.
    if (at < 1) continue;
    const platform::Cell old = c.get(row, at);
    const uint8_t ch = s.ch == 0 ? old.ch : s.ch;
    if (s.ch != 0) previous = s.ch;
    uint8_t a = s.own_attr ? old.attr : c.translated(s.attr);
    if ((mode & kPaintIntense) != 0) a |= 0x08;
    if ((mode & kPaintBlink) != 0) a |= 0x80;
    // The background comes from the old cell, the rest from the new: 0x17 under 0x4E gives 0x1E.
    if ((mode & kPaintKeepBackground) != 0) a = static_cast<uint8_t>((old.attr & 0x70) | (a & 0x8F));
    c.put_raw(row, at, platform::Cell{ch, a});
  }
}

void ScreenEngine::paint(std::string_view text, int row, int col, int count, uint8_t attr, int mode) {
  paint(reinterpret_cast<const uint8_t*>(text.data()), text.size(), row, col, count, attr, mode);
}

void ScreenEngine::recolour(int row, int col, int count, uint8_t attr) { paint(nullptr, 0, row, col, count, attr, kPaintAttr); }

SavedRect ScreenEngine::save_rect(int row, int col, int height, int width) const {
  row = std::clamp(row, 1, platform::kRows);
  col = std::clamp(col, 1, platform::kCols);
  // With 25 rows, height 5 at row 24 becomes 2.
  height = std::clamp(height, 0, platform::kRows - row + 1);
  width = std::clamp(width, 0, platform::kCols - col + 1);
  const platform::Console& c = m_.platform.console;
  return SavedRect{c.save(row, col, height, width), c.cursor_row(), c.cursor_col(), c.cursor_shape(), !mono_};
}

void ScreenEngine::restore_rect(const SavedRect& saved) {
  // Works on a copy, so the saved rectangle keeps its colours.
  platform::SavedArea area = saved.cells;
  if (saved.saved_on_colour && mono_)
    for (platform::Cell& cell : area.cells) cell.attr = monochrome_attribute(cell.attr);
  console().restore(area);
  console().set_cursor(saved.cursor_row, saved.cursor_col);
  console().set_cursor_shape(saved.shape);
}

bool ScreenEngine::cell_is_blank(int row, int col, int width) const {
  const platform::Console& c = m_.platform.console;
  for (int k = 0; k < width; ++k) {
    const uint8_t ch = c.get(row, col + k).ch;
    if (ch != ' ' && ch != 0) return false;
  }
  return true;
}

}  // namespace kestrel::screen
