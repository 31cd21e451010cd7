#include "platform/terminal_output.h"

#include "platform/cp437.h"

namespace kestrel::platform {

namespace {

// PC colour index -> ANSI colour number.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

TerminalOutput::Glyph make_glyph(uint8_t ch, const TerminalCaps& caps) {
  // UTF-8 comes first, then the alternate character set if the terminal maps this line-drawing
  // character; plain ASCII is what remains.
  if (caps.utf8) return {cp437_glyph_utf8(ch), false};
  if (char vt = cp437_line_drawing(ch); vt != 0 && caps.acs[static_cast<unsigned char>(vt)] != 0)
    return {std::string(1, caps.acs[static_cast<unsigned char>(vt)]), true};
  return {std::string(1, cp437_ascii(ch)), false};
}

void add_parameter(std::string& params, int value) {
  if (!params.empty()) params += ';';
  params += std::to_string(value);
}

// An attribute the terminal shows can only be turned off by a reset, which
// turns them all off: true when `to` drops one that `from` had (or `from`
// is not known).
bool needs_reset(const std::optional<TerminalStyle>& from, const TerminalStyle& to) {
  return !from || (from->bold && !to.bold) || (from->blink && !to.blink) || (from->reverse && !to.reverse) ||
         (from->underline && !to.underline);
}

// Without SGR: the reset capability, then each attribute of `to` and its
// colours from the terminal's capabilities.
std::string capability_style(const TerminalCaps& caps, const TerminalStyle& to) {
  std::string out = caps.reset;
  if (to.bold) out += caps.bold;
  if (to.blink) out += caps.blink;
  if (to.reverse) out += caps.reverse;
  if (to.underline) out += caps.underline;
  if (!caps.monochrome()) out += caps.foreground[to.fg] + caps.background[to.bg];
  return out;
}

// The SGR parameters of the attributes `to` adds: all of them after a reset.
void sgr_attributes(std::string& params, const std::optional<TerminalStyle>& from, const TerminalStyle& to,
                    bool reset) {
  auto added = [&](bool now, bool before) { return now && (reset || !before); };
  if (added(to.bold, from && from->bold)) add_parameter(params, 1);
  if (added(to.underline, from && from->underline)) add_parameter(params, 4);
  if (added(to.blink, from && from->blink)) add_parameter(params, 5);
  if (added(to.reverse, from && from->reverse)) add_parameter(params, 7);
}

// The SGR parameters of the colours that change: both after a reset.
void sgr_colours(std::string& params, const std::optional<TerminalStyle>& from, const TerminalStyle& to, bool reset) {
  if (reset || from->fg != to.fg) add_parameter(params, (to.fg >= 8 ? 90 : 30) + kAnsiColour[to.fg & 7]);
  if (reset || from->bg != to.bg) add_parameter(params, 40 + kAnsiColour[to.bg]);
}

// With SGR: one sequence, a reset first when an attribute goes.
std::string sgr_change(const TerminalCaps& caps, const std::optional<TerminalStyle>& from, const TerminalStyle& to) {
  const bool reset = needs_reset(from, to);
  std::string params = reset ? "0" : "";
  sgr_attributes(params, from, to, reset);
  if (!caps.monochrome()) sgr_colours(params, from, to, reset);
  return "\x1b[" + params + "m";
}

}  // namespace

TerminalStyle terminal_style(uint8_t attr, const TerminalCaps& caps) {
  TerminalStyle s;
  s.blink = (attr & 0x80) != 0;
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  if (caps.monochrome()) {
    s.bold = (attr & 0x08) != 0;
    // The mask 0x77 drops blink and intensity, so 0x01, 0x09 and 0x81 are all underlined.
    s.underline = (attr & 0x77) == 0x01;
    s.reverse = bg != 0;
    s.invisible = (attr & 0x77) == 0x00;
    return s;
  }
  s.fg = static_cast<uint8_t>(caps.colours >= 16 ? fg : fg & 7);
  // With 8 colours, 0x1E gives foreground 6 with bold on background 1; with 16 it gives foreground
  // 14 without bold.
  s.bold = caps.colours < 16 && (attr & 0x08) != 0;
  s.bg = static_cast<uint8_t>(bg);
  return s;
}

TerminalOutput::TerminalOutput(TerminalCaps caps) : caps_(std::move(caps)) {
  for (int c = 0; c < 256; ++c) {
    // Reads caps_, since the parameter has been moved from.
    glyphs_[c] = make_glyph(static_cast<uint8_t>(c), caps_);
    styles_[c] = terminal_style(static_cast<uint8_t>(c), caps_);
  }
}

std::string TerminalOutput::style_change(const std::optional<TerminalStyle>& from, const TerminalStyle& to) const {
  if (from && *from == to) return "";
  return caps_.ansi_sgr ? sgr_change(caps_, from, to) : capability_style(caps_, to);
}

void TerminalOutput::move_to(std::string& out, int row, int col) {
  if (row_ == row && col_ == col) return;
  if (caps_.cup_ansi) {
    out += "\x1b[";
    out += std::to_string(row);
    out += ';';
    out += std::to_string(col);
    out += 'H';
  } else {
    // The ANSI sequence counts from 1, while cup_sequence is given places from 0.
    out += cup_sequence(caps_.cup, row - 1, col - 1);
  }
  row_ = row;
  col_ = col;
}

void TerminalOutput::put_cell(std::string& out, Cell cell) {
  const TerminalStyle& style = styles_[cell.attr];
  if (!style_ || !(*style_ == style)) {
    out += style_change(style_, style);
    if (!caps_.ansi_sgr) line_drawing_ = -1;  // the reset may switch the character set back
    style_ = style;
  }
  // An invisible cell is sent as a blank, whatever its character.
  const Glyph& g = glyphs_[style.invisible ? ' ' : cell.ch];
  if (line_drawing_ != (g.line_drawing ? 1 : 0)) {
    out += g.line_drawing ? caps_.acs_on : caps_.acs_off;
    line_drawing_ = g.line_drawing ? 1 : 0;
  }
  out += g.text;
  // Past the right edge the terminal's cursor place is its own business.
  col_ = col_ == kCols ? 0 : col_ + 1;
}

std::string TerminalOutput::frame(const CellGrid& grid, int cursor_row, int cursor_col, CursorShape shape) {
  std::string out;
  if (!known_) {
    style_.reset();
    out += caps_.reset;
    out += caps_.clear;
    line_drawing_ = -1;
    shape_ = -1;
    row_ = col_ = 0;
  }
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      const Cell cell = grid.at(r, c);
      if (known_ && shown_.at(r, c) == cell) continue;
      move_to(out, r, c);
      put_cell(out, cell);
    }
  }
  shown_ = grid;
  known_ = true;
  const int wanted = static_cast<int>(shape);
  // A hidden cursor, or one outside the grid, stays where the last output left it.
  if (shape != CursorShape::Hidden && CellGrid::inside(cursor_row, cursor_col)) move_to(out, cursor_row, cursor_col);
  if (wanted != shape_) {
    out += caps_.cursor_shape[wanted];
    shape_ = wanted;
  }
  return out;
}

}  // namespace kestrel::platform
