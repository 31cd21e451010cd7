// SHOWFIELDS, TAKEFIELDS and CLEARFIELDS: moving values between the fields'
// variables, their saved values and the screen, over a range of fields.
#include <algorithm>

#include "runtime/screen/field_editors.h"
#include "runtime/screen/screen_internal.h"
#include "runtime/screen/screen_statements.h"
#include "runtime/values/assign.h"
#include "runtime/values/picture_record.h"
#include "runtime/values/screen_layout.h"

namespace kestrel::screen {

using namespace values::screen_layout;
using values::OperandDesc;
using values::OperandKind;
using values::ScreenItemType;

namespace {

// Stands for "no upper limit"; for_each_field cuts it down to the number of fields the screen has.
constexpr int kAllFields = 30000;

// Both ends are inclusive and count from 1. A last below first is an empty range, and the loop in
// for_each_field then visits nothing.
struct Range {
  int first = 1, last = 0;
};

// Turns an operand into a field number: a positive value is the number itself, zero stands for
// last_field, and a negative value is taken relative to last_field after kRelativeBase is added.
int field_value(ScreenEngine& e, const ScreenState& s, OperandNumber op) {
  const int v = values::int32_value(e.machine(), op);
  if (v == 0) return s.last_field;
  return v < 0 ? v + kRelativeBase + s.last_field : v;
}

// The operands may come in either order. On a screen of 4 fields, 5 and 2 give 2 to 4. A first
// operand alone selects that one field, and a last operand alone runs from field 1. Field 9 alone
// gives 9 to 4, which is empty.
Range range_of(ScreenEngine& e, const ScreenState& s, OperandNumber first, OperandNumber last) {
  if (!given(first) && !given(last)) return {1, kAllFields};
  const int a = given(first) ? field_value(e, s, first) : 1;
  const int b = given(last) ? field_value(e, s, last) : a;
  return {std::max(1, std::min(a, b)), std::min(std::max(a, b), static_cast<int>(s.fields.size()))};
}

template <typename Visit>
void for_each_field(ScreenEngine& e, OperandNumber first, OperandNumber last, Visit visit) {
  ScreenState* s = e.top();
  if (!s) return;
  // Entered before the operands are evaluated, and in force until the last visit returns.
  ContextScope scope(e.machine(), s->context.module);
  const Range r = range_of(e, *s, first, last);
  // Needed for the kAllFields case, which range_of returns without looking at the field count.
  const int end = std::min(r.last, static_cast<int>(s->fields.size()));
  for (int n = r.first; n <= end; ++n) {
    FieldSlot& f = s->fields[static_cast<size_t>(n - 1)];
    if (values::item_type(f.record) != ScreenItemType::Pause) visit(*s, f);
  }
}

bool has_variable_kind(ScreenItemType t) {
  return t == ScreenItemType::Entry || t == ScreenItemType::Menu || t == ScreenItemType::TextBox;
}

}  // namespace

// Describes the field's place on the screen as an operand, so that assign_desc can write to it
// like a variable. False means there is nothing to write to: a missing picture, no width, or a row
// below 1. By then `out` may be partly filled, so callers must test the result first.
bool field_on_screen(ScreenEngine& e, ScreenState& s, const FieldSlot& f, OperandDesc& out) {
  const FieldPlace p = e.field_place(s, f);
  out = OperandDesc{};
  out.kind = OperandKind::ScreenText;
  out.decl = f.record;
  out.module = s.context.module;
  out.row = static_cast<uint8_t>(p.row);
  out.col = static_cast<uint8_t>(p.col);
  out.attr = f.record[kWorkingAttr];
  // A text box covers all its rows, so 20 columns by 3 rows give a length of 60; other items count
  // one row.
  out.length = static_cast<uint16_t>(p.width * (values::item_type(f.record) == ScreenItemType::TextBox ? p.height : 1));
  const ScreenItemType type = values::item_type(f.record);
  if (type == ScreenItemType::Entry || type == ScreenItemType::Menu) {
    const uint8_t* picture = e.picture_of(s, f.record, kPictureOperand);
    if (!picture) return false;
    if (values::picture_class(picture) != values::kStringPicture) {
      out.kind = OperandKind::ScreenPictured;
      out.picture = picture;
    }
  }
  return p.width > 0 && p.row >= 1;
}

// Copies each variable to the screen and then to the saved value. The saved value is updated even
// when the field has no place on the screen. Menus are left entirely to show_menu.
void SHOWFIELDS(ScreenEngine& e, OperandNumber first, OperandNumber last) {
  for_each_field(e, first, last, [&e](ScreenState& s, FieldSlot& f) {
    const ScreenItemType type = values::item_type(f.record);
    if (type == ScreenItemType::Menu) return show_menu(e, s, f);
    OperandDesc v, shown;
    if (!has_variable_kind(type) || !e.field_variable(s, f, v)) return;
    if (field_on_screen(e, s, f, shown)) {
      // The variable's descriptor is used again below for the saved value, so the screen
      // assignment gets its own copy.
      OperandDesc src = v;
      values::assign_desc(e.machine(), src, shown);
    }
    OperandDesc saved = e.saved_value(s, f, e.current_cell(s, f.record));
    values::assign_desc(e.machine(), v, saved);
  });
}

// The opposite direction to SHOWFIELDS: the saved value goes back into the variable. A field with
// nothing saved yet keeps its variable as it is.
void TAKEFIELDS(ScreenEngine& e, OperandNumber first, OperandNumber last) {
  for_each_field(e, first, last, [&e](ScreenState& s, FieldSlot& f) {
    OperandDesc v;
    if (values::item_type(f.record) == ScreenItemType::Point || !e.field_variable(s, f, v) || f.saved.empty()) return;
    OperandDesc saved = e.saved_value(s, f, e.current_cell(s, f.record));
    values::assign_desc(e.machine(), saved, v);
  });
}

// Blanks up to three places per field, in order: screen, variable, saved value. The screen step
// comes before the variable test, so an item without a variable is still blanked there.
void CLEARFIELDS(ScreenEngine& e, OperandNumber first, OperandNumber last) {
  for_each_field(e, first, last, [&e](ScreenState& s, FieldSlot& f) {
    values::Machine& m = e.machine();
    OperandDesc shown, v;
    if (field_on_screen(e, s, f, shown)) {
      OperandDesc blank = values::held_text("");
      values::assign_desc(m, blank, shown);
    }
    if (values::item_type(f.record) == ScreenItemType::Point || !e.field_variable(s, f, v)) return;
    OperandDesc blank = values::held_text("");
    values::assign_desc(m, blank, v);
    if (f.saved.empty()) return;
    OperandDesc saved = e.saved_value(s, f, e.current_cell(s, f.record));
    OperandDesc again = values::held_text("");
    values::assign_desc(m, again, saved);
  });
}

}  // namespace kestrel::screen
