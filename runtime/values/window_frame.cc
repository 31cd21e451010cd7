/*
 * Draws a titled frame over part of the console and later restores what was underneath. The
 * constructor saves the area before drawing and adds its size to the machine's held bytes;
 * put_back reverses both, through close or the destructor.
 */
#include "runtime/values/window_frame.h"

#include <algorithm>

#include "runtime/values/machine.h"

namespace kestrel::values {
namespace {

constexpr int64_t kBytesPerCell = 2;

void draw_frame(platform::Console& c, int row, int col, int height, int width, uint8_t attr) {
  const int bottom = row + height - 1, right = col + width - 1;
  c.fill(row, col, height, width, platform::Cell{' ', attr});
  // The edges leave out the corner cells, which are put separately; height and width must be at
  // least 2 for these sizes not to go negative.
  c.fill(row, col + 1, 1, width - 2, platform::Cell{kFrameHorizontal, attr});
  c.fill(bottom, col + 1, 1, width - 2, platform::Cell{kFrameHorizontal, attr});
  c.fill(row + 1, col, height - 2, 1, platform::Cell{kFrameVertical, attr});
  c.fill(row + 1, right, height - 2, 1, platform::Cell{kFrameVertical, attr});
  c.put(row, col, platform::Cell{kFrameTopLeft, attr});
  c.put(row, right, platform::Cell{kFrameTopRight, attr});
  c.put(bottom, col, platform::Cell{kFrameBottomLeft, attr});
  c.put(bottom, right, platform::Cell{kFrameBottomRight, attr});
}

}  // namespace

int centred_column(int first_col, int width, int length) {
  // An odd spare cell goes to the left: width 46 and length 11 give an offset of 18, leaving 17 on
  // the right. Text that is too long starts at first_col.
  return first_col + std::max(0, (width - length + 1) / 2);
}

void write_centred(platform::Console& console, int row, int first_col, int width, const std::string& text,
                   uint8_t attr) {
  const std::string shown = text.substr(0, static_cast<size_t>(std::max(0, width)));
  console.write(row, centred_column(first_col, width, static_cast<int>(shown.size())), shown, attr);
}

FramedWindow::FramedWindow(Machine& m, int row, int col, int height, int width, const std::string& title,
                           uint8_t attr)
    : machine_(m), console_(m.platform.console), saved_(console_.save(row, col, height, width)) {
  machine_.held_bytes += static_cast<int64_t>(saved_.cells.size()) * kBytesPerCell;
  draw_frame(console_, row, col, height, width, attr);
  if (!title.empty() && width > 4) write_centred(console_, row, col + 1, width - 2, " " + title + " ", attr);
}

FramedWindow::~FramedWindow() { put_back(); }

void FramedWindow::close() {
  put_back();
  // Only an explicit close presents the restored cells; the destructor leaves that to a later
  // present.
  console_.present();
}

void FramedWindow::put_back() {
  // The destructor also runs after close, and a second restore would overwrite newer output and
  // subtract the held bytes twice.
  if (!open_) return;
  open_ = false;
  console_.restore(saved_);
  machine_.held_bytes -= static_cast<int64_t>(saved_.cells.size()) * kBytesPerCell;
}

}  // namespace kestrel::values
