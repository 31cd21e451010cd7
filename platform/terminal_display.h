// The console on a real terminal, through ncursesw.
//
// Each cell is drawn as the Unicode glyph of its code page 437 character
// (cp437.h), so box characters show as box characters on a UTF-8 terminal.
// Attributes: the PC colours map to the eight curses colours (one colour
// pair per foreground and background, colour_pair), intensity (bit 3) to bold, bit 7 to
// blink. A terminal without colours is monochrome (monochrome() is true):
// a cell with a background other than black is shown reversed, intensity
// bold, blink blinking. Only cells that changed since the last show() are
// handed to curses, which sends only what changed on the screen. Cursor
// shapes: normal, insert and half as curs_set 1, 2, 2; hidden as 0.
//
// The terminal is given back (endwin) when the display is destroyed, when
// end() is called, at exit() and when a signal ends the process.
#pragma once

#include <memory>
#include <string>

#include "platform/console.h"

namespace kestrel::platform {

// How an attribute byte is shown (pure; for tests).
struct TerminalStyle {
  short fg = 7, bg = 0;  // curses colour numbers
  bool bold = false, blink = false, reverse = false;
};
TerminalStyle terminal_style(uint8_t attr, bool colour);

// The curses colour pair of a foreground and background colour: 0..63, so a
// terminal with 64 pairs (the Linux console, "screen") shows colours too.
// White on black is pair 0, the pair curses gives every terminal.
constexpr int kColourPairsNeeded = 64;
short colour_pair(short fg, short bg);

class TerminalDisplay final : public Display {
 public:
  // Looks the process's terminal up; check ready() afterwards. Curses
  // takes the terminal over at start(), which the first show, beep or key
  // read calls.
  TerminalDisplay();
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }

  void show(const CellGrid& grid, int cursor_row, int cursor_col, CursorShape shape) override;
  bool monochrome() const override;
  void beep() override;
  // Draws every cell again at the next show() (after a resize).
  void repaint() { drawn_valid_ = false; }
  void end();
  bool start();
  bool started() const { return started_; }

 private:
  void draw_cell(int row, int col, Cell cell);

  bool ready_ = false;
  bool started_ = false;
  bool colour_ = false;
  std::string error_;
  CellGrid drawn_;
  bool drawn_valid_ = false;
  CellGrid last_grid_;
  int last_row_ = 1, last_col_ = 1;
  CursorShape last_shape_ = CursorShape::Normal;
};

}  // namespace kestrel::platform
