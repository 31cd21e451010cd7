// The bytes that bring a terminal from what it shows to a new console
// grid: the terminal side of the console, kept free of any device so that
// tests and benchmarks see exactly what is sent.
//
// Only cells that differ from what the terminal shows are sent: one cursor
// move per run of changed cells, a style change only where the style
// changes, then the cursor's place and shape. After reset() (a new
// terminal, a resize, a return from suspension or blanking) the next frame
// clears the terminal and draws every cell. Characters are never sent as
// bytes above 127 unless they are UTF-8, and never as control characters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/terminal_caps.h"

namespace kestrel::platform {

// How an attribute byte is shown. Colour terminals: foreground 0..15 (PC
// order; 8..15 bright when the terminal has 16 colours, else the colour
// 0..7 with bold), background 0..7, blink. Monochrome terminals: white on
// black with underline for 0x01, bold for intensity, reverse for any
// background, nothing visible for black on black, blink.
struct TerminalStyle {
  uint8_t fg = 7, bg = 0;
  bool bold = false, blink = false, reverse = false, underline = false, invisible = false;
  friend bool operator==(const TerminalStyle&, const TerminalStyle&) = default;
};
TerminalStyle terminal_style(uint8_t attr, const TerminalCaps& caps);

class TerminalOutput {
 public:
  explicit TerminalOutput(TerminalCaps caps);

  // The bytes that show `grid` with the cursor at (row, col) in `shape`.
  std::string frame(const CellGrid& grid, int cursor_row, int cursor_col, CursorShape shape);
  // Forgets what the terminal shows: the next frame draws everything.
  void reset() { known_ = false; }
  const TerminalCaps& caps() const { return caps_; }

  // The bytes of one cell's character and whether they are drawn in the
  // alternate character set.
  struct Glyph {
    std::string text;
    bool line_drawing = false;
  };
  const Glyph& glyph(uint8_t ch) const { return glyphs_[ch]; }
  // The bytes that change the terminal's style from `from` (unknown when
  // empty) to `to`.
  std::string style_change(const std::optional<TerminalStyle>& from, const TerminalStyle& to) const;

 private:
  void put_cell(std::string& out, Cell cell);
  void move_to(std::string& out, int row, int col);

  TerminalCaps caps_;
  std::array<Glyph, 256> glyphs_;
  std::array<TerminalStyle, 256> styles_;
  bool known_ = false;
  CellGrid shown_;
  int row_ = 0, col_ = 0;  // where the terminal's cursor is; 0 = not known
  std::optional<TerminalStyle> style_;
  int line_drawing_ = -1;  // alternate character set on (1), off (0), not known (-1)
  int shape_ = -1;
};

}  // namespace kestrel::platform
