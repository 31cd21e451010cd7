// The halt window: the framed "Program Halt" window in which a fatal error's
// report is shown before the program ends.
//
// The window is 63 columns by 12 rows with its top-left corner at row 8,
// column 10, drawn over a saved copy of that area and put back when the
// window is destroyed. Report lines are written into the bottom text row
// (row 17, from column 12) after the text area (rows 9..17) has scrolled up
// one row. A line longer than the text area (59 columns) is continued on the
// next row. After every 8 rows, and once more at the end when rows are
// unread, "Press any key to continue" is shown centred in columns 10..73 of
// row 18 and one key is read; switch S set to N or blank leaves these waits
// (and the prompt) out.
#pragma once

#include <string>

#include "runtime/values/window_frame.h"

namespace kestrel::values {

class Machine;

constexpr int kHaltRow = 8;
constexpr int kHaltCol = 10;
constexpr int kHaltHeight = 12;
constexpr int kHaltWidth = 63;
constexpr int kHaltTextTop = 9;
constexpr int kHaltTextRow = 17;
constexpr int kHaltTextCol = 12;
constexpr int kHaltTextWidth = 59;
constexpr int kHaltPromptRow = 18;
constexpr int kHaltRowsPerPause = 8;
constexpr uint8_t kHaltAttr = 0x4F;  // bright white on red

class HaltWindow {
 public:
  explicit HaltWindow(Machine& m);

  // Writes each CR LF ended line of `report` (see write_line).
  void show_report(const std::string& report);
  // Writes one line, continued on further rows when it is too long.
  void write_line(const std::string& line);
  // The closing wait when rows are unread; then puts the area and the
  // cursor shape back.
  void finish();

 private:
  void write_row(const std::string& text);
  void scroll();
  void pause();

  Machine& machine_;
  platform::CursorShape cursor_shape_;
  FramedWindow frame_;
  int unread_ = 0;
};

}  // namespace kestrel::values
