// AREAROW, AREACOL, AREAROWS and AREACOLS: the current area, or the place
// and size of an item, of the screen, or of a field by its number.
#include "runtime/screen/screen_internal.h"
#include "runtime/screen/screen_statements.h"
#include "runtime/values/assign.h"
#include "runtime/values/declarations.h"
#include "runtime/values/resolve.h"
#include "runtime/values/screen_layout.h"

namespace kestrel::screen {

using namespace values::screen_layout;
using values::ScreenItemType;

namespace {

// Selects which of the four numbers is returned, so the four functions share one search for the
// area.
enum class Measure { Row, Col, Rows, Cols };

// Entry, menu and other field types are left out: their operands are not measured as items but
// read as a value that gives a field number.
bool is_shown_item(const uint8_t* rec) {
  switch (values::item_type(rec)) {
    case ScreenItemType::Display:
    case ScreenItemType::Item:
    case ScreenItemType::Constant:
    case ScreenItemType::VarItem: return true;
    default: return false;
  }
}

int32_t of_area(const Area& a, Measure what) {
  switch (what) {
    case Measure::Row: return a.row;
    case Measure::Col: return a.col;
    case Measure::Rows: return a.height;
    case Measure::Cols: return a.width;
  }
  return 0;
}

// Items flagged as having text are measured by the text as it is now; other items and constants
// use the length in their record. Displays and variables take their width from the first byte of
// the picture, or 0 without one.
int32_t item_length(ScreenEngine& e, ScreenState& s, const uint8_t* rec) {
  const bool text = (values::item_flags(rec) & kItemHasText) != 0;
  switch (values::item_type(rec)) {
    case ScreenItemType::Item:
      return text ? static_cast<int32_t>(e.item_text(s, rec).size()) : values::ItemRecord(rec).item_text_length();
    case ScreenItemType::Constant:
      return text ? static_cast<int32_t>(e.item_text(s, rec).size()) : values::ItemRecord(rec).constant_length();
    case ScreenItemType::Display: {
      const uint8_t* picture = e.picture_of(s, rec, kDisplayPicture);
      return picture ? picture[0] : 0;
    }
    default: {
      const uint8_t* picture = e.picture_of(s, rec, kPictureOperand);
      return picture ? picture[0] : 0;
    }
  }
}

int32_t of_item(ScreenEngine& e, ScreenState& s, const uint8_t* rec, Measure what) {
  // Inside a repeat group the place is that of the current cell, so the row and column follow the
  // group's index.
  const FieldPlace p = e.place_of(s, rec, e.current_cell(s, rec));
  switch (what) {
    case Measure::Row: return p.row;
    case Measure::Col: return p.col;
    case Measure::Rows: return 1;
    case Measure::Cols: return item_length(e, s, rec);
  }
  return 0;
}

int32_t of_screen(const ScreenState& s, Measure what) {
  const values::ScreenRecord screen(s.record);
  switch (what) {
    case Measure::Row: return s.top_row;
    case Measure::Col: return s.left_col;
    // A zero in the record stands for the full size, 25 rows or 80 columns; a screen with 0 rows
    // and 40 columns measures 25 by 40.
    case Measure::Rows: return screen.rows() == 0 ? 25 : screen.rows();
    case Measure::Cols: return screen.columns() == 0 ? 80 : screen.columns();
  }
  return 0;
}

// An entry or menu without a picture has 0 rows. Point and text box fields take their height from
// their own record, and the remaining types are one row high.
int32_t field_rows(ScreenEngine& e, ScreenState& s, const FieldSlot& f) {
  switch (values::item_type(f.record)) {
    case ScreenItemType::Entry:
    case ScreenItemType::Menu: return e.picture_of(s, f.record, kPictureOperand) ? 1 : 0;
    case ScreenItemType::Point: return f.record[kBarHeight];
    case ScreenItemType::TextBox: return f.record[kBoxRows];
    default: return 1;
  }
}

int32_t of_field(ScreenEngine& e, ScreenState& s, int n, Measure what) {
  // The number follows the same rules as in GOTOFIELD: 0 is the last field, and 99 on a screen of
  // 6 fields measures field 6. If the screen has no such slot, the current area answers instead.
  FieldSlot* f = s.field(resolve_field_number(s, n));
  if (!f) return of_area(e.current_area(), what);
  const FieldPlace p = e.field_place(s, *f);
  switch (what) {
    case Measure::Row: return p.row;
    case Measure::Col: return p.col;
    case Measure::Rows: return field_rows(e, s, *f);
    case Measure::Cols: return p.width;
  }
  return 0;
}

int32_t measure(ScreenEngine& e, OperandNumber what, Measure m) {
  ScreenState* s = e.top();
  // This test must come first, because the code below uses `s` and takes the operand as given.
  if (what == kNoOperand || what == values::kNoOperandAlt || !s) return of_area(e.current_area(), m);
  values::Machine& machine = e.machine();
  // The operand is tried as a declaration first: the screen itself, then one of its shown items.
  // Numbers from kNoOperandAlt up to -1 skip this step and are read as values.
  if (what >= 0 || what < values::kNoOperandAlt) {
    const uint8_t* rec = values::declaration(machine, what);
    if (rec && rec == s->record) return of_screen(*s, m);
    // The address range checks that the item belongs to the top screen, which relies on the item
    // list being in address order. The empty test has to precede front() and back(), which are
    // undefined on an empty list.
    if (rec && values::is_screen_item_type(rec[0]) && is_shown_item(rec) && !s->items.empty() && rec >= s->items.front() &&
        rec <= s->items.back())
      return of_item(e, *s, rec, m);
  }
  // Whatever did not match, such as an ordinary variable or an item of another screen, is
  // evaluated and its value used as a field number.
  return of_field(e, *s, values::int32_value(machine, what), m);
}

}  // namespace

// With no operand, or with no screen open, these four report the current area, which ACCEPT sets
// to each field as it enters it.
int32_t AREAROW(ScreenEngine& e, OperandNumber what) { return measure(e, what, Measure::Row); }
int32_t AREACOL(ScreenEngine& e, OperandNumber what) { return measure(e, what, Measure::Col); }
int32_t AREAROWS(ScreenEngine& e, OperandNumber what) { return measure(e, what, Measure::Rows); }
int32_t AREACOLS(ScreenEngine& e, OperandNumber what) { return measure(e, what, Measure::Cols); }

}  // namespace kestrel::screen
