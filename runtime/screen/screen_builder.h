// Writes a screen declaration and its items into a module's declaration
// table and data area through a DeclarationBuilder, one call per item in
// painting order (screen_layout.h gives the records):
//
//   ScreenBuilder s(b, {.colour = 0x1F, .rows = 21, .cols = 46, .help = TOPIC});
//   s.area({.row = 2, .col = 2, .colour = 0x1F}, 19, 44);
//   s.constant({.row = 1, .col = 1, .colour = 0x1F, .flags = ScreenBuilder::kRunLength}, frame_top);
//   auto rows = s.repeat({.row = 3, .col = 2}, {.rows = 13, .index = INDEX});
//   s.entry({.row = 3, .col = 4, .colour = 0x1F, .repeat = rows}, {.picture = P, .variable = NAME});
//   s.finish();
//
// Texts of Item and Constant are stored in the data area; with the run-
// length flag they are coded (a run of four or more equal characters, and
// every 0xFF, becomes 0xFF, character, count). The items of a screen must
// follow it directly: declare the constants, pictures and variables they
// name first. finish() writes the item count and each Repeat's member count
// and first and last field; it must come before DeclarationBuilder::finish().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/values/declaration_builder.h"
#include "runtime/values/screen_layout.h"

namespace kestrel::screen {

using values::kNoOperand;
using values::OperandNumber;

struct ScreenOptions {
  uint16_t flags = 0;
  uint8_t colour = 0x07;
  uint8_t rows = 0, cols = 0;  // 0 = the whole console
  OperandNumber row = kNoOperand, col = kNoOperand, help = kNoOperand;
  uint8_t border = values::screen_layout::kNoBorder;
};
// What every item has.
struct ItemPlace {
  int row = 1, col = 1;
  uint8_t colour = 0x07;
  uint16_t flags = 0;
  OperandNumber repeat = kNoOperand;
};
// The cells of a Repeat group: `rows` cells down each column group,
// `columns` groups side by side, `row_step` rows between cells and
// `column_step` columns between groups; `index` is the variable that holds
// the current cell (none: the first).
struct RepeatOptions {
  int rows = 1;
  int columns = 1;
  int row_step = 1;
  int column_step = 1;
  OperandNumber index = kNoOperand;
};
// What the field items and menu items add.
struct FieldOptions {
  uint8_t select = 0x70;
  OperandNumber help = kNoOperand;
  OperandNumber picture = kNoOperand;
  OperandNumber back = kNoOperand;
  OperandNumber variable = kNoOperand;
};

class ScreenBuilder {
 public:
  static constexpr uint16_t kRunLength = values::screen_layout::kRunLength;

  ScreenBuilder(values::DeclarationBuilder& b, const ScreenOptions& screen);
  OperandNumber screen() const { return screen_; }

  OperandNumber repeat(const ItemPlace& p, const RepeatOptions& cells);
  // flags & kRunLength: the text is stored coded.
  OperandNumber constant(const ItemPlace& p, const std::string& text);
  // A Constant without text: colours `length` cells.
  OperandNumber colour_run(const ItemPlace& p, int length);
  OperandNumber item(const ItemPlace& p, const std::string& text, const FieldOptions& f = {},
                     OperandNumber op1 = kNoOperand, OperandNumber op2 = kNoOperand, OperandNumber op3 = kNoOperand);
  OperandNumber display(const ItemPlace& p, OperandNumber picture);
  OperandNumber entry(const ItemPlace& p, const FieldOptions& f);
  // Owns the next `items` Item and VarItem items.
  OperandNumber menu(const ItemPlace& p, const FieldOptions& f, int items);
  OperandNumber pause(const ItemPlace& p, OperandNumber prompt, uint8_t select = 0x70, OperandNumber help = kNoOperand);
  OperandNumber point(const ItemPlace& p, const FieldOptions& f, int height, int width);
  OperandNumber area(const ItemPlace& p, int height, int width);
  OperandNumber text_box(const ItemPlace& p, const FieldOptions& f, int rows, int cols);
  OperandNumber var_item(const ItemPlace& p, OperandNumber picture, const FieldOptions& f = {});
  void finish();

  // The run-length coding the builder uses (pure).
  static std::vector<uint8_t> run_length_code(const std::string& text);

 private:
  std::vector<uint8_t> prefix(values::ScreenItemType type, const ItemPlace& p) const;
  OperandNumber add(std::vector<uint8_t> record, const ItemPlace& p, bool field);
  uint32_t store_text(const ItemPlace& p, const std::string& text, int& length);

  struct RepeatMark {
    OperandNumber repeat = kNoOperand;
    int members = 0;
    int first_field = 0, last_field = 0;
  };

  values::DeclarationBuilder& b_;
  values::Module& module_;
  OperandNumber screen_ = kNoOperand;
  int items_ = 0, fields_ = 0;
  std::vector<RepeatMark> repeats_;
  bool finished_ = false;
};

}  // namespace kestrel::screen
