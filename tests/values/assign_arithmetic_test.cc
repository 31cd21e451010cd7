// add, subtract, increment, decrement and concatenate: the destination's
// arithmetic, wrap-around, and the order in which operands are read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/values/assign.h"
#include "runtime/values/storage.h"
#include "tests/values/assign_rig.h"

namespace kestrel::values {
namespace {

using test::AssignRig;
using test::Fatal;

// Runs the arithmetic and concatenation entry points on declared variables and stack entries, then
// checks what they leave behind. A test builds one of these rigs, whose constructor declares the
// variables and then closes the declarations, so that operand numbers can be resolved. Start
// values go in through set, and an operation then takes operand numbers or descriptors, source
// before destination. Results are read back from storage or from the machine's stacks.
struct Operands : AssignRig {
  Operands() {
    u8 = b.uint8_var();
    i16 = b.int16_var();
    i32 = b.int32_var();
    f64 = b.float64_var();
    dec = b.decimal_var(4, 2);
    text = b.text_var(6);
    b.finish();
  }
  OperandNumber u8, i16, i32, f64, dec, text;
};

TEST(Arithmetic, InTheDestinationsArithmetic) {
  // dst is a pointer to member because the rig that owns the variable is built later, one per
  // case. Results follow the destination's type: 10 + 300 = 310 leaves 310 - 256 = 54 in a UInt8,
  // and 70000 leaves 70000 - 65536 = 4464 in an Int16. In the Decimal, 1 - 0.004 = 0.996 rounds to
  // 1.00 at two fraction digits.
  struct Case { const char* name; OperandNumber Operands::*dst; OperandDesc start, operand; int sign; std::string result; };
  const std::vector<Case> cases = {
      {"UInt8 255 + 1", &Operands::u8, held_uint8(255), held_int16(1), +1, "0"},
      {"UInt8 0 - 1", &Operands::u8, held_uint8(0), held_int16(1), -1, "255"},
      {"UInt8 10 + 300", &Operands::u8, held_uint8(10), held_int16(300), +1, "54"},
      {"Int16 32767 + 1", &Operands::i16, held_int16(32767), held_int16(1), +1, "-32768"},
      {"Int16 -32768 - 1", &Operands::i16, held_int16(-32768), held_int16(1), -1, "32767"},
      {"Int16 10 + Float64 2.9", &Operands::i16, held_int16(10), held_float64(2.9), +1, "12"},
      {"Int16 0 + Int32 70000", &Operands::i16, held_int16(0), held_int32(70000), +1, "4464"},
      {"Int32 2147483647 + 1", &Operands::i32, held_int32(2147483647), held_int16(1), +1, "-2147483648"},
      {"Int32 5 - text 7.9", &Operands::i32, held_int32(5), held_text("7.9"), -1, "-2"},
      {"Float64 1.5 + Int16 1", &Operands::f64, held_float64(1.5), held_int16(1), +1, "2.5"},
      {"Decimal 12.5 + 0.3", &Operands::dec, held_float64(12.5), held_float64(0.3), +1, "12.8"},
      {"Decimal 1 - 0.004", &Operands::dec, held_float64(1), held_float64(0.004), -1, "1"},
      {"text 12 + 3", &Operands::text, held_text("12"), held_int16(3), +1, "15    "},
      {"text 1 - 0.25", &Operands::text, held_text("1"), held_text("0.25"), -1, "0.75  "},
  };
  for (Case c : cases) {
    Operands o;
    const OperandNumber dst = o.*c.dst;
    o.set(dst, c.start);
    OperandDesc d = resolve(o.m, dst, Access::Write);
    if (c.sign > 0) add_desc(o.m, c.operand, d);
    else subtract_desc(o.m, c.operand, d);
    // Reading back as text lets one column hold the results of all types, and shows the blanks
    // that fill a Text variable to six characters.
    EXPECT_EQ(text_value(o.m, dst), c.result) << c.name;
  }
}

TEST(Arithmetic, OperandNumbersAndSteps) {
  Operands o;
  o.set(o.i16, held_int16(32767));
  o.set(o.u8, held_uint8(254));
  increment(o.m, o.i16);
  increment(o.m, o.u8);
  EXPECT_EQ(get_i16(o.storage(o.i16)), -32768);
  EXPECT_EQ(*o.storage(o.u8), 255);
  decrement(o.m, o.i16);
  EXPECT_EQ(get_i16(o.storage(o.i16)), 32767);
  // i32 was never set, so the sum relies on fresh storage reading as zero: 0 + 32767 - 255 =
  // 32512.
  add(o.m, o.i16, o.i32);
  subtract(o.m, o.u8, o.i32);
  EXPECT_EQ(get_i32(o.storage(o.i32)), 32767 - 255);
}

TEST(Arithmetic, DestinationIsReadBeforeTheSource) {
  Operands o;
  o.m.int32_stack.push(10);
  o.m.int32_stack.push(3);
  // Both descriptors name the stack top, not a fixed slot, so the order of reading picks the
  // values. The destination takes 3 and the source then takes 10; the other order would give 10 -
  // 3 = 7.
  OperandDesc top = resolve(o.m, kInt32Top, Access::Write);
  OperandDesc next = resolve(o.m, kInt32Top, Access::Read);
  subtract_desc(o.m, next, top);  // 3 (the top, read first as D) - 10
  ASSERT_EQ(o.m.int32_stack.size(), 1u);
  EXPECT_EQ(o.m.int32_stack.top(), -7);
}

TEST(Arithmetic, Float64OverflowFollowsSwitchM) {
  Operands o;
  o.set(o.f64, held_float64(1e308));
  OperandDesc d = resolve(o.m, o.f64, Access::Write);
  OperandDesc big = held_float64(1e308);
  add_desc(o.m, big, d);
  EXPECT_DOUBLE_EQ(get_f64(o.storage(o.f64)), 0.0);
  o.m.switches.slots[6] = "Y";
  // The first overflow left 0 here. The start value is put back so that the last check can show
  // that a stop leaves the destination unchanged.
  o.set(o.f64, held_float64(1e308));
  try {
    add_desc(o.m, big, d);
    ADD_FAILURE() << "no fatal error";
  } catch (const Fatal& f) {
    EXPECT_EQ(f.code, 26);
  }
  EXPECT_DOUBLE_EQ(get_f64(o.storage(o.f64)), 1e308);
}

TEST(Concatenate, JoinsTextsAndCutsTo255) {
  Operands o;
  // The destination entry must be on the stack before it is resolved; the 200 characters then
  // replace this empty one.
  o.m.text_stack.push(TextEntry{});
  TextEntry start;
  start.length = 200;
  std::fill(start.chars, start.chars + 200, 'a');
  o.m.text_stack.top() = start;
  OperandDesc top = resolve(o.m, kTextTop, Access::Write);
  OperandDesc tail = held_text(std::string(100, 'b'));
  concatenate_desc(o.m, tail, top);
  const TextEntry e = o.m.text_stack.pop();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.chars), e.length), std::string(200, 'a') + std::string(55, 'b'));

  // Numbers join as their text; a Text variable keeps its blanks and length.
  o.set(o.text, held_text("AB"));
  o.set(o.i16, held_int16(-4));
  // The variable joins with all its six characters, giving "AB    -4", and the cut back to six
  // drops the number again.
  concatenate(o.m, o.i16, o.text);
  EXPECT_EQ(o.bytes(o.text, 6), "AB    ");
  o.set(o.text, held_text("ABCDE"));
  concatenate(o.m, o.i16, o.text);
  EXPECT_EQ(o.bytes(o.text, 6), "ABCDE ");
  o.set(o.text, held_text("12"));
  o.set(o.f64, held_float64(0.5));
  OperandDesc f = resolve(o.m, o.f64, Access::Write);
  OperandDesc digits = held_text("7");
  concatenate_desc(o.m, digits, f);  // "0.5" + "7"
  EXPECT_DOUBLE_EQ(get_f64(o.storage(o.f64)), 0.57);
}

}  // namespace
}  // namespace kestrel::values
