// The assignment table: every family of source and destination, the stack
// and screen kinds, pictured operands and the floating-point exception rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/values/assign.h"
#include "runtime/values/conversions.h"
#include "runtime/values/picture_notation.h"
#include "runtime/values/storage.h"
#include "tests/values/assign_rig.h"

namespace kestrel::values {
namespace {

using test::AssignRig;
using test::Fatal;

// One variable of every storage type.
struct Variables : AssignRig {
  // The declarations must be complete before finish, and storage can be resolved only after it.
  // The Decimals differ in digit counts so that copying between them has to convert, and the
  // picture makes phone 14 characters long.
  Variables() {
    i32 = b.int32_var();
    i16 = b.int16_var();
    u8 = b.uint8_var();
    f64 = b.float64_var();
    dec31 = b.decimal_var(3, 1);
    dec42 = b.decimal_var(4, 2);
    text10 = b.text_var(10);
    phone = b.pictured_var(b.picture(compile_picture("p(###) ###-####p")));
    b.finish();
  }
  // These read the stored bytes as the type itself, so a check does not pass through the number
  // conversions under test.
  int32_t get32() { return get_i32(storage(i32)); }
  int16_t get16() { return get_i16(storage(i16)); }
  OperandNumber i32, i16, u8, f64, dec31, dec42, text10, phone;
};

TEST(AssignTable, TextIntoNumbers) {
  // One text goes into five destinations. 70000 fits the Int32, leaves 4464 in the Int16 and 112
  // in the UInt8, and is too large for three integer digits, so the Decimal takes its highest
  // value, 999.9. -3.45 is cut to -3 in the integers but rounded to -3.5 in the Decimal.
  struct Case { const char* text; int32_t i32; int16_t i16; uint8_t u8; double f64; std::vector<uint8_t> dec31; };
  const std::vector<Case> cases = {
      {"  12.76 ", 12, 12, 12, 12.76, {0x00, 0x12, 0x80}},
      {"70000", 70000, 4464, 112, 70000, {0x09, 0x99, 0x90}},
      {"-40000", -40000, -7232, 192, -40000, {0x89, 0x99, 0x90}},
      {"-3.45", -3, -3, 253, -3.45, {0x80, 0x03, 0x50}},
      {"PHONE", 0, 0, 0, 0, {0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    Variables v;
    for (OperandNumber dst : {v.i32, v.i16, v.u8, v.f64, v.dec31}) v.set(dst, held_text(c.text));
    EXPECT_EQ(v.get32(), c.i32) << c.text;
    EXPECT_EQ(v.get16(), c.i16) << c.text;
    EXPECT_EQ(*v.storage(v.u8), c.u8) << c.text;
    EXPECT_DOUBLE_EQ(get_f64(v.storage(v.f64)), c.f64) << c.text;
    // A sign, three integer digits and one fraction digit take five nibbles, so the Decimal
    // occupies three bytes.
    EXPECT_EQ(std::vector<uint8_t>(v.storage(v.dec31), v.storage(v.dec31) + 3), c.dec31) << c.text;
  }
}

TEST(AssignTable, NumbersIntoNumbers) {
  Variables v;
  // All expected values are compared as Int32, whatever the destination's type. -2.9 loses its
  // fraction and gives -2, and 300 - 256 = 44 remains in a UInt8.
  struct Case { OperandDesc src; OperandNumber dst; int32_t expected; };
  const std::vector<Case> cases = {
      {held_float64(40000.0), v.i16, 7232},   {held_float64(-40000.0), v.i16, -7232},
      {held_float64(65536.0), v.i16, 0},      {held_float64(-2.9), v.i32, -2},
      {held_int32(70000), v.i16, 4464},       {held_int32(-1), v.i16, -1},
      {held_int32(300), v.u8, 44},            {held_int16(-1), v.u8, 255},
      {held_int16(-1), v.i32, -1},            {held_uint8(200), v.i16, 200},
      {held_uint8(200), v.i32, 200},          {held_int16(-5), v.f64, -5},
  };
  for (const Case& c : cases) {
    v.set(c.dst, c.src);
    EXPECT_EQ(int32_value(v.m, c.dst), c.expected) << "kind " << int(c.src.kind);
  }
}

TEST(AssignTable, NumbersIntoText) {
  Variables v;
  struct Case { OperandDesc src; const char* text; };
  // -2147483647 has eleven characters, so its last digit is lost in the ten-character variable
  // without an error.
  const std::vector<Case> cases = {
      {held_float64(1.5e20), "1.5e+20   "}, {held_float64(0.25), "0.25      "},
      {held_float64(100.0), "100       "}, {held_int16(-5), "-5        "},
      {held_int32(-2147483647), "-214748364"}, {held_uint8(200), "200       "},
  };
  for (const Case& c : cases) {
    v.set(v.text10, c.src);
    EXPECT_EQ(v.bytes(v.text10, 10), c.text);
  }
  // The Decimal stores 0012.50, but its text form has no outer zeros.
  v.set(v.dec42, held_float64(12.5));
  v.set(v.text10, resolve(v.m, v.dec42, Access::Read));
  EXPECT_EQ(v.bytes(v.text10, 10), "12.5      ");
}

TEST(AssignTable, DecimalIntoDecimal) {
  Variables v;
  // Same digit counts: the bytes are copied as they are (even a stray pad nibble).
  OperandDesc src;
  // Built by hand because packing a number would leave the last nibble zero, and this test needs
  // it set. The nibbles are the sign 0, the digits 0012 and 75, and then 3.
  src.kind = OperandKind::DecimalHeld;
  src.int_digits = 4;
  src.frac_digits = 2;
  const uint8_t odd[] = {0x00, 0x01, 0x27, 0x53};  // 12.75
  std::copy(odd, odd + 4, src.packed);
  v.set(v.dec42, src);
  EXPECT_EQ(v.bytes(v.dec42, 4), std::string(reinterpret_cast<const char*>(odd), 4));
  // Other digit counts: through Float64, rounded to the destination's fraction.
  v.set(v.dec31, resolve(v.m, v.dec42, Access::Read));
  // 12.75 has one fraction digit too many for this destination and is stored as 012.8.
  EXPECT_EQ(v.bytes(v.dec31, 3), std::string("\x00\x12\x80", 3));
  EXPECT_DOUBLE_EQ(float64_value(v.m, v.dec31), 12.8);
}

TEST(AssignTable, WideDecimalsKeepTheirDeclaredLayout) {
  // Digit counts beyond what a held Decimal carries: the storage still has
  // the sign nibble, then d integer digits, then f fraction digits.
  struct Case { int d, f; double value; };
  // With the sign, 20 and 20 digits need 41 nibbles, or 21 bytes, and 40 and 2 digits need 43, or
  // 22 bytes.
  const Case cases[] = {{31, 0, 5}, {20, 20, -12.5}, {40, 2, 7.25}};
  for (const Case& c : cases) {
    AssignRig r;
    const OperandNumber dec = r.b.decimal_var(c.d, c.f);
    r.b.finish();
    r.set(dec, held_float64(c.value));
    const int width = decimal_width(c.d, c.f);
    std::vector<uint8_t> expected(static_cast<size_t>(width));
    // The expected bytes come from pack_decimal called directly, so the test checks that
    // assignment keeps the declared digit counts.
    pack_decimal(c.value, c.d, c.f, expected.data());
    EXPECT_EQ(std::vector<uint8_t>(r.storage(dec), r.storage(dec) + width), expected) << c.d << "," << c.f;
    EXPECT_DOUBLE_EQ(float64_value(r.m, dec), c.value) << c.d << "," << c.f;
  }
  // A held Decimal keeps to its 16 bytes whatever digit counts it claims.
  AssignRig r;
  OperandDesc held;
  held.kind = OperandKind::DecimalHeld;
  held.int_digits = 40;
  held.frac_digits = 2;
  // The claimed counts would need 22 bytes, more than packed is meant to hold. The fill has to
  // stop after 16 and still start with a zero sign nibble, hence 0x09 before the 0x99 bytes.
  clear_desc(r.m, held, 1);
  std::vector<uint8_t> highest(16, 0x99);
  highest[0] = 0x09;
  EXPECT_EQ(std::vector<uint8_t>(held.packed, held.packed + 16), highest);
}

TEST(AssignTable, TextIntoTextCutsOrPads) {
  Variables v;
  // Sixteen characters go into ten, so the last six are dropped.
  v.set(v.text10, held_text("ABCDEFGHIJKLMNOP"));
  EXPECT_EQ(v.bytes(v.text10, 10), "ABCDEFGHIJ");
  v.set(v.text10, held_text("AB"));
  EXPECT_EQ(v.bytes(v.text10, 10), "AB        ");
  OperandDesc held = held_text("");
  OperandDesc src = resolve(v.m, v.text10, Access::Read);
  // A held text has no declared length, so it takes all ten characters, trailing blanks included.
  assign_desc(v.m, src, held);
  EXPECT_EQ(held.text, "AB        ");  // a held text keeps the source's length
  EXPECT_EQ(held.length, 10);
  EXPECT_EQ(held_text(std::string(300, 'x')).text.size(), 255u);
}

TEST(AssignTable, CompositeBeyond255Characters) {
  AssignRig r;
  const OperandNumber group = r.b.begin_group();
  const OperandNumber first = r.b.text_var(200);
  const OperandNumber second = r.b.text_var(100);
  r.b.end_group();
  const OperandNumber after = r.b.text_var(5);
  // The copy is split 150 + 150 while the source is split 200 + 100. The characters must move as
  // one run, without regard to where the members begin.
  r.b.begin_group();
  r.b.text_var(150);
  r.b.text_var(150);
  const OperandNumber copy = r.b.end_group();
  const OperandNumber tail = r.b.text_var(5);
  r.b.finish();
  r.set(first, held_text(std::string(200, 'A')));
  r.set(second, held_text(std::string(100, 'B')));
  r.set(after, held_text("KEEP"));

  // A text value stops at 255 characters: 200 from the first member and 55 from the second.
  EXPECT_EQ(text_value(r.m, group), std::string(200, 'A') + std::string(55, 'B'));
  // Into other storage it moves whole: nothing after the 255th character is lost.
  assign(r.m, group, copy);
  EXPECT_EQ(r.bytes(copy, 300), std::string(200, 'A') + std::string(100, 'B'));
  assign(r.m, group, tail);
  EXPECT_EQ(r.bytes(tail, 5), "AAAAA");
  // A text assigned to a group is padded over its whole length of 300, which wipes the second
  // member as well. The variable behind the group must stay as it was.
  r.set(group, held_text("short"));
  EXPECT_EQ(r.bytes(group, 300), "short" + std::string(295, ' '));
  EXPECT_EQ(r.bytes(after, 5), "KEEP ");
}

TEST(AssignTable, StackKindsPopAndPush) {
  Variables v;
  // Reading a stack kind removes its top entry and writing one adds an entry. Each push below goes
  // to a different stack, so the stacks can be checked one by one.
  v.m.int32_stack.push(70000);
  assign(v.m, kInt32Top, v.i16);
  EXPECT_EQ(v.get16(), 4464);
  EXPECT_TRUE(v.m.int32_stack.empty());

  v.set(v.text10, held_text("12.5"));
  assign(v.m, v.text10, kFloat64Top);
  assign(v.m, v.text10, kTextTop);
  assign(v.m, v.f64, kInt32Top);
  ASSERT_EQ(v.m.float64_stack.size(), 1u);
  EXPECT_DOUBLE_EQ(v.m.float64_stack.top(), 12.5);
  const TextEntry e = v.m.text_stack.pop();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.chars), e.length), "12.5      ");
  EXPECT_EQ(v.m.int32_stack.pop(), 0);  // the Float64 variable still holds 0

