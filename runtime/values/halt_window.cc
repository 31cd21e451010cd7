/*
 * Report text flows from show_report through write_line to write_row, which scrolls the text area,
 * writes the bottom row and counts it as unread. That count, shared by write_row, pause and
 * finish, decides when the reader is asked for a key. The constructor hides the cursor, and finish
 * must run last to show any remaining wait and restore the screen.
 */
#include "runtime/values/halt_window.h"

#include "runtime/values/keyboard_wait.h"
#include "runtime/values/machine.h"

namespace kestrel::values {
namespace {

constexpr int kInsideCol = kHaltCol + 1;
constexpr int kInsideWidth = kHaltWidth - 2;
constexpr int kPromptCol = 10;
constexpr int kPromptWidth = 64;  // columns 10..73
const char* const kPrompt = "Press any key to continue";

// Switch S set to N or blank turns the paging off.
bool paging_off(const Machine& m) {
  // The comparison is exact, so a longer value such as "NO" keeps the paging on.
  const std::string& s = m.switches.slot('S');
  return s == "N" || s == "n" || s == " ";
}

}  // namespace

// The cursor shape is read before the frame is built and the cursor hidden, so finish can restore
// the caller's shape.
HaltWindow::HaltWindow(Machine& m)
    : machine_(m),
      cursor_shape_(m.platform.console.cursor_shape()),
      frame_(m, kHaltRow, kHaltCol, kHaltHeight, kHaltWidth, "Program Halt", kHaltAttr) {
  m.platform.console.set_cursor_shape(platform::CursorShape::Hidden);
  m.platform.console.present();
}

// A final CR LF adds no blank row, and a last line without one is still written.
void HaltWindow::show_report(const std::string& report) {
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find("\r\n", start);
    if (end == std::string::npos) end = report.size();
    write_line(report.substr(start, end - start));
    start = end + 2;
  }
}

void HaltWindow::write_line(const std::string& line) {
  size_t at = 0;
  // The body runs before the test so that an empty line still takes a row. A line of 120
  // characters takes rows of 59, 59 and 2.
  do {
    write_row(line.substr(at, kHaltTextWidth));
    at += kHaltTextWidth;
  } while (at < line.size());
}

void HaltWindow::finish() {
  if (unread_ > 0) pause();
  machine_.platform.console.set_cursor_shape(cursor_shape_);
  frame_.close();
}

void HaltWindow::write_row(const std::string& text) {
  scroll();
  machine_.platform.console.write(kHaltTextRow, kHaltTextCol, text, kHaltAttr);
  machine_.platform.console.present();
  if (++unread_ == kHaltRowsPerPause) pause();
}

void HaltWindow::scroll() {
  platform::Console& c = machine_.platform.console;
  // Rows are copied from the top down, so each source row is read before it is overwritten.
  for (int row = kHaltTextTop; row < kHaltTextRow; ++row)
    for (int col = kInsideCol; col < kInsideCol + kInsideWidth; ++col) c.put_raw(row, col, c.get(row + 1, col));
  c.fill(kHaltTextRow, kInsideCol, 1, kInsideWidth, platform::Cell{' ', kHaltAttr});
}

void HaltWindow::pause() {
  // Resetting the count before the paging test starts a new group of rows even when no key is
  // awaited.
  unread_ = 0;
  if (paging_off(machine_)) return;
  platform::Console& c = machine_.platform.console;
  write_centred(c, kHaltPromptRow, kPromptCol, kPromptWidth, kPrompt, kHaltAttr);
  c.present();
  // A pending break is left pending here, so it cannot open another screen over the report.
  wait_for_key(machine_, BreakPolicy::Ignore);
  c.fill(kHaltPromptRow, kInsideCol, 1, kInsideWidth, platform::Cell{' ', kHaltAttr});
  c.present();
}

}  // namespace kestrel::values
