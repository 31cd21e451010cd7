/*
 * Plays a string of bytes onto the console's cells, tracking the cursor in local variables clamped
 * to the grid and storing and presenting it once at the end.
 */
#include "platform/console_teletype.h"

namespace kestrel::platform {

namespace {

void scroll_up(Console& c, uint8_t attr) {
  // Goes from the top down, so each row is read before it is overwritten.
  for (int row = 1; row < kRows; ++row)
    for (int col = 1; col <= kCols; ++col) c.put_raw(row, col, c.get(row + 1, col));
  c.fill(kRows, 1, 1, kCols, Cell{' ', attr});
}

}  // namespace

void teletype(Console& c, const std::string& bytes) {
  int row = c.cursor_row() < 1 ? 1 : c.cursor_row() > kRows ? kRows : c.cursor_row();
  int col = c.cursor_col() < 1 ? 1 : c.cursor_col() > kCols ? kCols : c.cursor_col();
  auto line_feed = [&] {
    if (row < kRows) {
      ++row;
    } else {
      scroll_up(c, c.get(row, col).attr);
    }
  };
  for (char byte : bytes) {
    const auto ch = static_cast<uint8_t>(byte);
    switch (ch) {
      case 0x0D: col = 1; break;
      case 0x0A: line_feed(); break;
      case 0x08: if (col > 1) --col; break;
      case 0x07: c.beep(); break;
      default:
        c.put_raw(row, col, Cell{ch, c.get(row, col).attr});
        if (++col > kCols) {
          // Set before the line feed, so a scroll takes its attribute from column 1.
          col = 1;
          line_feed();
        }
    }
  }
  c.set_cursor(row, col);
  c.present();
}

}  // namespace kestrel::platform
