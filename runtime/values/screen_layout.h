// The byte layouts of a screen declaration (type 49) and of its screen
// items (types 9..12 and 50..56), read and written only through the named
// offsets below. Numbers are little-endian; 24-bit data offsets are stored
// high byte first, then the low 16 bits (storage.h); operands are 16-bit
// operand numbers, -1 when absent. Rows and columns of items count from 1
// and are relative to the screen's top row and left column.
//
// Screen declaration (type 49, 16 bytes); its items follow it directly in
// the declaration table, in painting order:
//   OFFSET SIZE CONTENT
//   0      1    type 49
//   1      2    flags (kScreen... below)
//   3      1    declared colour; byte 4 is 0
//   5      1    rows of a window, 0 = the whole console
//   6      1    columns of a window, 0 = 80
//   7      2    row operand (top row), -1 = placed automatically
//   9      2    column operand (left column), -1 = placed automatically
//   11     2    help operand (a Text constant), -1 = none
//   13     1    border colour 0..15, 255 = leave the border alone
//   14     2    item count
//
// Item prefix, shared by every item:
//   0 type, 1 flags u16, 3 declared colour, 4 working attribute (computed at
//   open), 5 row, 6 column, 7 repeat operand u16 (-1 none)
//
//   TYPE NAME      SIZE  AFTER THE PREFIX
//   9    Repeat    19    7 rows per column, 8 column groups, 9 row step,
//                        10 column step, 11 index operand u16, 13 first
//                        field u16, 15 last field u16, 17 member count u16
//   10   Item      20/23 9 select colour, 10 working select, 11 help u16,
//                        13/15/17 menu operands u16, 19 text length,
//                        [20 text offset24 with flag 0x0020]
//   11   Constant  10/13 9 length, [10 text offset24 with flag 0x0020]
//   12   Display   11    9 picture u16
//   50   Entry     19    9 select, 10 working select, 11 help, 13 picture,
//                        15 back operand, 17 variable
//   51   Menu      21    as Entry; 19 item count u16
//   52   Pause     19    as Entry with 13, 15 = -1; 17 prompt operand
//   53   Point     21    as Entry with 13 = -1; 17 cell-number variable;
//                        19 bar height, 20 bar width
//   54   Area      11    9 height, 10 width
//   55   TextBox   21    as Entry with 13 = -1; 19 rows, 20 columns
//   56   VarItem   19    as Item up to 12; 13 picture u16; 15, 17 = -1
#pragma once

#include <cstdint>

#include "runtime/values/declarations.h"
#include "runtime/values/storage.h"