  // Takes the 12.5 pushed above and drops the fraction.
  assign(v.m, kFloat64Top, v.i32);
  EXPECT_EQ(v.get32(), 12);
  EXPECT_THROW(assign(v.m, kTextTop, v.text10), Fatal);  // empty Text stack
}

TEST(AssignTable, LiteralsAreInt16) {
  Variables v;
  assign_literal(v.m, -1, v.u8);
  // As an Int16 the same literal gives 255 in a UInt8 and the characters "-1" in a text.
  assign_literal(v.m, -1, v.text10);
  EXPECT_EQ(*v.storage(v.u8), 255);
  EXPECT_EQ(v.bytes(v.text10, 10), "-1        ");
}

TEST(AssignTable, PicturedDestinationsFormatNumbersOnly) {
  Variables v;
  // A text source is stored as it stands and padded to 14; the picture is not applied although the
  // text consists of digits.
  v.set(v.phone, held_text("2125551234"));
  EXPECT_EQ(v.bytes(v.phone, 14), "2125551234    ");
  // The digits are chosen to fit an Int32, whose limit is 2147483647, so the number can also be
  // read back as one below.
  v.set(v.phone, held_int32(2125551234));
  EXPECT_EQ(v.bytes(v.phone, 14), "(212) 555-1234");
  // Read as text it is the characters; read as a number, through the picture.
  EXPECT_EQ(text_value(v.m, v.phone), "(212) 555-1234");
  EXPECT_EQ(int32_value(v.m, v.phone), 2125551234);
  assign(v.m, v.phone, v.f64);
  EXPECT_DOUBLE_EQ(get_f64(v.storage(v.f64)), 2125551234.0);
}

struct ScreenFields : Variables {
  ScreenFields() {
    // The hook holds a pointer to this object and looks up live at each call, so a test can change
    // the flag later. A copied rig would still have a hook that reads the flag of the first one.
    m.screen.field_live = [this](const Module*, const uint8_t*) { return live; };
    box[0] = kScreenMultiRow;
    box[19] = 2;  // rows
    box[20] = 4;  // columns
  }
  std::string row_text(int row, int col, int n) { return m.platform.console.read(row, col, n); }
  bool live = true;
  uint8_t text_field[12] = {kScreenTextField};
  // Only the bytes set in the constructor differ from zero: the kind and the row and column
  // counts.
  uint8_t box[21] = {};
};

TEST(AssignTable, LiveScreenFieldsShowAndRead) {
  ScreenFields s;
  OperandDesc field = test::screen_field(OperandKind::ScreenText, 3, 5, 6, s.text_field);
  OperandDesc src = held_int16(42);
  assign_desc(s.m, src, field);
  // Reads one column more than the field has, to show that the write stays within six characters.
  EXPECT_EQ(s.row_text(3, 5, 7), "42     ");
  // Column 10 is the last of the field's columns 5 to 10, so the padding blanks must carry the
  // field's colours too.
  EXPECT_EQ(s.m.platform.console.get(3, 10).attr, 0x1E);
  EXPECT_EQ(desc_text(s.m, field), "42    ");
  EXPECT_EQ(desc_int32(s.m, field), 42);

  // The descriptor's length is the width of one row; the number of rows comes from the
  // declaration. Seven characters therefore split into "ABCD" and "EFG", and reading back joins
  // both rows into eight.
  OperandDesc box = test::screen_field(OperandKind::ScreenText, 10, 1, 4, s.box);
  OperandDesc long_text = held_text("ABCDEFG");
  assign_desc(s.m, long_text, box);
  EXPECT_EQ(s.row_text(10, 1, 5), "ABCD ");
  EXPECT_EQ(s.row_text(11, 1, 5), "EFG  ");
  EXPECT_EQ(desc_text(s.m, box), "ABCDEFG ");
}

TEST(AssignTable, ScreenFieldsThatAreNotLive) {
  ScreenFields s;
  // Put straight on the console, so the check below can tell a skipped write from one that blanked
  // the field.
  s.m.platform.console.write(3, 5, "OLD", 0x07);
  s.live = false;
  OperandDesc field = test::screen_field(OperandKind::ScreenText, 3, 5, 6, s.text_field);
  OperandDesc src = held_text("NEW");
  assign_desc(s.m, src, field);
  EXPECT_EQ(s.row_text(3, 5, 3), "OLD");
  EXPECT_EQ(desc_text(s.m, field), "      ");
  // The number 77 is on the screen at the field's place, yet the field reads as 0 because it is
  // not live.
  s.m.platform.console.write(3, 5, "77", 0x07);
  EXPECT_EQ(desc_int32(s.m, field), 0);
  // A field the resolver placed nowhere (row 0) is not live either.
  s.live = true;
  OperandDesc nowhere = test::screen_field(OperandKind::ScreenText, 0, 0, 6, s.text_field);
  assign_desc(s.m, src, nowhere);
  // Looks at the top left corner, where a position of 0, 0 might otherwise have been drawn.
  EXPECT_EQ(s.row_text(1, 1, 3), "   ");
}

TEST(AssignTable, ScreenPicturedField) {
  ScreenFields s;
  const std::vector<uint8_t> picture = compile_picture("p(###) ###-####p");
  OperandDesc field = test::screen_field(OperandKind::ScreenPictured, 5, 10, 14, s.text_field);
  // The descriptor only points into the vector, so the vector has to live as long as the field is
  // used.
  field.picture = picture.data();
  // Given as Float64 because this number is above the Int32 limit of 2147483647.
  OperandDesc number = held_float64(5551234567.0);
  assign_desc(s.m, number, field);
  EXPECT_EQ(s.row_text(5, 10, 14), "(555) 123-4567");
  EXPECT_DOUBLE_EQ(desc_float64(s.m, field), 5551234567.0);
  OperandDesc text = held_text("5551234567");
  assign_desc(s.m, text, field);
  EXPECT_EQ(s.row_text(5, 10, 14), "5551234567    ");
  s.live = false;
  EXPECT_DOUBLE_EQ(desc_float64(s.m, field), 0.0);
}

TEST(AssignFloatException, ResultIsZeroUnlessSwitchMAsksToStop) {
  for (const char* m_switch : {"", "N", "Y", " "}) {
    Variables v;
    v.m.switches.slots[6] = m_switch;  // M
    const bool stops = std::string(m_switch) == "Y" || std::string(m_switch) == " ";
    // Starting from 7 separates the outcomes: 0 means the exception was absorbed, and 7 means the
    // program stopped before storing.
    v.set(v.f64, held_float64(7.0));
    v.set(v.i16, held_int16(7));
    try {
      // When the switch asks to stop, this line throws, so the Int16 assignment below runs only
      // for "" and "N".
      v.set(v.f64, held_text("1E400"));
      v.set(v.i16, held_text("1E400"));  // text to integer reads no exponent: 1
      EXPECT_FALSE(stops) << m_switch;
      EXPECT_DOUBLE_EQ(get_f64(v.storage(v.f64)), 0.0);
      EXPECT_EQ(v.get16(), 1);
    } catch (const Fatal& f) {
      EXPECT_TRUE(stops) << m_switch;
      EXPECT_EQ(f.code, 26);
      EXPECT_DOUBLE_EQ(get_f64(v.storage(v.f64)), 7.0);
    }
  }
}

// Signals whose exception flag the platform raised during the step.
class RaisingSignals : public test::TestSignals {
 public:
  // Sets the flag to raising instead of resetting it, so with raising on, the flag is still up
  // when it is looked at after a step that was itself harmless.
  void clear_fp_exception() override { fp = raising; }
  bool raising = false;
};

// Builds the machine by hand, because the rig brings its own platform and this test has to put in
// other signals. There is no module to declare variables in, so the destination descriptor points
// at four local bytes.
TEST(AssignFloatException, ReportedByThePlatform) {
  test::TestPlatform tp;
  RaisingSignals signals;
  platform::Platform p{tp.console, tp.keyboard, tp.clock, *tp.files, signals, tp.env, tp.devices};
  Machine m(p);
  m.fatal_hook = [](int code, const std::string& detail) { throw Fatal{code, detail}; };
  uint8_t i32[4] = {};
  OperandDesc dst;
  dst.kind = OperandKind::Int32Ref;
  dst.length = 4;
  dst.storage = i32;

  OperandDesc src = held_float64(12.0);
  assign_desc(m, src, dst);
  EXPECT_EQ(get_i32(i32), 12);
  signals.raising = true;
  // This is the assignment that stored 12 above. Only the raised flag differs, and it turns the
  // result into 0.
  assign_desc(m, src, dst);
  EXPECT_EQ(get_i32(i32), 0);
  OperandDesc int_src = held_int16(5);  // no Float64 step: no exception
  assign_desc(m, int_src, dst);
  EXPECT_EQ(get_i32(i32), 5);
  // With the switch on, the same flag ends in a fatal error instead of a zero.
  m.switches.slots[6] = "Y";
  EXPECT_THROW(assign_desc(m, src, dst), Fatal);
}

}  // namespace
}  // namespace kestrel::values
