// OPENSCREEN: placement, the saved rectangle, the attribute map and the
// three passes over the items (fields, working attributes, painting).
#include <algorithm>
#include <array>
#include <optional>

#include "runtime/screen/field_editors.h"
#include "runtime/screen/screen_internal.h"
#include "runtime/screen/screen_statements.h"
#include "runtime/values/assign.h"
#include "runtime/values/declarations.h"
#include "runtime/values/errors.h"
#include "runtime/values/picture_record.h"
#include "runtime/values/resolve.h"
#include "runtime/values/screen_layout.h"

namespace kestrel::screen {

using namespace values::screen_layout;
using values::ScreenItemType;
using platform::kCols;
using platform::kRows;

namespace {

// Opens a declared screen. OPENSCREEN copies the console first if the flags ask for it, collects
// and checks the item records, settles colour and border, places the window and hands over to
// build_screen. There the passes share one Opening: pass 1 paints areas and notes their colours in
// the attribute map while it builds the field slots, pass 2 turns the map into working attributes
// stored in the item records, and pass 3 paints with those attributes. The passes depend on that
// order.
constexpr uint16_t kMenuWrap = 0x0100;

// One attribute per console cell, as the items of the screen being opened see it.
struct AttributeMap {
  std::array<uint8_t, kRows * kCols> cells{};
  // Rows and columns count from 1, so row 2, column 1 is index kCols. No range check here: callers
  // clip first, while get() answers 0x07 for a place off the console.
  uint8_t& at(int row, int col) { return cells[static_cast<size_t>((row - 1) * kCols + (col - 1))]; }
  uint8_t get(int row, int col) const {
    return platform::CellGrid::inside(row, col) ? cells[static_cast<size_t>((row - 1) * kCols + (col - 1))] : 0x07;
  }
};

// What the passes share.
struct Opening {
  ScreenEngine& e;
  ScreenState& s;
  // The console as it was before the opening changed it; null when the screen's flags did not ask
  // for a copy. Not owned.
  const platform::CellGrid* copy;
  AttributeMap map;
};

// --- Items of the declaration ------------------------------------------------

// The records that follow the screen declaration, checked against the table.
void collect_items(ScreenEngine& e, ScreenState& s, values::Module& module) {
  // Records are known by their offset in the module's declaration bytes; the screen's own offset
  // must be in the table, and its items are the next entries.
  const auto start = static_cast<uint16_t>(s.record - module.decls.data());
  const auto& starts = module.record_starts;
  auto it = std::find(starts.begin(), starts.end(), start);
  if (it == starts.end()) e.damaged("SCREEN DECLARATION NOT IN ITS TABLE");
  const int count = values::ScreenRecord(s.record).item_count();
  const size_t first = static_cast<size_t>(it - starts.begin()) + 1;
  if (first + count > starts.size()) e.damaged("SCREEN ITEM COUNT PAST THE TABLE");
  for (int i = 0; i < count; ++i) {
    const size_t at = starts[first + i];
    // An item may use the bytes up to the next record's start, or up to the end of the
    // declarations for the last record. The type is checked first, so a size is asked only of a
    // known item type.
    const size_t end = first + i + 1 < starts.size() ? starts[first + i + 1] : module.decls.size();
    uint8_t* rec = module.decls.data() + at;
    if (!values::is_screen_item_type(rec[0]) || values::screen_item_size(rec) > static_cast<int>(end - at))
      e.damaged("SCREEN ITEM DAMAGED");
    s.items.push_back(rec);
    // An item's operand number is its offset, with kGlobalBit added when the screen is declared in
    // the global module.
    s.item_operands.push_back(static_cast<OperandNumber>(
        (&module == e.machine().global() ? values::kGlobalBit : 0) | at));
  }
}

// Every Repeat holds exactly the items that name it, and they lie in this screen.
void check_repeats(ScreenEngine& e, ScreenState& s) {
  for (uint8_t* rep : s.items) {
    if (values::item_type(rep) != ScreenItemType::Repeat) continue;
    int members = 0;
    for (uint8_t* item : s.items)
      if (e.repeat_of(s, item) == rep) ++members;
    // The stored count must match exactly, so an item too many is refused just like a missing one.
    if (members != values::get_u16(rep + kMemberCount)) e.damaged("REPEAT GROUP DOES NOT HOLD ITS ITEMS");
  }
  for (uint8_t* item : s.items) {
    const uint8_t* rep = e.repeat_of(s, item);
    // The items are stored in table order, so the first and last pointers bound the screen's
    // records.
    if (rep && (rep < s.items.front() || rep > s.items.back())) e.damaged("REPEAT OUTSIDE ITS SCREEN");
  }
}

// --- Colour and placement ----------------------------------------------------

uint8_t screen_colour(ScreenEngine& e, const uint8_t* rec) {
  const values::ScreenRecord screen(rec);
  const uint16_t flags = screen.flags();
  // Blink and intensity are set before the swap, so swapped() works on the complete attribute:
  // 0x17 with both flags goes in as 0x9F. The override and the mono translation come last.
  uint8_t a = (flags & kScreenCurrentColour) != 0 ? e.current_colour() : screen.colour();
  if ((flags & kScreenBlink) != 0) a |= 0x80;
  if ((flags & kScreenIntense) != 0) a |= 0x08;
  if ((flags & kScreenSwap) != 0) a = swapped(a);
  return e.mono(e.overridden(a));
}

// Resolves the operand in the module that declared the screen; the scope lasts for this call only.
int32_t operand_value(ScreenEngine& e, ScreenState& s, OperandNumber op) {
  ContextScope scope(e.machine(), s.context.module);
  return values::int32_value(e.machine(), op);
}

}  // namespace

// Places an h by w window next to an area at column q, o columns wide, with r the row above the
// window's preferred first row. On 25 rows with h = 10, r = 5 gives row 6 (below), and r = 20
// gives row 10, so the window ends on row 19 (above). With h = 20 and r = 10 neither side has room
// and the window is centred from row 3.
WindowPlace place_window(int r, int q, int o, int h, int w) {
  WindowPlace p;
  if (kRows - r >= h) {
    p.row = r + 1;
  } else if (h <= r - 1) {
    p.row = r - h;
  } else {
    p.row = (kRows - h) / 2 + 1;
  }
  // On 80 columns, q = 10, o = 20, w = 30 starts at column 30, right after the area. With q = 60,
  // o = 10 only 11 columns are left, so the window ends on column q and starts at 31. A window
  // wider than q has no room there either and is centred. The clamp keeps that right-hand end on
  // the console.
  q = std::clamp(q, 1, kCols);
  if (kCols - (q + o) + 1 >= w) {
    p.col = q + o;
  } else if (w > q) {
    p.col = (kCols - w) / 2 + 1;
  } else {
    p.col = q - w + 1;
  }
  return p;
}

namespace {

void place_screen(ScreenEngine& e, ScreenState& s) {
  const values::ScreenRecord screen(s.record);
  const bool clear = (screen.flags() & kScreenNoClear) == 0;
  const platform::Cell blank{' ', s.colour};
  // Zero rows means the whole console: no rectangle is saved and no held bytes are counted.
  if (screen.rows() == 0) {
    s.rows = kRows;
    s.cols = kCols;
    if (clear) e.console().fill(1, 1, kRows, kCols, blank);
    e.set_current_area(1, 1, kRows, kCols);
    return;
  }
  s.rows = screen.rows();
  s.cols = screen.columns() == 0 ? kCols : screen.columns();
  const Area& area = e.current_area();
  int r = area.row, q = area.col, o = area.width;
  const OperandNumber row_op = screen.row();
  const OperandNumber col_op = screen.column();
  // place_window starts the window at r + 1, so a given row 5 is passed as 4 to come out as 5.
  if (row_op != kNoOperand) r = operand_value(e, s, row_op) - 1;
  if (col_op != kNoOperand) q = operand_value(e, s, col_op);
  // One operand is enough to drop the area's width: with only a row given, the window tries the
  // area's own column instead of the one after it.
  if (row_op != kNoOperand || col_op != kNoOperand) o = 0;
  const WindowPlace p = place_window(r, q, o, s.rows, s.cols);
  s.top_row = p.row;
  s.left_col = p.col;
  // Must come before the fill below, or the rectangle would hold blanks instead of what the window
  // covers.
  s.saved = e.save_rect(s.top_row, s.left_col, s.rows, s.cols);
  // Two bytes per saved cell plus 9: 400 cells count as 809.
  e.machine().held_bytes += static_cast<int64_t>(s.saved->cells.cells.size()) * 2 + 9;
  if (clear) e.console().fill(s.top_row, s.left_col, s.rows, s.cols, blank);
}

void build_attribute_map(Opening& o) {
  const uint16_t flags = values::ScreenRecord(o.s.record).flags();
  o.map.cells.fill(o.s.colour);
  // A cleared window already shows the screen colour in each cell, so the uniform map is right as
  // it stands.
  if ((flags & kScreenNoClear) == 0) return;
  // The window may reach past the console's edge; clipping keeps the unchecked map.at() in range.
  const int bottom = std::min(kRows, o.s.top_row + o.s.rows - 1);
  const int right = std::min(kCols, o.s.left_col + o.s.cols - 1);
  for (int r = o.s.top_row; r <= bottom; ++r) {
    // The colours under the window stay, so the map takes them cell by cell from the copy;
    // otherwise the rectangle is recoloured to match the uniform map.
    if ((flags & kScreenCurrentColour) != 0 && o.copy) {
      for (int c = o.s.left_col; c <= right; ++c) o.map.at(r, c) = o.copy->at(r, c).attr;
    } else {
      o.e.recolour(r, o.s.left_col, right - o.s.left_col + 1, o.s.colour);
    }
  }
}

// --- Pass 1 --------------------------------------------------------------------

void paint_area(Opening& o, const uint8_t* item) {
  const uint16_t flags = values::item_flags(item);
  // The characters come from the copy, not the live console, so they are those from before the
  // window was cleared or another area was painted.
  const bool from_console = (flags & kAreaFromConsole) != 0 && o.copy;
  const bool keep_colours = (flags & kItemMapColour) != 0;
  const values::ItemRecord area(item);
  const uint8_t colour = o.e.mono(o.e.overridden(area.colour()));
  const int height = area.area_height(), width = area.area_width();
  platform::Console& c = o.e.console();
  for (int cell = 1; cell <= o.e.cells_of(o.s, item); ++cell) {
    const FieldPlace p = o.e.place_of(o.s, item, cell);
    for (int r = p.row; r < p.row + height; ++r) {
      for (int col = p.col; col < p.col + width; ++col) {
        if (!platform::CellGrid::inside(r, col)) continue;
        platform::Cell cell_value = from_console ? o.copy->at(r, col) : platform::Cell{' ', colour};
        if (!keep_colours) {
          // The console gets the translated colour because put_raw is handed the finished cell;
          // the map keeps the untranslated one, from which pass 2 derives attributes. Where areas
          // overlap, the later one wins in both.
          cell_value.attr = c.translated(colour);
          o.map.at(r, col) = colour;
        }
        c.put_raw(r, col, cell_value);
      }
    }
  }
}

void make_field_slot(Opening& o, uint8_t* item, OperandNumber op) {
  FieldSlot f;
  f.item = op;
  f.record = item;
  const ScreenItemType type = values::item_type(item);
  values::OperandDesc v;
  // A Point, or a field without a variable, still gets its slot, but with no saved value.
  if (type != ScreenItemType::Point && o.e.field_variable(o.s, f, v)) {
    f.saved_length = v.length;
    const int cells = o.e.cells_of(o.s, item);
    // One buffer holds the values of all cells: 3 cells of length 10 take 30 characters. Length
    // and buffer are set before saved_value() is asked for a cell of this slot.
    f.saved.assign(static_cast<size_t>(cells) * v.length, ' ');
    for (int k = 1; k <= cells; ++k) {
      values::OperandDesc src = v;
      o.e.field_variable(o.s, f, src, k);  // an array's element k
      values::OperandDesc dst = o.e.saved_value(o.s, f, k);
      values::assign_desc(o.e.machine(), src, dst);
    }
  }
  o.s.fields.push_back(std::move(f));
}

int item_width(Opening& o, const uint8_t* item) {
  // A picture's first byte is its width; a VarItem without a picture counts as 0 wide.
  if (values::item_type(item) == ScreenItemType::VarItem) {
    const uint8_t* picture = o.e.picture_of(o.s, item, kPictureOperand);
    return picture ? picture[0] : 0;
  }
  if ((values::item_flags(item) & kItemHasText) == 0) return values::ItemRecord(item).item_text_length();
  return static_cast<int>(o.e.item_text(o.s, item).size());
}

// The links are indexes into menu.items, so this runs once the list is complete; -1 stays where a
// direction has no neighbour.
void link_menu(FieldSlot& menu) {
  std::vector<MenuPlace> places;
  for (const ItemSlot& i : menu.items) places.push_back({i.row, i.col, i.width});
  const std::vector<MenuLinks> links = compute_menu_links(places, (values::item_flags(menu.record) & kMenuWrap) != 0);
  for (size_t i = 0; i < menu.items.size() && i < links.size(); ++i) {
    menu.items[i].up = links[i].up;
    menu.items[i].down = links[i].down;
    menu.items[i].left = links[i].left;
    menu.items[i].right = links[i].right;
  }
}

void pass_fields(Opening& o) {
  // An index rather than a reference, because fields declared between a menu and its items are
  // appended to the same vector and may move its elements.
  size_t menu = 0;
  int owed = 0;  // items the last menu still owns
  for (size_t i = 0; i < o.s.items.size(); ++i) {
    uint8_t* item = o.s.items[i];
    switch (values::item_type(item)) {
      case ScreenItemType::Area: paint_area(o, item); break;
      case ScreenItemType::Entry:
      case ScreenItemType::Pause:
      case ScreenItemType::Point:
      case ScreenItemType::TextBox: make_field_slot(o, item, o.s.item_operands[i]); break;
      case ScreenItemType::Menu:
        if (owed > 0) o.e.damaged("MENU WITHOUT ITS ITEMS");
        make_field_slot(o, item, o.s.item_operands[i]);
        menu = o.s.fields.size() - 1;
        owed = values::ItemRecord(item).menu_item_count();
        break;
      case ScreenItemType::Item:
      case ScreenItemType::VarItem:
        // Items beyond the menu's count join no menu, but still get their attributes and are
        // painted in the later passes.
        if (owed > 0) {
          FieldSlot& m = o.s.fields[menu];
          // A repeated item is placed at its group's current cell, and the menu links are computed
          // from that place.
          const FieldPlace p = o.e.place_of(o.s, item, o.e.cells_of(o.s, item) > 1 ? o.e.current_cell(o.s, item) : 1);
          m.items.push_back(ItemSlot{-1, -1, -1, -1, o.s.item_operands[i], item, p.row, p.col, item_width(o, item)});
          if (--owed == 0) link_menu(m);
        }
        break;
      default: break;
    }
  }
  if (owed > 0) o.e.damaged("MENU WITHOUT ITS ITEMS");
}

// --- Pass 2 --------------------------------------------------------------------

bool has_select(ScreenItemType t) {
  // Records of other types keep their byte at kWorkingSelect untouched.
  return t == ScreenItemType::Item || t == ScreenItemType::VarItem || t == ScreenItemType::Entry ||
         t == ScreenItemType::Menu || t == ScreenItemType::Pause || t == ScreenItemType::Point ||
         t == ScreenItemType::TextBox;
}

void pass_attributes(Opening& o) {
  for (uint8_t* item : o.s.items) {
    const ScreenItemType type = values::item_type(item);
    if (type == ScreenItemType::Repeat) continue;
    // The first cell decides for the whole repeat group: one working attribute is stored per
    // record, not per cell. Areas declared after the item count too, since pass 1 has finished.
    const FieldPlace p = o.e.place_of(o.s, item, 1);
    item[kWorkingAttr] = o.e.working_attribute(item, o.map.get(p.row, p.col));
    // Derived from the working attribute stored just above, so the two lines cannot change places.
    if (has_select(type)) item[kWorkingSelect] = o.e.working_select(item, item[kWorkingAttr]);
  }
}

// --- Pass 3 --------------------------------------------------------------------

int entry_width(Opening& o, const uint8_t* item) {
  const uint8_t* picture = o.e.picture_of(o.s, item, kPictureOperand);
  if (!picture) return -1;
  int width = picture[0];
  FieldSlot probe;
  probe.record = const_cast<uint8_t*>(item);
  values::OperandDesc v;
  // A text variable shorter than its string picture narrows the entry: picture width 20 with a
  // variable of 12 gives 12. A Menu keeps the picture's width.
  if (values::item_type(item) == ScreenItemType::Entry && values::picture_class(picture) == values::kStringPicture &&
      o.e.field_variable(o.s, probe, v) && values::is_text_kind(v.kind))
    width = std::min<int>(width, v.length);
  return width;
}

void paint_cell(Opening& o, const uint8_t* item, int cell) {
  const FieldPlace p = o.e.place_of(o.s, item, cell);
  const values::ItemRecord shown(item);
  const uint8_t attr = shown.working_attribute();
  switch (values::item_type(item)) {
    case ScreenItemType::Item:
    case ScreenItemType::Constant:
      if ((values::item_flags(item) & kItemHasText) != 0) {
        const std::string text = o.e.item_text(o.s, item);
        o.e.paint(text, p.row, p.col, static_cast<int>(text.size()), attr, kPaintTextTransparent);
      } else {
        const bool is_item = values::item_type(item) == ScreenItemType::Item;
        // An item without text of its own writes no characters; the cells at its place only take
        // the attribute, over the length its record gives.
        o.e.recolour(p.row, p.col, is_item ? shown.item_text_length() : shown.constant_length(), attr);
      }
      break;
    case ScreenItemType::Display:
    case ScreenItemType::VarItem: {
      const uint8_t* picture = o.e.picture_of(o.s, item, values::item_type(item) == ScreenItemType::Display
                                                             ? kDisplayPicture : kPictureOperand);
      if (picture) o.e.recolour(p.row, p.col, picture[0], attr);
      break;
    }
    case ScreenItemType::Entry:
    case ScreenItemType::Menu: {
      const int width = entry_width(o, item);
      if (width >= 0) o.e.recolour(p.row, p.col, width, attr);
      break;
    }
    case ScreenItemType::TextBox:
      for (int r = 0; r < shown.box_rows(); ++r) o.e.recolour(p.row + r, p.col, shown.box_columns(), attr);
      break;
    // Areas were painted in pass 1; the remaining types show nothing at this stage.
    default: break;
  }
}

void pass_paint(Opening& o) {
  for (const uint8_t* item : o.s.items)
    for (int cell = 1; cell <= o.e.cells_of(o.s, item); ++cell) paint_cell(o, item, cell);
}

}  // namespace

// Expects the screen's items, colour and place to be set. The map lives only for this call; what
// lasts is in the slots and the item records.
void build_screen(ScreenEngine& e, ScreenState& s, const platform::CellGrid* copy) {
  Opening o{e, s, copy, {}};
  build_attribute_map(o);
  pass_fields(o);
  pass_attributes(o);
  pass_paint(o);
}

void OPENSCREEN(ScreenEngine& e, OperandNumber screen) {
  values::Machine& m = e.machine();
  values::ContextSwitch sw(m, screen);
  if (!sw.decl || sw.decl[0] != values::kScreenHeader || !sw.module) e.damaged("NOT A SCREEN");
  // Writable, because pass 2 stores working attributes in the declaration's own item records.
  uint8_t* rec = const_cast<uint8_t*>(sw.decl);
  const values::ScreenRecord declared(rec);
  std::optional<platform::CellGrid> copy;
  // Taken before close_all() and the clearing, both of which may change the console.
  if ((declared.flags() & (kScreenNoClear | kScreenKeepConsole)) != 0) copy = e.console().grid();
  if (declared.rows() == 0) e.close_all();
  ScreenState& s = e.push_screen();
  s.context.module = sw.module;
  s.screen = screen;
  s.record = rec;
  s.screen_help = declared.help();
  collect_items(e, s, *sw.module);
  check_repeats(e, s);
  // Has to precede set_current_colour(), as a screen with kScreenCurrentColour takes over the
  // colour in force until then.
  s.colour = screen_colour(e, rec);
  e.set_current_colour(s.colour);
  s.border = e.colours().border_override ? kNoBorder : declared.border();
  e.set_border(s.border);
  place_screen(e, s);
  build_screen(e, s, copy ? &*copy : nullptr);
  s.current_slot = 0;
  s.pass_through = false;
  e.forget_last_key();
  e.recompute_topic();
}

}  // namespace kestrel::screen
