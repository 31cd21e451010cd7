// The `Menu` field on the screen: its items repainted, the current item
// highlighted in its select attribute and shown in the menu's display
// field, keys handed to the MenuNavigator (editor_menu.h), and the chosen
// item's text given to the menu's variable and saved value.
#include <string>
#include <vector>

#include "runtime/screen/editor_flags.h"
#include "runtime/screen/editor_menu.h"
#include "runtime/screen/editor_support.h"
#include "runtime/screen/field_editors.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen_internal.h"
#include "runtime/values/assign.h"
#include "runtime/values/picture.h"
#include "runtime/values/resolve.h"
#include "runtime/values/screen_layout.h"

namespace kestrel::screen {
namespace {

namespace layout = values::screen_layout;
using values::ScreenItemType;

bool is_var_item(const ItemSlot& it) { return values::item_type(it.record) == ScreenItemType::VarItem; }

// An item's text: the stored text of an Item, what a VarItem shows on the
// console. Transparent 0 characters read as blanks.
std::string text_of(ScreenEngine& e, ScreenState& s, const ItemSlot& it) {
  std::string text = is_var_item(it) ? e.console().read(it.row, it.col, it.width) : e.item_text(s, it.record);
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

// The value of the item's hot-key operand taken as a character (a number
// as its code, a text by its first character), else the first character
// of its text; upper-cased.
uint8_t hot_key_of(ScreenEngine& e, ScreenState& s, const ItemSlot& it) {
  values::Machine& m = e.machine();
  OperandNumber op = is_var_item(it) ? kNoOperand : values::item_operand(it.record, layout::kMenuOperand3);
  uint8_t c = ' ';
  if (op == kNoOperand) {
    std::string text = text_of(e, s, it);
    if (!text.empty()) c = static_cast<uint8_t>(text[0]);
  } else {
    ContextScope scope(m, s.context.module);
    values::OperandDesc d = values::resolve(m, op, values::Access::Read);
    if (values::is_numeric_kind(d.kind)) {
      c = static_cast<uint8_t>(values::desc_int32(m, d) & 0xFF);
    } else {
      std::string text = values::desc_text(m, d);
      if (!text.empty()) c = static_cast<uint8_t>(text[0]);
    }
  }
  return m.locale.upper(c);
}

// What the display field shows for an item: its display operand's value,
// else its text.
std::string display_text(ScreenEngine& e, ScreenState& s, const ItemSlot& it) {
  OperandNumber op = is_var_item(it) ? kNoOperand : values::item_operand(it.record, layout::kMenuOperand2);
  return op == kNoOperand ? text_of(e, s, it) : e.operand_text(s, op);
}

// The menu's display field: the text through the menu's picture at the
// menu's place in its working attribute (nothing when it has no picture).
void show_display(ScreenEngine& e, ScreenState& s, FieldSlot& slot, const std::string& text) {
  const uint8_t* picture = e.picture_of(s, slot.record, layout::kPictureOperand);
  if (!picture) return;
  FieldPlace place = e.field_place(s, slot);
  std::string shown = values::picture_format(e.machine().locale, picture, text);
  e.paint(shown, place.row, place.col, place.width, slot.record[layout::kWorkingAttr], kPaintText | kPaintZeroBlank);
}

void repaint_items(ScreenEngine& e, ScreenState& s, FieldSlot& slot) {
  for (const ItemSlot& it : slot.items) {
    uint8_t attr = it.record[layout::kWorkingAttr];
    if (!is_var_item(it) && (values::item_flags(it.record) & layout::kItemHasText))
      e.paint(e.item_text(s, it.record), it.row, it.col, it.width, attr, kPaintTextTransparent);
    else
      e.recolour(it.row, it.col, it.width, attr);
  }
}

// The menu variable's value (an empty text without a variable).
std::string variable_text(ScreenEngine& e, ScreenState& s, FieldSlot& slot) {
  values::OperandDesc var;
  if (!e.field_variable(s, slot, var)) return "";
  std::string text = values::desc_text(e.machine(), var);
  text.resize(var.length, ' ');
  return text;
}

// The first item whose text equals the value over the value's length, or -1.
int matching_item(ScreenEngine& e, ScreenState& s, FieldSlot& slot, const std::string& value) {
  for (size_t i = 0; i < slot.items.size(); ++i) {
    std::string text = text_of(e, s, slot.items[i]);
    text.resize(value.size(), ' ');
    if (text == value) return static_cast<int>(i);
  }
  return -1;
}

// The display field showing the variable's value: the matching item, or
// the value itself.
void show_value(ScreenEngine& e, ScreenState& s, FieldSlot& slot) {
  std::string value = variable_text(e, s, slot);
  int match = matching_item(e, s, slot, value);
  show_display(e, s, slot, match >= 0 ? display_text(e, s, slot.items[static_cast<size_t>(match)]) : value);
}

void choose(ScreenEngine& e, ScreenState& s, FieldSlot& slot, int current) {
  const ItemSlot& it = slot.items[static_cast<size_t>(current)];
  if (e.read_exit_key()) {
    e.set_picked(0);
  } else {
    values::Machine& m = e.machine();
    e.set_picked(static_cast<uint16_t>(current + 1));
    std::string text = text_of(e, s, it);
    values::OperandDesc var;
    if (e.field_variable(s, slot, var)) {
      values::OperandDesc chosen = values::held_text(text);
      values::assign_desc(m, chosen, var);
      values::OperandDesc saved = e.saved_value(s, slot, e.current_cell(s, slot.record));
      values::OperandDesc again = values::held_text(text);
      values::assign_desc(m, again, saved);
    }
    e.set_changed(true);
  }
  show_display(e, s, slot, display_text(e, s, it));
}

std::vector<MenuEntry> entries_of(ScreenEngine& e, ScreenState& s, const FieldSlot& slot) {
  std::vector<MenuEntry> entries;
  entries.reserve(slot.items.size());
  for (const ItemSlot& it : slot.items)
    entries.push_back(MenuEntry{MenuLinks{it.up, it.down, it.left, it.right}, e.cell_is_blank(it.row, it.col, it.width),
                                hot_key_of(e, s, it)});
  return entries;
}

}  // namespace

int edit_menu(ScreenEngine& e, ScreenState& s, FieldSlot& slot, int f) {
  if (slot.items.empty()) {
    slot.visited = false;
    return f + 1;
  }
  uint16_t flags = values::item_flags(slot.record);
  int start = matching_item(e, s, slot, variable_text(e, s, slot));
  repaint_items(e, s, slot);
  std::vector<MenuEntry> entries = entries_of(e, s, slot);
  MenuNavigator nav(e.machine().locale, entries, (flags & kEditWrap) != 0, (flags & kEditHotChoose) != 0);
  int current = nav.first_usable(start < 0 ? 0 : start);
  if (current < 0) {
    slot.visited = false;
    return f + 1;
  }
  OperandNumber menu_help = values::item_operand(slot.record, layout::kItemHelp);
  for (;;) {
    const ItemSlot& it = slot.items[static_cast<size_t>(current)];
    show_display(e, s, slot, display_text(e, s, it));
    e.set_picked(static_cast<uint16_t>(current + 1));
    OperandNumber help = values::item_operand(it.record, layout::kItemHelp);
    e.set_field_help(help != kNoOperand ? help : menu_help);
    e.set_current_area(it.row, it.col, 1, it.width);
    FieldPlace place{it.row, it.col, 1, it.width};
    switch (nav.key(highlighted_key(e, place, it.record[layout::kWorkingSelect]), current)) {
      case MenuAction::Move: break;
      case MenuAction::Beep: e.beep(); break;
      case MenuAction::Choose:
        choose(e, s, slot, current);
        return f + 1;
      case MenuAction::Forward:
        e.set_picked(0);
        show_value(e, s, slot);
        return f + 1;
      case MenuAction::Backward:
        e.set_picked(0);
        show_value(e, s, slot);
        return f - 1;
    }
  }
}

void show_menu(ScreenEngine& e, ScreenState& s, FieldSlot& slot) {
  repaint_items(e, s, slot);
  show_value(e, s, slot);
}

}  // namespace kestrel::screen
