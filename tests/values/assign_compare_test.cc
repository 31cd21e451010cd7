// Comparison: the first operand's kind chooses Float64, 32-bit, 16-bit or
// text comparison; texts ignore trailing blanks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/values/assign.h"
#include "runtime/values/picture_notation.h"
#include "tests/values/assign_rig.h"

namespace kestrel::values {
namespace {

using test::AssignRig;

// Compares pairs of operands and checks the sign left in the machine's compare_flag: -1, 0 or 1
// for a first operand that is lower, equal or higher. Pairs are given as held values, as declared
// storage or as stack tops, and the last test calls compare_texts directly with its own Locale.
// This helper makes a held Decimal by letting assign_desc pack a Float64 into it; the rig it uses
// for that is temporary, and the descriptor is returned by value.
OperandDesc held_decimal(double value, int d, int f) {
  OperandDesc desc;
  desc.kind = OperandKind::DecimalHeld;
  desc.int_digits = static_cast<uint8_t>(d);
  desc.frac_digits = static_cast<uint8_t>(f);
  desc.length = static_cast<uint16_t>(decimal_width(d, f));
  AssignRig r;
  OperandDesc src = held_float64(value);
  assign_desc(r.m, src, desc);
  return desc;
}

TEST(Compare, ByTheFirstOperandsKind) {
  // The pair of kinds decides the result: "10" is below "9" as text, but above an Int32 9 as a
  // number. Narrowing the wider side would make some pairs equal, since 300 becomes 44 in a UInt8
  // and 70000 becomes 4464 in an Int16. A shorter text is compared as if blanks followed it, so
  // "ABC" is above "ABC" plus 0x01.
  struct Case { const char* name; OperandDesc a, b; int flag; };
  const std::vector<Case> cases = {
      {"ABC = ABC+blanks", held_text("ABC"), held_text("ABC   "), 0},
      {"ABC+blanks = ABC", held_text("ABC   "), held_text("ABC"), 0},
      {"ABC > ABC+0x01", held_text("ABC"), held_text(std::string("ABC\x01", 4)), 1},
      {"ABC+0x01 < ABC", held_text(std::string("ABC\x01", 4)), held_text("ABC"), -1},
      {"abc > ABC", held_text("abc"), held_text("ABC"), 1},
      {"ABD > ABCZ", held_text("ABD"), held_text("ABCZ"), 1},
      {"high bytes unsigned", held_text("\xE9"), held_text("z"), 1},
      {"texts 10 < 9", held_text("10"), held_text("9"), -1},
      {"text 10 > Int32 9", held_text("10"), held_int32(9), 1},
      {"Int32 9 < text 10", held_int32(9), held_text("10"), -1},
      {"Int16 300 > UInt8 44", held_int16(300), held_uint8(44), 1},
      {"UInt8 44 < Int16 300", held_uint8(44), held_int16(300), -1},
      {"UInt8 255 > Int16 -1", held_uint8(255), held_int16(-1), 1},
      {"Int32 70000 > Int16 4464", held_int32(70000), held_int16(4464), 1},
      {"Int16 4464 < Int32 70000", held_int16(4464), held_int32(70000), -1},
      {"Int32 1 < Float64 1.5", held_int32(1), held_float64(1.5), -1},
      {"Int16 1 < Float64 1.5", held_int16(1), held_float64(1.5), -1},
      {"Float64 0.5 > Int16 0", held_float64(0.5), held_int16(0), 1},
      {"Float64 1e10 > text 9e9", held_float64(1e10), held_text("9e9"), 1},
      {"Decimal 12.5 = Float64 12.5", held_decimal(12.5, 4, 2), held_float64(12.5), 0},
      {"Int16 2 < Decimal 2.5", held_int16(2), held_decimal(2.5, 3, 1), -1},
      {"Int32 -3 = Int32 -3", held_int32(-3), held_int32(-3), 0},
  };
  for (Case c : cases) {
    AssignRig r;
    // No case expects 7, so a comparison that fails to set the flag cannot pass.
    r.m.compare_flag = 7;
    compare_desc(r.m, c.a, c.b);
    EXPECT_EQ(r.m.compare_flag, c.flag) << c.name;
  }
}

// The groups are 300 characters long and agree in the first 280, 200 x's and 80 y's. Cut to 255
// characters they would compare equal.
TEST(Compare, TextStorageInPlaceOverItsWholeLength) {
  AssignRig r;
  r.b.begin_group();
  const OperandNumber a1 = r.b.text_var(200);
  const OperandNumber a2 = r.b.text_var(100);
  const OperandNumber a = r.b.end_group();
  r.b.begin_group();
  const OperandNumber b1 = r.b.text_var(200);
  const OperandNumber b2 = r.b.text_var(100);
  const OperandNumber b = r.b.end_group();
  const OperandNumber phone = r.b.pictured_var(r.b.picture(compile_picture("p(###) ###-####p")));
  const OperandNumber shown = r.b.text_var(14);
  r.b.finish();
  r.set(a1, held_text(std::string(200, 'x')));
  r.set(b1, held_text(std::string(200, 'x')));
  r.set(a2, held_text(std::string(80, 'y') + "1"));
  r.set(b2, held_text(std::string(80, 'y') + "2"));
  compare(r.m, a, b);
  EXPECT_EQ(r.m.compare_flag, -1);  // differs only after character 255
  compare(r.m, b, a);
  EXPECT_EQ(r.m.compare_flag, 1);

  // A pictured variable compares by its formatted characters.
  r.set(phone, held_int32(2125551234));
  r.set(shown, held_text("(212) 555-1234"));
  compare(r.m, phone, shown);
  EXPECT_EQ(r.m.compare_flag, 0);
}

TEST(Compare, StackOperandsArePoppedFirstOperandFirst) {
  AssignRig r;
  r.b.finish();
  // The 9 is pushed last and is read first, as operand a. Reading b first would compare 5 with 9
  // and give -1. Both entries are gone afterwards.
  r.m.int32_stack.push(5);
  r.m.int32_stack.push(9);
  compare(r.m, kInt32Top, kInt32Top);  // a = 9 (the top), b = 5
  EXPECT_EQ(r.m.compare_flag, 1);
  EXPECT_TRUE(r.m.int32_stack.empty());
}

TEST(CompareTexts, CollatingSequenceOnlyFromTheOptionsFile) {
  Locale locale;
  const uint8_t lower[] = "abc", upper[] = "ABC";
  EXPECT_EQ(compare_texts(locale, lower, 3, upper, 3), 1);
  auto block = locale.block();
  // Gives each lower-case letter the weight of its capital, 97 - 32 = 65 for 'a', so that "abc"
  // and "ABC" become equal once the table is loaded.
  for (int c = 'a'; c <= 'z'; ++c) block[c] = static_cast<uint8_t>(c - 32);
  block[' '] = 0x7F;  // weights do not apply to the rest of the longer text
  std::string file = {'\x86', '\xA7', '\0', '\0'};
  file.append(reinterpret_cast<const char*>(block.data()), block.size());
  // The comparisons below mean nothing without the new weights, so a failed load ends the test
  // here.
  ASSERT_TRUE(locale.load_options(file));
  EXPECT_EQ(compare_texts(locale, lower, 3, upper, 3), 0);
  const uint8_t padded[] = "ABC  ";
  EXPECT_EQ(compare_texts(locale, lower, 3, padded, 5), 0);
  // The longer text is now the first operand, so the rule for the remaining blanks is checked from
  // both sides.
  EXPECT_EQ(compare_texts(locale, padded, 5, lower, 3), 0);
}

}  // namespace
}  // namespace kestrel::values
