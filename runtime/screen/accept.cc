// ACCEPT, the field loop: jump bookkeeping, the repeat advance, the editor
// of each field, and the walk forwards and backwards; with GOTOFIELD and
// the functions that report where the loop ended.
#include <algorithm>
#include <cstdlib>

#include "runtime/screen/field_editors.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen_internal.h"
#include "runtime/screen/screen_statements.h"
#include "runtime/values/assign.h"
#include "runtime/values/errors.h"
#include "runtime/values/keyboard_wait.h"
#include "runtime/values/picture_record.h"
#include "runtime/values/resolve.h"
#include "runtime/values/screen_layout.h"

namespace kestrel::screen {

using namespace values::screen_layout;
using values::ScreenItemType;

namespace {

// The index variable of a repeat group, read and written in the screen's module.
int32_t group_index(ScreenEngine& e, ScreenState& s, const uint8_t* rep) {
  // A group without an index variable counts as standing at cell 1, so going backwards never steps
  // through its cells.
  const OperandNumber op = values::item_operand(rep, kIndexOperand);
  if (op == kNoOperand) return 1;
  // The operand number belongs to the screen's module, so that module must be the current one
  // while it is read.
  ContextScope scope(e.machine(), s.context.module);
  return values::int32_value(e.machine(), op);
}

void set_group_index(ScreenEngine& e, ScreenState& s, const uint8_t* rep, int32_t value) {
  const OperandNumber op = values::item_operand(rep, kIndexOperand);
  if (op == kNoOperand) return;
  ContextScope scope(e.machine(), s.context.module);
  // Written by assignment from a held integer, so the index variable need not be an integer
  // itself.
  values::OperandDesc src = values::held_int32(value);
  values::OperandDesc dst = values::resolve(e.machine(), op, values::Access::Write);
  values::assign_desc(e.machine(), src, dst);
}

// A zero count is taken as 1. Three rows per column and two column groups make 6 cells.
int group_cells(const uint8_t* rep) { return std::max<int>(1, rep[kRowsPerColumn]) * std::max<int>(1, rep[kColumnGroups]); }

OperandNumber back_operand(const uint8_t* item) {
  switch (values::item_type(item)) {
    case ScreenItemType::Entry:
    case ScreenItemType::Menu:
    case ScreenItemType::Point:
    case ScreenItemType::TextBox: return values::item_operand(item, kBackOperand);
    default: return kNoOperand;
  }
}

// Step 2: the fields a GOTOFIELD jumped over are not visited.
void forget_jumped(ScreenState& s) {
  // Only the fields strictly between the two are cleared: from field 2 to field 6, these are 3, 4
  // and 5. Walking backwards later passes over them.
  const int k = s.current_field(), p = s.last_field;
  if (std::abs(k - p) <= 1) return;
  for (int n = std::min(k, p) + 1; n < std::max(k, p); ++n)
    if (FieldSlot* f = s.field(n)) f->visited = false;
}

// Step 5: the field is entered.
void enter_field(ScreenEngine& e, ScreenState& s, FieldSlot& f, int k) {
  // Marking the field visited lets a later backward walk stop here. The completed number is set on
  // entry, before editing, so LASTFIELD already gives this field while its editor runs.
  f.visited = true;
  e.set_field_help(values::item_operand(f.record, kItemHelp));
  const FieldPlace p = e.field_place(s, f);
  e.set_current_area(p.row, p.col, 1, p.width);
  s.completed_field = k;
}

// Step 7: where a forward move goes.
void move_forwards(ScreenEngine& e, ScreenState& s, size_t pos, int k) {
  const FieldSlot& f = s.fields[pos];
  const uint8_t* rep = e.repeat_of(s, f.record);
  // After the group's last field the loop returns to its first while cells remain: with 6 cells,
  // index 5 goes round again and index 6 moves on. Point fields are excluded and move on to the
  // next slot.
  if (rep && values::get_u16(rep + kLastField) == k && values::item_type(f.record) != ScreenItemType::Point &&
      group_index(e, s, rep) < group_cells(rep)) {
    s.current_slot = static_cast<size_t>(std::max(1, static_cast<int>(values::get_u16(rep + kFirstField)))) - 1;
    // The index is not raised yet. The program still sees the finished cell's index after ACCEPT
    // returns, and the next ACCEPT advances it.
    s.repeat_advance = true;
  } else {
    s.current_slot = pos + 1;
    // The slot may now be one past the last field; ACCEPT brings it back into range. Passing
    // through ends here, so it cannot run on beyond the end of the screen.
    if (s.current_slot >= s.fields.size()) s.pass_through = false;
  }
}

// Step 8 without a back operand: slot by slot, passing slots not visited.
size_t walk_backwards(ScreenEngine& e, ScreenState& s, size_t at) {
  for (int step = 0;; ++step) {
    const uint8_t* rep = e.repeat_of(s, s.fields[at].record);
    const int32_t index = rep ? group_index(e, s, rep) : 0;
    // On the first field of a group with index above 1, the walk goes to the last field of the
    // previous cell: index 3 becomes 2. At index 1 it leaves the group through the slot before it.
    // `at` counts from 0, the record's field numbers from 1.
    if (rep && values::get_u16(rep + kFirstField) == at + 1 && index > 1) {
      set_group_index(e, s, rep, index - 1);
      at = static_cast<size_t>(std::max(1, static_cast<int>(values::get_u16(rep + kLastField)))) - 1;
    } else if (at == 0) {
      // Beeps only if the walk began on the first field. Slot 0 ends the walk even if it was not
      // visited, which guarantees a result.
      if (step == 0) e.beep();
      return 0;
    } else {
      --at;
    }
    if (at >= s.fields.size()) at = s.fields.size() - 1;
    if (s.fields[at].visited) return at;
  }
}

// Acts only when the previous forward move asked for it, and clears the request so the index rises
// once. An index of 0 or below starts at 1.
void advance_repeat(ScreenEngine& e, ScreenState& s, const FieldSlot& f) {
  const uint8_t* rep = e.repeat_of(s, f.record);
  if (!rep || !s.repeat_advance) return;
  s.repeat_advance = false;
  const int32_t index = group_index(e, s, rep);
  set_group_index(e, s, rep, index <= 0 ? 1 : index + 1);
}

// The Pause field: its prompt shown over the cells, one key.
int edit_pause(ScreenEngine& e, ScreenState& s, FieldSlot& f, int n) {
  const std::string prompt = e.operand_text(s, values::item_operand(f.record, kVariableOperand));
  const FieldPlace p = e.place_of(s, f.record, e.current_cell(s, f.record));
  const int width = static_cast<int>(prompt.size());
  e.set_current_area(p.row, p.col, 1, width);
  // The default stands when the prompt is empty or fields are being passed through, so the field
  // then counts as answered with Enter and the loop moves forwards.
  uint16_t key = kKeyEnter;
  if (!e.pass_through() && !prompt.empty()) {
    // The cells are saved before painting and restored after the key, so the prompt leaves no
    // trace.
    const SavedRect under = e.save_rect(p.row, p.col, 1, width);
    e.paint(prompt, p.row, p.col, width, f.record[kWorkingAttr], kPaintTextTransparent);
    key = e.read_field_key();
    e.restore_rect(under);
  }
  const bool back = key == kKeyEsc || key == kKeyUp;
  e.set_changed(!back);
  return back ? n - 1 : n + 1;
}

}  // namespace

// The result is the number of the field to go to: below `n` means backwards, anything else
// forwards. Types without an editor give n + 1 and are passed over.
int edit_field(ScreenEngine& e, ScreenState& s, FieldSlot& f, int n) {
  switch (values::item_type(f.record)) {
    case ScreenItemType::Point: return edit_point(e, s, f, n);
    case ScreenItemType::Menu: return edit_menu(e, s, f, n);
    case ScreenItemType::Pause: return edit_pause(e, s, f, n);
    case ScreenItemType::TextBox: return edit_text_box(e, s, f, n);
    case ScreenItemType::Entry: {
      const uint8_t* picture = e.picture_of(s, f.record, kPictureOperand);
      if (!picture) {
        // An entry without a picture cannot be edited. The mark set on entry is taken back, so a
        // backward walk does not stop here.
        f.visited = false;
        return n + 1;
      }
      if (values::picture_class(picture) == values::kStringPicture) return edit_text_entry(e, s, f, n);
      return edit_pictured_entry(e, s, f, n);
    }
    default: return n + 1;
  }
}

// Zero means the last field, and a negative value is relative to it: with last_field 3,
// -kRelativeBase + 2 gives 5. The result is held between 1 and the number of fields, and is 1 for
// a screen without fields.
int resolve_field_number(const ScreenState& s, int value) {
  int n = value;
  if (value == 0) n = s.last_field;
  if (value < 0) n = value + kRelativeBase + s.last_field;
  return std::clamp(n, 1, std::max(1, static_cast<int>(s.fields.size())));
}

// A forward move ends the call and returns the number of the field just edited; a backward move
// stays in the loop and edits the earlier field in the same call. Zero means nothing was edited,
// either because the call was refused in idle or because the screen has no fields.
int32_t ACCEPT(ScreenEngine& e) {
  values::Machine& m = e.machine();
  if (values::refuse_in_idle(m)) return 0;
  ScreenState* s = e.top();
  if (!s) values::raise(m, "", values::kNoOpenScreen);
  ContextScope scope(m, s->context.module);
  e.set_changed(false);
  if (s->fields.empty()) return 0;
  forget_jumped(*s);
  for (;;) {
    const size_t pos = std::min(s->current_slot, s->fields.size() - 1);
    const int k = static_cast<int>(pos) + 1;
    FieldSlot& f = s->fields[pos];
    // The index must move before the field is entered and edited, so that both work on the new
    // cell.
    advance_repeat(e, *s, f);
    enter_field(e, *s, f, k);
    const int next = edit_field(e, *s, f, k);
    // Set before the back operand is resolved, so 0 there means this same field and relative
    // values count from it.
    s->last_field = k;
    // An editor that returns its own number also counts as a forward move.
    if (next >= k) {
      move_forwards(e, *s, pos, k);
      return k;
    }
    const OperandNumber back = back_operand(f.record);
    // A back operand names its target directly, whether or not that field was visited; only the
    // walk checks the visited marks.
    const size_t to = back != kNoOperand
                          ? static_cast<size_t>(resolve_field_number(*s, values::int32_value(m, back)) - 1)
                          : walk_backwards(e, *s, pos);
    s->current_slot = to;
  }
}

// Only the next slot is chosen here; the field is edited by the next ACCEPT. Without an open
// screen nothing happens.
void GOTOFIELD(ScreenEngine& e, OperandNumber field) {
  ScreenState* s = e.top();
  if (!s) return;
  if (!given(field)) {
    // With the operand omitted, the fields are passed through from the current slot on. The last
    // key is dropped first, so it cannot be taken for an answer.
    s->pass_through = true;
    e.forget_last_key();
    return;
  }
  ContextScope scope(e.machine(), s->context.module);
  const int n = resolve_field_number(*s, values::int32_value(e.machine(), field));
  s->current_slot = static_cast<size_t>(n - 1);
  // Going back to the field last entered stops the passing through, so that field waits for input
  // again.
  if (n == s->completed_field) s->pass_through = false;
}

int32_t LASTFIELD(ScreenEngine& e) { return e.top() ? e.top()->completed_field : 0; }
int32_t PICKED(ScreenEngine& e) { return e.keys().picked; }
int32_t LASTKEY(ScreenEngine& e) { return e.last_key(); }

void EXITKEY(ScreenEngine& e, OperandNumber low, OperandNumber high) {
  values::Machine& m = e.machine();
  // Omitting both operands clears the whole set. One alone, either of them, adds a single key; two
  // add a range, in either order: 65 and 60 give 60 to 65.
  if (!given(low) && !given(high)) return e.clear_exit_keys();
  const auto a = static_cast<uint16_t>(values::int32_value(m, given(low) ? low : high));
  const auto b = given(low) && given(high) ? static_cast<uint16_t>(values::int32_value(m, high)) : a;
  e.add_exit_keys(std::min(a, b), std::max(a, b));
}

int32_t ASK(ScreenEngine& e) {
  if (values::refuse_in_idle(e.machine())) return 0;
  return e.read_field_key();
}

bool KEYWAITING(ScreenEngine& e) { return e.machine().platform.keyboard.key_waiting(); }

}  // namespace kestrel::screen
