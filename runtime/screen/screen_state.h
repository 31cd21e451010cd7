// The state of one open screen (ScreenState, kept on the screen engine's
// screen stack), its field list (FieldSlot, one per Entry, Menu, Pause,
// Point and TextBox item, numbered from 1 in declaration order) and the
// item list of a menu (ItemSlot, one per Item or VarItem it owns).
//
// Records are pointers into the owning module's declaration table, which
// never changes size after the module is built, so they stay valid while
// the screen is open. Working attributes computed at open are stored in
// the item records themselves (screen_layout.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/console.h"
#include "runtime/values/machine.h"
#include "runtime/values/operand.h"

namespace kestrel::screen {

using values::kNoOperand;
using values::OperandNumber;

// A console rectangle saved under a window, with the cursor.
struct SavedRect {
  platform::SavedArea cells;
  int cursor_row = 1, cursor_col = 1;
  platform::CursorShape shape = platform::CursorShape::Normal;
  bool saved_on_colour = true;  // restored on a monochrome console: attributes mapped
};

// One Item or VarItem of a menu. Indices refer to the menu's item list
// (from 0); -1 = no neighbour.
struct ItemSlot {
  int up = -1, down = -1, left = -1, right = -1;
  OperandNumber item = kNoOperand;
  uint8_t* record = nullptr;
  int row = 0, col = 0;  // console position (current cell of its repeat group)
  int width = 0;         // text length or picture width
};

struct FieldSlot {
  bool visited = false;  // entered by ACCEPT; false: not yet, or skipped since
  OperandNumber item = kNoOperand;
  uint8_t* record = nullptr;
  // The saved value: one value per cell of the field's repeat group (one
  // cell outside a group), each `saved_length` bytes of the variable's
  // storage form; empty for fields without a variable. saved_value()
  // (screen_engine.h) describes one cell of it as an OperandDesc.
  std::vector<uint8_t> saved;
  uint16_t saved_length = 0;
  std::vector<ItemSlot> items;  // Menu only
};

struct ScreenState {
  size_t current_slot = 0;      // index into `fields` of the field ACCEPT works on next
  int last_field = 0;           // the field ACCEPT handled last
  std::vector<FieldSlot> fields;
  bool repeat_advance = false;
  OperandNumber screen = kNoOperand;
  uint8_t* record = nullptr;    // the screen declaration
  values::ModuleContext context;  // the module that opened the screen
  uint8_t colour = 0x07;        // the screen's computed attribute
  uint8_t border = 255;
  int completed_field = 0;      // where the last ACCEPT ended
  OperandNumber screen_help = kNoOperand;
  OperandNumber field_help = kNoOperand;
  std::optional<SavedRect> saved;  // none for a full screen
  int top_row = 1, left_col = 1;
  int rows = 25, cols = 80;     // resolved size
  bool pass_through = false;

  // The items in declaration order (records and operand numbers), for the
  // passes and for the test that a screen field belongs to this screen.
  std::vector<uint8_t*> items;
  std::vector<OperandNumber> item_operands;

  // The number (from 1) of the field ACCEPT works on next.
  int current_field() const { return static_cast<int>(current_slot) + 1; }
  // The field numbered n (from 1), or nullptr.
  FieldSlot* field(int n) { return n >= 1 && n <= static_cast<int>(fields.size()) ? &fields[n - 1] : nullptr; }
};

}  // namespace kestrel::screen
