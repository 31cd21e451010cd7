// The `Entry` shown as text: the variable's value goes into a one-line
// edit buffer (editor_line.h), is edited in the field's select attribute,
// and on the way forwards is stored into the field's saved value, checked
// (required, left-justify) and assigned to the variable, which is then
// shown through the field's picture. Nothing is stored on the way back.
#include <algorithm>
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

  uint16_t pending = 0;
  for (;;) {
    draw(e, v, ed, v.select);
    place_cursor(e, v.place.row, v.place.col + ed.cursor_offset(),
                 e.pass_through() ? platform::CursorShape::Hidden : ed.cursor_shape());
    uint16_t key = pending ? pending : field_key(e);
    pending = 0;
    EditOutcome out = ed.key(key);
    modes.set_insert(ed.insert());
    if (ed.changed()) e.keys.changed = true;
    if (out == EditOutcome::Beep) e.beep();
    if (out == EditOutcome::Backward) {
      e.set_cursor_shape(platform::CursorShape::Hidden);
      draw(e, v, ed, v.normal);
      return f - 1;
    }
    if (out != EditOutcome::Forward) continue;

    std::string text = ed.text();
    values::OperandDesc saved = e.saved_value(s, slot, v.cell);
    values::OperandDesc edited = values::held_text(text);
    values::assign_desc(m, edited, saved);
    if (e.keys.exit_flag) break;
    if ((v.flags & kEditRequired) && all_blank(text)) {
      pending = blink_required(e, v.place, v.select);
      continue;
    }
    if (v.flags & kEditLeftJustify) {
      left_justify(text);
      values::OperandDesc justified = values::held_text(text);
      values::assign_desc(m, justified, saved);
    }
    if (has_variable) {
      values::OperandDesc value = values::held_text(text);
      values::assign_desc(m, value, var);
    }
    break;
  }
  e.set_cursor_shape(platform::CursorShape::Hidden);
  draw(e, v, ed, v.normal);
  if (!e.keys.exit_flag) show_variable(e, s, slot, v);
  return f + 1;
}

}  // namespace kestrel::screen
