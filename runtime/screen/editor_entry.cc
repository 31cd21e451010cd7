// The `Entry` shown as text: the variable's value goes into a one-line
// edit buffer (editor_line.h), is edited in the field's select attribute,
// and on the way forwards is stored into the field's saved value, checked
// (required, left-justify) and assigned to the variable, which is then
// shown through the field's picture. Nothing is stored on the way back.
#include <algorithm>
#include <optional>
#include <string>

#include "runtime/screen/editor_flags.h"
#include "runtime/screen/editor_line.h"
#include "runtime/screen/editor_support.h"
#include "runtime/screen/field_editors.h"
#include "runtime/screen/key_codes.h"
#include "runtime/values/assign.h"
#include "runtime/values/picture.h"
#include "runtime/values/screen_layout.h"

namespace kestrel::screen {
namespace {

namespace layout = values::screen_layout;

bool all_blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// The text to edit: a text variable over its whole length, a number as its
// text padded with blanks to the field's width.
std::string load_text(values::Machine& m, bool has_variable, values::OperandDesc& var, int width, bool numeric) {
  if (!has_variable) return std::string(static_cast<size_t>(width), ' ');
  std::string text = values::desc_text(m, var);
  text.erase(text.find_last_not_of(' ') + 1);
  size_t length = numeric ? std::max<size_t>(text.size(), static_cast<size_t>(width)) : var.length;
  text.resize(std::max<size_t>(length, 1), ' ');
  return text;
}

void draw(ScreenEngine& e, const FieldView& v, const LineEditor& ed, uint8_t attr) {
  e.paint(ed.visible(), v.place.row, v.place.col, v.place.width, attr, kPaintText);
}

// Leading blanks removed, blanks added at the end.
void left_justify(std::string& text) {
  size_t lead = std::min(text.find_first_not_of(' '), text.size());
  std::rotate(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(lead), text.end());
}

// The variable shown through the field's picture in the attribute the field
// had on entry.
void show_variable(ScreenEngine& e, ScreenState& s, FieldSlot& slot, const FieldView& v) {
  values::Machine& m = e.machine();
  values::OperandDesc var;
  if (!e.field_variable(s, slot, var)) return;
  std::string shown = values::desc_text(m, var);
  if (const uint8_t* picture = e.picture_of(s, slot.record, layout::kPictureOperand))
    shown = values::picture_format(m.locale, picture, shown);
  e.paint(shown, v.place.row, v.place.col, v.place.width, v.normal, kPaintText | kPaintZeroBlank);
}

void assign_text(values::Machine& m, const std::string& text, values::OperandDesc& to) {
  values::OperandDesc from = values::held_text(text);
  values::assign_desc(m, from, to);
}

// The way forwards: the text into the saved value and, unless an exit key
// ended the field, checked and assigned to the variable. A required field
// left blank blinks instead; the key that ends the blink is returned to be
// edited.
std::optional<uint16_t> store_forwards(ScreenEngine& e, ScreenState& s, FieldSlot& slot, const FieldView& v,
                                       std::string text) {
  values::Machine& m = e.machine();
  values::OperandDesc saved = e.saved_value(s, slot, v.cell);
  assign_text(m, text, saved);
  if (e.read_exit_key()) return std::nullopt;
  if ((v.flags & kEditRequired) && all_blank(text)) return blink_required(e, v.place, v.select);
  if (v.flags & kEditLeftJustify) {
    left_justify(text);
    assign_text(m, text, saved);
  }
  values::OperandDesc var;
  if (e.field_variable(s, slot, var)) assign_text(m, text, var);
  return std::nullopt;
}

}  // namespace

int edit_text_entry(ScreenEngine& e, ScreenState& s, FieldSlot& slot, int f) {
  values::Machine& m = e.machine();
  FieldView v = view_field(e, s, slot);
  values::OperandDesc var;
  bool has_variable = e.field_variable(s, slot, var);
  bool numeric = has_variable && values::is_numeric_kind(var.kind);
  LineOptions options{.width = std::max(v.place.width, 1),
                      .upper = (v.flags & kEditUpper) != 0,
                      .numeric = numeric,
                      .auto_advance = (v.flags & kEditAutoAdvance) != 0};

  FieldModes modes(e, v.flags);
  e.set_current_area(v.place.row, v.place.col, 1, v.place.width);
  LineEditor ed(m.locale);
  ed.start(load_text(m, has_variable, var, v.place.width, numeric), options, modes.insert());

  auto show = [&] {
    draw(e, v, ed, v.select);
    place_cursor(e, v.place.row, v.place.col + ed.cursor_offset(),
                 e.pass_through() ? platform::CursorShape::Hidden : ed.cursor_shape());
  };
  EditOutcome out = EditOutcome::Stay;
  std::optional<uint16_t> again;
  do {
    out = run_edit_keys(e, ed, modes, again.value_or(0), show);
    again = out == EditOutcome::Forward ? store_forwards(e, s, slot, v, ed.text()) : std::nullopt;
  } while (again);
  e.set_cursor_shape(platform::CursorShape::Hidden);
  draw(e, v, ed, v.normal);
  if (out == EditOutcome::Backward) return f - 1;
  if (!e.read_exit_key()) show_variable(e, s, slot, v);
  return f + 1;
}

}  // namespace kestrel::screen
