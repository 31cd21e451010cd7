// The `Point` field on the screen: a bar of the item's height and width
// over the cells of its repeat group, moved by the PointNavigator
// (editor_point.h); the cell it rests on is stored in the group's index
// variable when the field is left forwards.
#include <algorithm>
#include <vector>

#include "runtime/screen/editor_flags.h"
#include "runtime/screen/editor_point.h"
#include "runtime/screen/editor_support.h"
#include "runtime/screen/field_editors.h"
#include "runtime/values/assign.h"
#include "runtime/values/screen_layout.h"

namespace kestrel::screen {
namespace {

namespace layout = values::screen_layout;

struct Bar {
  int height, width;
};

bool cell_usable(ScreenEngine& e, ScreenState& s, const FieldSlot& slot, const Bar& bar, int cell) {
  FieldPlace p = e.place_of(s, slot.record, cell);
  for (int r = 0; r < bar.height; ++r)
    if (!e.cell_is_blank(p.row + r, p.col, bar.width)) return true;
  return false;
}

// The cell read from the index variable: 0 or beyond the group is cell 1.
int start_cell(ScreenEngine& e, ScreenState& s, const FieldSlot& slot, int cells) {
  values::OperandDesc var;
  if (!e.field_variable(s, slot, var)) return 1;
  int32_t n = values::desc_int32(e.machine(), var);
  return n < 1 || n > cells ? 1 : n;
}

void store_cell(ScreenEngine& e, ScreenState& s, const FieldSlot& slot, int n) {
  values::OperandDesc var;
  if (!e.field_variable(s, slot, var)) return;
  values::OperandDesc value = values::held_int32(n);
  values::assign_desc(e.machine(), value, var);
}

}  // namespace

int edit_point(ScreenEngine& e, ScreenState& s, FieldSlot& slot, int f) {
  const uint8_t* rec = slot.record;
  const uint8_t* group = e.repeat_of(s, rec);
  int rows = group ? group[layout::kRowsPerColumn] : 1;
  int columns = group ? group[layout::kColumnGroups] : 1;
  Bar bar{values::ItemRecord(rec).bar_height(), values::ItemRecord(rec).bar_width()};
  std::vector<bool> usable(static_cast<size_t>(std::max(rows, 1) * std::max(columns, 1)));
  for (size_t c = 0; c < usable.size(); ++c) usable[c] = cell_usable(e, s, slot, bar, static_cast<int>(c + 1));
  PointNavigator nav(rows, columns, (values::item_flags(rec) & kEditWrap) != 0, usable);

  int n = start_cell(e, s, slot, nav.cells());
  if (!nav.usable(n)) n = nav.first_usable();
  if (n == 0) {
    slot.visited = false;
    return f + 1;
  }
  e.set_field_help(values::item_operand(rec, layout::kItemHelp));
  for (;;) {
    FieldPlace p = e.place_of(s, rec, n);
    p.height = bar.height;
    p.width = bar.width;
    e.set_current_area(p.row, p.col, p.height, p.width);
    switch (nav.key(highlighted_key(e, p, values::ItemRecord(rec).working_select()), n)) {
      case PointAction::Move: break;
      case PointAction::Beep: e.beep(); break;
      case PointAction::Choose:
        store_cell(e, s, slot, n);
        if (!e.read_exit_key()) {
          e.set_picked(static_cast<uint16_t>(n));
          e.set_changed(true);
        }
        return f + 1;
      case PointAction::Forward:
        store_cell(e, s, slot, n);
        return f + 1;
      case PointAction::Backward: return f - 1;
    }
  }
}

}  // namespace kestrel::screen
