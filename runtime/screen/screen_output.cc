// CLOSESCREEN, COLORS, COLORMAP, CURSORAT, PUTTEXT, CLEARAREA, SCROLLAREA
// and BEEP: the statements that write to the console outside fields.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "runtime/screen/screen_internal.h"
#include "runtime/screen/screen_statements.h"
#include "runtime/values/assign.h"
#include "runtime/values/declarations.h"
#include "runtime/values/picture.h"
#include "runtime/values/resolve.h"

namespace kestrel::screen {

using platform::kCols;
using platform::kRows;

namespace {

// An omitted operand is never resolved; the fallback is returned in its place.
int value_or(ScreenEngine& e, OperandNumber op, int otherwise) {
  return given(op) ? values::int32_value(e.machine(), op) : otherwise;
}

// The rectangle of CLEARAREA and SCROLLAREA, made the current area.
Area take_rectangle(ScreenEngine& e, OperandNumber row, OperandNumber col, OperandNumber rows, OperandNumber cols) {
  const int r = value_or(e, row, 1), c = value_or(e, col, 1);
  int h = value_or(e, rows, 0), w = value_or(e, cols, 0);
  // An omitted, zero or negative size means the full console height or width, so CLEARAREA without
  // operands starts at 1,1 with kRows by kCols.
  if (h <= 0) h = kRows;
  if (w <= 0) w = kCols;
  e.set_current_area(r, c, h, w);
  // Read back from the engine, so the callers loop over the area it recorded and not over their
  // own operands.
  return e.current_area();
}

// Writes a text in the override colour (mode 17) when the override is on,
// else keeping the cells' attributes (mode 16).
void write_plain(ScreenEngine& e, const std::string& text, int row, int col, int width) {
  if (e.colours().override_on) {
    e.paint(text, row, col, width, e.colours().override_attr, kPaintTextTransparent);
  } else {
    e.paint(text, row, col, width, 0, kPaintKeepAttr);
  }
}

// Going through write_plain gives blanked cells the override colour when one is on.
void blank_line(ScreenEngine& e, const Area& a, int row) { write_plain(e, std::string(a.width, ' '), row, a.col, a.width); }

}  // namespace

void CLOSESCREEN(ScreenEngine& e, OperandNumber screen) {
  values::ContextSwitch sw(e.machine(), screen);
  // The operand is resolved to its declaration and compared by record address, so only the topmost
  // screen can be closed. Naming a screen further down, or having none open, does nothing.
  if (e.top() && sw.decl && e.top()->record == sw.decl) e.close_top();
}

void COLORS(ScreenEngine& e, OperandNumber foreground, OperandNumber background, OperandNumber border) {
  const bool fg = given(foreground), bg = given(background);
  if (given(border)) {
    e.override_border(static_cast<uint8_t>(value_or(e, border, 0) & 0x0F));
    // A border given alone leaves the text colour override as it was; with no operands at all the
    // overrides are cleared.
    if (!fg && !bg) return;
  } else if (!fg && !bg) {
    e.clear_colour_overrides();
    return;
  }
  const int back = value_or(e, background, 0) & 7;
  const int fore = value_or(e, foreground, 7) & 0x1F;
  // Bits 0-3 hold the foreground and bits 4-6 the background, while bit 4 of the foreground
  // operand moves to bit 7. Foreground 30 on background 1 gives 0x0E | 0x10 | 0x80 = 0x9E. When
  // just one of the two is given, the other counts as foreground 7 or background 0.
  e.set_colour_override(static_cast<uint8_t>((fore & 0x0F) | back << 4 | ((fore & 0x10) != 0 ? 0x80 : 0)));
}

void COLORMAP(ScreenEngine& e, OperandNumber text) {
  if (!given(text)) return e.reset_colour_map();
  e.set_colour_map(values::text_value(e.machine(), text));
}

void CURSORAT(ScreenEngine& e, OperandNumber row, OperandNumber col) {
  // Both coordinates are needed; with either missing the cursor is hidden and its position is not
  // set.
  if (!given(row) || !given(col)) return e.set_cursor_shape(platform::CursorShape::Hidden);
  e.set_cursor(std::clamp(value_or(e, row, 1), 1, kRows), std::clamp(value_or(e, col, 1), 1, kCols));
  e.set_cursor_shape(platform::CursorShape::Normal);
}

void PUTTEXT(ScreenEngine& e, OperandNumber row, OperandNumber col, OperandNumber text, OperandNumber picture) {
  values::Machine& m = e.machine();
  // An omitted row or column falls back to the corner of the current area, so this must be read
  // before the area is replaced below.
  const int r = value_or(e, row, e.current_area().row);
  const int c = value_or(e, col, e.current_area().col);
  std::string shown = values::text_value(m, text);
  size_t width = shown.size();
  if (given(picture)) {
    const uint8_t* rec = values::declaration(m, picture);
    // The type byte is tested before the record is read as a picture constant.
    if (!rec || rec[0] != values::kPictureConst) e.damaged("PICTURE OPERAND IS NO PICTURE");
    const values::ConstantRecord constant(rec);
    width = constant.picture_width();
    shown = values::picture_format(m.locale, constant.picture(), shown);
  }
  // Pads or cuts to the final width, which is the picture's when there is one and the text's own
  // length otherwise.
  shown.resize(width, ' ');
  e.set_current_area(r, c, 1, static_cast<int>(width));
  write_plain(e, shown, r, c, static_cast<int>(width));
}

void CLEARAREA(ScreenEngine& e, OperandNumber row, OperandNumber col, OperandNumber rows, OperandNumber cols) {
  const Area a = take_rectangle(e, row, col, rows, cols);
  for (int r = a.row; r < a.row + a.height; ++r) blank_line(e, a, r);
}

void SCROLLAREA(ScreenEngine& e, OperandNumber row, OperandNumber col, OperandNumber rows, OperandNumber cols,
                OperandNumber count) {
  const Area a = take_rectangle(e, row, col, rows, cols);
  int n = value_or(e, count, 1);
  // Zero and counts beyond kRows in either direction scroll by one row.
  if (n == 0 || n < -kRows || n > kRows) n = 1;
  // With a count of at least the height no row would survive, so the area is simply blanked.
  if (std::abs(n) >= a.height) {
    for (int r = a.row; r < a.row + a.height; ++r) blank_line(e, a, r);
    return;
  }
  platform::Console& c = e.console();
  const int last = a.row + a.height - 1;
  if (n > 0) {
    // A positive count moves text up, working from the top so that each source row is read before
    // it is overwritten. For rows 5 to 8 and a count of 1, rows 5-7 take the text of 6-8 and row 8
    // is blanked.
    for (int r = a.row; r + n <= last; ++r) e.paint(c.read(r + n, a.col, a.width), r, a.col, a.width, 0, kPaintKeepAttr);
    for (int r = last - n + 1; r <= last; ++r) blank_line(e, a, r);
  } else {
    // A negative count moves text down and must work from the bottom for the same reason. With -1
    // on rows 5 to 8, rows 8-6 take 7-5 and row 5 is blanked.
    for (int r = last; r + n >= a.row; --r) e.paint(c.read(r + n, a.col, a.width), r, a.col, a.width, 0, kPaintKeepAttr);
    for (int r = a.row; r < a.row - n; ++r) blank_line(e, a, r);
  }
}

void BEEP(ScreenEngine& e) { e.beep(); }

}  // namespace kestrel::screen
