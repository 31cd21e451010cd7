// The pictured `Entry` on the screen: the variable's value as a Float64
// edited by PicturedEntry (pictured_entry.h) in the field's select
// attribute, assigned back as a number when the field completes, and shown
// through the declared picture. A field left without a change keeps its
// value exactly (no round trip through the picture). A text variable
// edited through a pattern picture ("p(###) ###-####p") is left blank when
// the field holds no digit but zeros.
#include <cstdlib>
#include <optional>
#include <string>

#include "runtime/screen/editor_flags.h"
#include "runtime/screen/editor_support.h"
#include "runtime/screen/field_editors.h"
#include "runtime/screen/pictured_entry.h"
#include "runtime/values/assign.h"
#include "runtime/values/picture.h"
#include "runtime/values/picture_record.h"
#include "runtime/values/screen_layout.h"

namespace kestrel::screen {
namespace {

namespace layout = values::screen_layout;

// A number as the value machine writes it as text.
std::string number_text(values::Machine& m, double value) {
  values::OperandDesc d = values::held_float64(value);
  return values::desc_text(m, d);
}

void show_value(ScreenEngine& e, const FieldView& v, const uint8_t* picture, double value) {
  values::Machine& m = e.machine();
  std::string shown = values::picture_format(m.locale, picture, number_text(m, value));
  e.set_cursor_shape(platform::CursorShape::Hidden);
  e.paint(shown, v.place.row, v.place.col, v.place.width, v.normal, kPaintText | kPaintZeroBlank);
}

void store(values::Machine& m, values::OperandDesc& d, double value) {
  values::OperandDesc src = values::held_float64(value);
  values::assign_desc(m, src, d);
}

// The variable (or its saved value) takes the completed value; a pattern
// (a telephone number) that holds no digit but zeros is no number, and a
// text variable is left blank instead of holding the zeros the picture
// would write.
void store_variable(values::Machine& m, values::OperandDesc& var, const uint8_t* picture, double value) {
  if (value == 0 && values::is_text_kind(var.kind) && values::picture_class(picture) == values::kPatternPicture) {
    values::OperandDesc blank = values::held_text("");
    values::assign_desc(m, blank, var);
    return;
  }
  store(m, var, value);
}

// Reads and applies keys until the field completes with a value its
// picture can read back, or is left backwards. Under pass-through the
// buffer shows in the field's own attribute.
PictureOutcome run_keys(ScreenEngine& e, const FieldView& v, PicturedEntry& ed, FieldModes& modes, uint16_t first) {
  uint16_t pending = first;
  for (;;) {
    bool passing = e.pass_through();
    e.paint(ed.buffer(), v.place.row, v.place.col, v.place.width, passing ? v.normal : v.select, kPaintText);
    place_cursor(e, v.place.row, v.place.col + ed.cursor(), passing ? platform::CursorShape::Hidden : ed.cursor_shape());
    uint16_t key = pending ? pending : e.field_key();
    pending = 0;
    PictureOutcome out = ed.key(key);
    modes.set_insert(ed.shift_in());
    if (ed.changed()) e.set_changed(true);
    if (out == PictureOutcome::Complete && !ed.valid()) out = PictureOutcome::Beep;
    if (out == PictureOutcome::Beep) e.beep();
    if (out == PictureOutcome::Complete || out == PictureOutcome::Backward) return out;
  }
}

// The completed value into the saved value and the variable. A required
// field left at zero blinks (unless an exit key ended it); the key that
// ends the blink is returned to be edited.
std::optional<uint16_t> store_forwards(ScreenEngine& e, ScreenState& s, FieldSlot& slot, const FieldView& v,
                                       const uint8_t* picture, double value) {
  values::Machine& m = e.machine();
  values::OperandDesc saved = e.saved_value(s, slot, v.cell);
  store_variable(m, saved, picture, value);
  values::OperandDesc var;
  if (e.field_variable(s, slot, var)) store_variable(m, var, picture, value);
  if (!e.read_exit_key() && (v.flags & kEditRequired) && value == 0) return blink_required(e, v.place, v.select);
  return std::nullopt;
}

}  // namespace

int edit_pictured_entry(ScreenEngine& e, ScreenState& s, FieldSlot& slot, int f) {
  values::Machine& m = e.machine();
  FieldView v = view_field(e, s, slot);
  const uint8_t* picture = e.picture_of(s, slot.record, layout::kPictureOperand);
  if (!picture) {
    slot.visited = false;
    return f + 1;
  }
  if (!values::picture_has_template(picture)) e.damaged("ENTRY PICTURE WITHOUT A TEMPLATE");
  values::OperandDesc var;
  bool has_variable = e.field_variable(s, slot, var);
  double stored = has_variable ? values::desc_float64(m, var) : 0.0;

  FieldModes modes(e, v.flags);
  e.set_current_area(v.place.row, v.place.col, 1, v.place.width);
  PicturedEntry ed(m.locale);
  ed.start(picture, number_text(m, stored), modes.insert(), (v.flags & kEditAutoAdvance) != 0);

  PictureOutcome out = PictureOutcome::Stay;
  double value = stored;
  std::optional<uint16_t> again;
  do {
    out = run_keys(e, v, ed, modes, again.value_or(0));
    if (out == PictureOutcome::Backward) break;
    value = ed.changed() ? std::strtod(ed.value_text().c_str(), nullptr) : stored;
    again = store_forwards(e, s, slot, v, picture, value);
  } while (again);
  show_value(e, v, picture, out == PictureOutcome::Backward ? stored : value);
  return out == PictureOutcome::Backward ? f - 1 : f + 1;
}

}  // namespace kestrel::screen
