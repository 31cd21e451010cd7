#include "runtime/screen/editor_support.h"

#include <algorithm>
#include <string>

#include "runtime/screen/editor_flags.h"
#include "runtime/screen/key_codes.h"
#include "runtime/values/screen_layout.h"

namespace kestrel::screen {

namespace layout = values::screen_layout;

constexpr uint8_t kFullBlock = 0xDB;

FieldView view_field(ScreenEngine& e, ScreenState& s, const FieldSlot& slot) {
  FieldView v;
  v.record = slot.record;
  v.flags = values::item_flags(slot.record);
  v.cell = e.current_cell(s, slot.record);
  v.place = e.field_place(s, slot);
  v.select = slot.record[layout::kWorkingSelect];
  // Taken from the field's top left cell. edit_text_box draws with it on leaving, so it must be
  // read before the select colours go on.
  v.normal = e.console().get(v.place.row, v.place.col).attr;
  return v;
}

FieldModes::FieldModes(ScreenEngine& e, uint16_t flags)
    : e_(e), flags_(flags), previous_insert_(e.insert_mode()) {
  if (flags & kEditInsert) e_.set_insert_mode(true);
  if (flags & kEditOverwrite) e_.set_insert_mode(false);
  if (flags & kEditNumLock) e_.set_num_lock(true);
}

void FieldModes::leave() {
  if (left_) return;
  left_ = true;
  if (flags_ & (kEditInsert | kEditOverwrite)) e_.set_insert_mode(previous_insert_);
  if (flags_ & kEditNumLock) e_.restore_num_lock();
}

uint16_t blink_required(ScreenEngine& e, const FieldPlace& place, uint8_t select) {
  if (ScreenState* top = e.top()) top->pass_through = false;
  // A negative width gives an empty string; cast unclamped it would ask for a huge one.
  std::string blocks(static_cast<size_t>(std::max(place.width, 0)), static_cast<char>(kFullBlock));
  for (int r = 0; r < std::max(place.height, 1); ++r)
    e.paint(blocks, place.row + r, place.col, place.width, select, kPaintText | kPaintBlink);
  e.set_cursor_shape(platform::CursorShape::Hidden);
  return e.read_field_key();
}

uint16_t highlighted_key(ScreenEngine& e, const FieldPlace& place, uint8_t select) {
  if (e.pass_through()) return e.field_key();
  SavedRect under = e.save_rect(place.row, place.col, place.height, place.width);
  for (int r = 0; r < place.height; ++r) e.recolour(place.row + r, place.col, place.width, select);
  uint16_t key = e.read_field_key();
  e.restore_rect(under);
  return key;
}

void place_cursor(ScreenEngine& e, int row, int col, platform::CursorShape shape) {
  e.set_cursor(std::clamp(row, 1, platform::kRows), std::clamp(col, 1, platform::kCols));
  e.set_cursor_shape(shape);
}

}  // namespace kestrel::screen
