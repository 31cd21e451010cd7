// An array shown in a repeat group: each cell of the field is one element.
#include <gtest/gtest.h>

#include "runtime/values/assign.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/picture_notation.h"
#include "runtime/values/resolve.h"
#include "tests/screen/screen_rig.h"

namespace kestrel::screen {
namespace {

using values::OperandNumber;

// Three rows of a repeat group, an entry in them over an array of three
// Text 5, and a single entry over a Text 5 beside them.
struct Rows : ScreenRig {
  OperandNumber screen = kNoOperand, index = kNoOperand, names = kNoOperand, single = kNoOperand, one = kNoOperand;
  Rows() {
    const OperandNumber text5 = g.picture(values::compile_picture("s5"));
    index = g.int16_var();
    one = g.int16_const(1);
    names = g.array(values::DeclarationBuilder::Element::text(5), {3});
    single = g.text_var(5);
    ScreenBuilder s(g, {.colour = 0x17});
    screen = s.screen();
    const OperandNumber rows = s.repeat({.row = 5, .col = 10}, {.rows = 3, .index = index});
    s.entry({.row = 5, .col = 10, .colour = 0x1F, .repeat = rows}, {.select = 0x70, .picture = text5, .variable = names});
    s.entry({.row = 5, .col = 30, .colour = 0x1F, .repeat = rows}, {.select = 0x70, .picture = text5, .variable = single});
    s.finish();
    finish_global();
    for (int i = 1; i <= 3; ++i) set(element(i), std::string("name") + static_cast<char>('0' + i));
    set(single, "solo");
  }
  OperandNumber element(int i) {
    m.int32_stack.push(i);
    values::subscript(m, names, {values::kInt32Top});
    return values::kElement;
  }
  void set(OperandNumber op, const std::string& text) {
    values::OperandDesc src = values::held_text(text);
    values::OperandDesc dst = values::resolve(m, op, values::Access::Write);
    values::assign_desc(m, src, dst);
  }
  std::string text(OperandNumber op) { return values::text_value(m, op); }
  void set_index(int i) { set(index, std::to_string(i)); }
};

TEST(FieldArrays, EachCellShowsAndTakesItsOwnElement) {
  Rows r;
  OPENSCREEN(r.e, r.screen);
  for (int i = 1; i <= 3; ++i) {
    r.set_index(i);
    SHOWFIELDS(r.e);
  }
  EXPECT_EQ(r.row_text(5, 10, 5), "name1");
  EXPECT_EQ(r.row_text(6, 10, 5), "name2");
  EXPECT_EQ(r.row_text(7, 10, 5), "name3");
  EXPECT_EQ(r.row_text(6, 30, 5), "solo ");  // a plain variable is the same in every cell

  // Each cell's saved value is its own element as it was at the opening.
  for (int i = 1; i <= 3; ++i) r.set(r.element(i), "xxxxx");
  r.set_index(2);
  TAKEFIELDS(r.e, r.one);
  EXPECT_EQ(r.text(r.element(2)), "name2");
  EXPECT_EQ(r.text(r.element(1)), "xxxxx");
  EXPECT_EQ(r.text(r.element(3)), "xxxxx");
}

}  // namespace
}  // namespace kestrel::screen
