// Framed pop-up windows of the run-time's own screens (the halt window, the
// Program Stop screen, the device-error prompt).
//
// A FramedWindow saves the console area it covers, draws a double-line
// frame (corners 0xC9 0xBB 0xC8 0xBC, lines 0xCD and 0xBA) with the title
// centred in its top line between one blank on either side, and fills the
// inside with blanks. The area is put back when the window is closed or
// destroyed, so a window left by an exception (the program's end) still
// restores what lay beneath. The saved cells count in Machine::held_bytes
// while the window is open.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console.h"

namespace kestrel::values {

class Machine;

constexpr uint8_t kFrameTopLeft = 0xC9;
constexpr uint8_t kFrameHorizontal = 0xCD;
constexpr uint8_t kFrameTopRight = 0xBB;
constexpr uint8_t kFrameVertical = 0xBA;
constexpr uint8_t kFrameBottomLeft = 0xC8;
constexpr uint8_t kFrameBottomRight = 0xBC;

// The column at which `length` characters start when centred in the `width`
// columns from `first_col`: an odd spare column goes to the left.
int centred_column(int first_col, int width, int length);

// Writes `text` centred in the `width` columns from (row, first_col), cut to
// `width` characters.
void write_centred(platform::Console& console, int row, int first_col, int width, const std::string& text,
                   uint8_t attr);

class FramedWindow {
 public:
  // REQUIRES: height >= 2 and width >= 2.
  FramedWindow(Machine& m, int row, int col, int height, int width, const std::string& title, uint8_t attr);
  ~FramedWindow();
  FramedWindow(const FramedWindow&) = delete;
  FramedWindow& operator=(const FramedWindow&) = delete;

  // Puts the saved area back (once) and shows the console.
  void close();

  platform::Console& console() { return console_; }

 private:
  void put_back();

  Machine& machine_;
  platform::Console& console_;
  platform::SavedArea saved_;
  bool open_ = true;
};

}  // namespace kestrel::values