namespace kestrel::values {

enum class ScreenItemType : uint8_t {
  Repeat = 9,
  Item = 10,
  Constant = 11,
  Display = 12,
  Entry = 50,
  Menu = 51,
  Pause = 52,
  Point = 53,
  Area = 54,
  TextBox = 55,
  VarItem = 56,
};

namespace screen_layout {

// Screen declaration.
constexpr int kType = 0;
constexpr int kFlags = 1;
constexpr int kColour = 3;
constexpr int kScreenRows = 5;
constexpr int kScreenColumns = 6;
constexpr int kRowOperand = 7;
constexpr int kColumnOperand = 9;
constexpr int kHelpOperand = 11;
constexpr int kBorderColour = 13;
constexpr int kItemCount = 14;
constexpr int kScreenSize = 16;

// Screen flags.
constexpr uint16_t kScreenCurrentColour = 0x0001;
constexpr uint16_t kScreenBlink = 0x0002;
constexpr uint16_t kScreenSwap = 0x0004;
constexpr uint16_t kScreenIntense = 0x0008;
constexpr uint16_t kScreenNoClear = 0x0010;
constexpr uint16_t kScreenKeepConsole = 0x8000;
constexpr uint8_t kNoBorder = 255;

// Item prefix.
constexpr int kItemType = 0;
constexpr int kItemFlags = 1;
constexpr int kItemColour = 3;
constexpr int kWorkingAttr = 4;
constexpr int kItemRow = 5;
constexpr int kItemColumn = 6;
constexpr int kRepeatOperand = 7;

// Repeat (its counts sit where other items keep their repeat operand).
constexpr int kRowsPerColumn = 7;
constexpr int kColumnGroups = 8;
constexpr int kRowStep = 9;
constexpr int kColumnStep = 10;
constexpr int kIndexOperand = 11;
constexpr int kFirstField = 13;
constexpr int kLastField = 15;
constexpr int kMemberCount = 17;
constexpr int kRepeatSize = 19;

// Fields, Item and VarItem.
constexpr int kSelectColour = 9;
constexpr int kWorkingSelect = 10;
constexpr int kItemHelp = 11;
constexpr int kPictureOperand = 13;  // Entry, Menu, VarItem
constexpr int kBackOperand = 15;     // Entry, Menu, Point, TextBox
constexpr int kVariableOperand = 17; // Entry, Menu, Point, TextBox; Pause: the prompt
constexpr int kMenuItemCount = 19;   // Menu, u16
constexpr int kBarHeight = 19;       // Point
constexpr int kBarWidth = 20;
constexpr int kBoxRows = 19;         // TextBox
constexpr int kBoxColumns = 20;
constexpr int kFieldSize = 19;       // Entry, Pause, VarItem
constexpr int kWideFieldSize = 21;   // Menu, Point, TextBox

// Item: three menu operands, text length and offset.
constexpr int kMenuOperand1 = 13;
constexpr int kMenuOperand2 = 15;
constexpr int kMenuOperand3 = 17;
constexpr int kItemTextLength = 19;
constexpr int kItemTextOffset = 20;
constexpr int kItemSize = 20;

// Constant.
constexpr int kConstantLength = 9;
constexpr int kConstantTextOffset = 10;
constexpr int kConstantSize = 10;

// Display.
constexpr int kDisplayPicture = 9;
constexpr int kDisplaySize = 11;

// Area.
constexpr int kAreaHeight = 9;
constexpr int kAreaWidth = 10;
constexpr int kAreaSize = 11;

// Item flags (the editing flags above 0x00FF belong to the editors).
constexpr uint16_t kItemMapColour = 0x0001;
constexpr uint16_t kItemBlink = 0x0002;
constexpr uint16_t kItemSwap = 0x0004;
constexpr uint16_t kItemIntense = 0x0008;
constexpr uint16_t kAreaFromConsole = 0x0010;
constexpr uint16_t kItemHasText = 0x0020;
constexpr uint16_t kSelectReverse = 0x0040;
constexpr uint16_t kRunLength = 0x0080;
constexpr int kTextOffsetSize = 3;

// Run-length coding of texts: kRunMark, character, count (1..255).
constexpr uint8_t kRunMark = 0xFF;

}  // namespace screen_layout

// Typed views of a screen declaration and of a screen item (declarations.h's
// RecordView); each field accessor names the item types that carry it.
class ScreenRecord : public RecordView {
 public:
  using RecordView::RecordView;
  uint16_t flags() const { return u16(screen_layout::kFlags); }
  uint8_t colour() const { return u8(screen_layout::kColour); }
  uint8_t rows() const { return u8(screen_layout::kScreenRows); }        // 0: the whole console
  uint8_t columns() const { return u8(screen_layout::kScreenColumns); }  // 0: 80
  OperandNumber row() const { return operand(screen_layout::kRowOperand); }
  OperandNumber column() const { return operand(screen_layout::kColumnOperand); }
  OperandNumber help() const { return operand(screen_layout::kHelpOperand); }
  uint8_t border() const { return u8(screen_layout::kBorderColour); }
  uint16_t item_count() const { return u16(screen_layout::kItemCount); }
};

class ItemRecord : public RecordView {
 public:
  using RecordView::RecordView;
  ScreenItemType item_type() const { return static_cast<ScreenItemType>(type()); }
  uint16_t flags() const { return u16(screen_layout::kItemFlags); }
  uint8_t colour() const { return u8(screen_layout::kItemColour); }
  uint8_t working_attribute() const { return u8(screen_layout::kWorkingAttr); }
  int row() const { return u8(screen_layout::kItemRow); }
  int column() const { return u8(screen_layout::kItemColumn); }
  uint8_t select_colour() const { return u8(screen_layout::kSelectColour); }    // fields, Item
  uint8_t working_select() const { return u8(screen_layout::kWorkingSelect); }  // fields, Item
  uint16_t menu_item_count() const { return u16(screen_layout::kMenuItemCount); }  // Menu
  uint8_t bar_height() const { return u8(screen_layout::kBarHeight); }             // Point
  uint8_t bar_width() const { return u8(screen_layout::kBarWidth); }
  uint8_t box_rows() const { return u8(screen_layout::kBoxRows); }  // TextBox
  uint8_t box_columns() const { return u8(screen_layout::kBoxColumns); }
  uint8_t item_text_length() const { return u8(screen_layout::kItemTextLength); }  // Item
  uint8_t constant_length() const { return u8(screen_layout::kConstantLength); }   // Constant
  OperandNumber picture() const { return operand(screen_layout::kPictureOperand); }  // Entry, Menu, VarItem
  OperandNumber display_picture() const { return operand(screen_layout::kDisplayPicture); }  // Display
  uint8_t area_height() const { return u8(screen_layout::kAreaHeight); }                     // Area
  uint8_t area_width() const { return u8(screen_layout::kAreaWidth); }
};

// Readers of the fields every item has.
inline ScreenItemType item_type(const uint8_t* rec) { return static_cast<ScreenItemType>(rec[screen_layout::kItemType]); }
inline uint16_t item_flags(const uint8_t* rec) { return get_u16(rec + screen_layout::kItemFlags); }
inline int16_t item_operand(const uint8_t* rec, int at) { return get_i16(rec + at); }

// True for the declaration types that are screen items.
constexpr bool is_screen_item_type(int type) { return (type >= 9 && type <= 12) || (type >= 50 && type <= 56); }

// The size of a screen item record (from its type and flags), or 0 for a
// type that is no screen item.
int screen_item_size(const uint8_t* rec);

}  // namespace kestrel::values
