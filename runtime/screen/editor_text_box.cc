// The `TextBox` field on the screen: the variable's whole text edited by
// the multi-line buffer (editor_text.h) in the field's rows and columns,
// stored into the saved value on the way forwards and, once checked, into
// the variable. A box that does not fit the console is left forwards
// unchanged.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "runtime/screen/editor_flags.h"
#include "runtime/screen/editor_support.h"
#include "runtime/screen/editor_text.h"
#include "runtime/screen/field_editors.h"
#include "runtime/values/assign.h"
#include "runtime/values/screen_layout.h"

namespace kestrel::screen {
namespace {

namespace layout = values::screen_layout;
using values::OperandKind;

// A text variable's storage read and written whole (texts of any length);
// other kinds through the assignment table.
std::string read_text(values::Machine& m, values::OperandDesc& d) {
  if (d.kind == OperandKind::TextRef && d.storage) return std::string(reinterpret_cast<const char*>(d.storage), d.length);
  return values::desc_text(m, d);
}

void write_text(values::Machine& m, values::OperandDesc& d, const std::string& text) {
  if (d.kind == OperandKind::TextRef && d.storage) {
    std::memset(d.storage, ' ', d.length);
    std::memcpy(d.storage, text.data(), std::min<size_t>(d.length, text.size()));
    return;
  }
  values::OperandDesc src = values::held_text(text);
  values::assign_desc(m, src, d);
}

void draw(ScreenEngine& e, const FieldPlace& p, const TextEditor& ed, uint8_t attr) {
  for (int r = 0; r < ed.visible_rows(); ++r) e.paint(ed.view_line(r), p.row + r, p.col, p.width, attr, kPaintText);
}

bool all_blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// The way forwards: the whole text into the saved value and, unless an exit
// key ended the field, checked and given to the variable. A required field
// left blank blinks instead; the key that ends the blink is returned to be
// edited.
std::optional<uint16_t> store_forwards(ScreenEngine& e, ScreenState& s, FieldSlot& slot, const FieldView& v,
                                       const std::string& text) {
  values::Machine& m = e.machine();
  values::OperandDesc saved = e.saved_value(s, slot, v.cell);
  write_text(m, saved, text);
  if (e.read_exit_key()) return std::nullopt;
  if ((v.flags & kEditRequired) && all_blank(text)) return blink_required(e, v.place, v.select);
  values::OperandDesc var;
  if (e.field_variable(s, slot, var)) write_text(m, var, text);
  return std::nullopt;
}

}  // namespace

int edit_text_box(ScreenEngine& e, ScreenState& s, FieldSlot& slot, int f) {
  values::Machine& m = e.machine();
  FieldView v = view_field(e, s, slot);
  if (v.place.row < 1 || v.place.col < 1 || v.place.row + v.place.height - 1 > platform::kRows ||
      v.place.col + v.place.width - 1 > platform::kCols || v.place.height < 1 || v.place.width < 1)
    return f + 1;
  values::OperandDesc var;
  bool has_variable = e.field_variable(s, slot, var);
  TextOptions options{.rows = v.place.height,
                      .cols = v.place.width,
                      .upper = (v.flags & kEditUpper) != 0,
                      .word_wrap = (v.flags & kEditWordWrap) != 0,
                      .auto_advance = (v.flags & kEditAutoAdvance) != 0};

  FieldModes modes(e, v.flags);
  e.set_current_area(v.place.row, v.place.col, v.place.height, v.place.width);
  TextEditor ed(m.locale);
  ed.start(has_variable ? read_text(m, var) : std::string(static_cast<size_t>(v.place.width), ' '), options,
           modes.insert());

  auto show = [&] {
    draw(e, v.place, ed, v.select);
    place_cursor(e, v.place.row + ed.cursor_row(), v.place.col + ed.cursor_col(),
                 e.pass_through() ? platform::CursorShape::Hidden : ed.cursor_shape());
  };
  EditOutcome out = EditOutcome::Stay;
  std::optional<uint16_t> again;
  do {
    out = run_edit_keys(e, ed, modes, again.value_or(0), show);
    again = out == EditOutcome::Forward ? store_forwards(e, s, slot, v, ed.text()) : std::nullopt;
  } while (again);
  e.set_cursor_shape(platform::CursorShape::Hidden);
  ed.reset_view();
  draw(e, v.place, ed, v.normal);
  return out == EditOutcome::Backward ? f - 1 : f + 1;
}

}  // namespace kestrel::screen
