// clear: blank, lowest and highest values by declaration type, and the walk
// through groups, arrays, files and memos.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/values/assign.h"
#include "runtime/values/declarations.h"
#include "runtime/values/picture_notation.h"
#include "runtime/values/storage.h"
#include "runtime/values/calls.h"
#include "tests/values/assign_rig.h"
#include "tests/values/core_rig.h"

namespace kestrel::values {
namespace {

using test::AssignRig;

// Checks what clear writes for the three fills, which are passed as its last argument. The tests
// first put recognisable values into storage, clear one operand, and then compare raw bytes or
// converted values. Compound operands are built so that a walk that stops early or runs too far
// shows up: members follow a nested group, and neighbours outside the cleared range must keep
// their values. Most tests go through operand numbers, while the screen test hands a descriptor
// straight to clear_desc.
constexpr int kBlank = 0, kLowest = -1, kHighest = 1;

// Builds the run by count, so a run of zero bytes keeps its length, which a plain string literal
// would lose.
std::string repeat(int n, char c) { return std::string(static_cast<size_t>(n), c); }

// Gives the variables start values that differ from the results expected after a clear, so a clear
// that does nothing is noticed. The constant is declared with 77 and is not set again.
struct Scalars : AssignRig {
  Scalars() {
    u8 = b.uint8_var();
    i16 = b.int16_var();
    i32 = b.int32_var();
    f64 = b.float64_var();
    dec = b.decimal_var(3, 0);
    text = b.text_var(5);
    phone = b.pictured_var(b.picture(compile_picture("p(###) ###-####p")));
    constant = b.int16_const(77);
    b.finish();
    for (OperandNumber op : {u8, i16, i32, f64, dec}) set(op, held_int16(5));
    set(text, held_text("hello"));
    set(phone, held_int32(2125551234));
  }
  OperandNumber u8, i16, i32, f64, dec, text, phone, constant;
};

TEST(Clear, ScalarsByType) {
  // dec holds the raw bytes of a three-digit Decimal: a sign nibble and three digits make two
  // bytes, so 0x89 0x99 is -999 and 0x09 0x99 is 999. UInt8 has no negative values, so its lowest
  // value is 0, the same as blank.
  struct Case { int how; uint8_t u8; int16_t i16; int32_t i32; double f64; std::string dec; char fill; };
  const Case cases[] = {
      {kBlank, 0, 0, 0, 0.0, std::string("\x00\x00", 2), ' '},
      {kLowest, 0, -32767, -2147483647, -1.7976931348623E+308, "\x89\x99", '\x00'},
      {kHighest, 255, 32767, 2147483647, 1.7976931348623E+308, "\x09\x99", '\xFF'},
  };
  for (const Case& c : cases) {
    Scalars s;
    // The constant is cleared along with the variables on purpose: the call must be accepted and
    // the 77 must survive it.
    for (OperandNumber op : {s.u8, s.i16, s.i32, s.f64, s.dec, s.text, s.phone, s.constant}) clear(s.m, op, c.how);
    EXPECT_EQ(*s.storage(s.u8), c.u8) << c.how;
    EXPECT_EQ(get_i16(s.storage(s.i16)), c.i16) << c.how;
    EXPECT_EQ(get_i32(s.storage(s.i32)), c.i32) << c.how;
    // Compared exactly, so the limit must be this 14-digit value and not the slightly larger
    // maximum of a double.
    EXPECT_EQ(get_f64(s.storage(s.f64)), c.f64) << c.how;
    EXPECT_EQ(s.bytes(s.dec, 2), c.dec) << c.how;
    EXPECT_EQ(s.bytes(s.text, 5), repeat(5, c.fill)) << c.how;
    EXPECT_EQ(s.bytes(s.phone, 14), repeat(14, c.fill)) << c.how;  // without the picture
    EXPECT_EQ(int32_value(s.m, s.constant), 77) << c.how;
  }
}

TEST(Clear, LowestValuesKeepTheirSymmetry) {
  Scalars s;
  clear(s.m, s.i16, kLowest);
  // The lowest Int16 mirrors the highest, 32767, so it stops one short of the type's real minimum
  // of -32768.
  EXPECT_EQ(int32_value(s.m, s.i16), -32767);
  clear(s.m, s.dec, kLowest);
  EXPECT_EQ(text_value(s.m, s.dec), "-999");
  clear(s.m, s.dec, kHighest);
  EXPECT_EQ(text_value(s.m, s.dec), "999");
}

// The group holds i16, text, an inner group of i32 and dec, and then u8. Having u8 after the inner
// group shows that the walk returns to the outer level, and before and after mark its two ends.
TEST(Clear, GroupsAreWalkedThroughNestedMembers) {
  AssignRig r;
  const OperandNumber before = r.b.int16_var();
  const OperandNumber group = r.b.begin_group();
  const OperandNumber i16 = r.b.int16_var();
  const OperandNumber text = r.b.text_var(3);
  r.b.begin_group();
  const OperandNumber i32 = r.b.int32_var();
  const OperandNumber dec = r.b.decimal_var(3, 0);
  r.b.end_group();
  const OperandNumber u8 = r.b.uint8_var();
  r.b.end_group();
  const OperandNumber after = r.b.int16_var();
  r.b.finish();
  for (OperandNumber op : {before, i16, i32, dec, u8, after}) r.set(op, held_int16(9));
  r.set(text, held_text("abc"));

  clear(r.m, group, kLowest);
  EXPECT_EQ(int32_value(r.m, i16), -32767);
  EXPECT_EQ(r.bytes(text, 3), repeat(3, '\0'));
  EXPECT_EQ(int32_value(r.m, i32), -2147483647);
  EXPECT_EQ(r.bytes(dec, 2), "\x89\x99");
  // The lowest UInt8 is 0, so the change from 9 is what proves that the walk got here.
  EXPECT_EQ(int32_value(r.m, u8), 0);
  EXPECT_EQ(int32_value(r.m, before), 9);
  EXPECT_EQ(int32_value(r.m, after), 9);

  // This clear starts from the lowest values, so blank has to replace zero bytes with spaces in
  // the text and 0x89 0x99 with zero bytes in the Decimal.
  clear(r.m, group, kBlank);
  EXPECT_EQ(r.bytes(text, 3), "   ");
  EXPECT_EQ(r.bytes(dec, 2), std::string(2, '\0'));
}

TEST(Clear, ArraysOverAllSubscripts) {
  AssignRig r;
  const OperandNumber grid = r.b.array(DeclarationBuilder::Element::int16(), {2, 3});
  const OperandNumber names = r.b.array(DeclarationBuilder::Element::text(4), {3});
  const OperandNumber sums = r.b.array(DeclarationBuilder::Element::decimal(3, 0), {2});
  const OperandNumber after = r.b.int16_var();
  // Subscripts are passed as operand numbers, so the indexes 1 to 3 have to exist as declared
  // constants.
  const OperandNumber one = r.b.int16_const(1), two = r.b.int16_const(2), three = r.b.int16_const(3);
  r.b.finish();
  r.set(after, held_int16(9));
  // kElement carries no subscripts of its own, so subscript must choose the element before resolve
  // is called.
  auto element = [&](OperandNumber array, std::initializer_list<OperandNumber> subs) {
    subscript(r.m, array, subs);
    return resolve(r.m, kElement, Access::Write);
  };
  for (OperandNumber i : {one, two})
    for (OperandNumber j : {one, two, three}) {
      OperandDesc e = element(grid, {i, j});
      OperandDesc v = held_int16(5);
      assign_desc(r.m, v, e);
    }

  clear(r.m, grid, kHighest);
  clear(r.m, names, kHighest);
  clear(r.m, sums, kLowest);
  for (OperandNumber i : {one, two})
    for (OperandNumber j : {one, two, three}) {
      OperandDesc e = element(grid, {i, j});
      EXPECT_EQ(desc_int32(r.m, e), 32767);
    }
  for (OperandNumber i : {one, two, three}) {
    OperandDesc e = element(names, {i});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.storage), 4), repeat(4, '\xFF'));
  }
  for (OperandNumber i : {one, two}) {
    OperandDesc e = element(sums, {i});
    EXPECT_EQ(desc_text(r.m, e), "-999");
  }
  // This variable is declared right after the arrays, so its 9 would change if a fill ran past the
  // last one.
  EXPECT_EQ(int32_value(r.m, after), 9);
}

// The file and memo records are written byte by byte. The file names its record group and its memo
// by operand number, low byte first, and the memo names the file in return.
TEST(Clear, FileClearsItsRecordAndItsMemo) {
  AssignRig r;
  const OperandNumber record = r.b.begin_group();
  const OperandNumber name = r.b.text_var(4);
  const OperandNumber count = r.b.int32_var();
  r.b.end_group();
  const uint32_t memo_area = r.b.allocate(6);
  const uint16_t file_op = static_cast<uint16_t>(r.b.next_operand());
  // The file record needs the memo's number before the memo exists. Operand numbers advance by the
  // size of a record, and this one has nine bytes; the ASSERT below confirms the prediction.
  const auto memo_op = static_cast<uint16_t>(file_op + 9);
  auto lo = [](uint16_t v) { return static_cast<uint8_t>(v & 0xFF); };
  auto hi = [](uint16_t v) { return static_cast<uint8_t>(v >> 8); };
  const auto rec = static_cast<uint16_t>(record);
  const OperandNumber file = r.b.add_record({kFileDecl, lo(rec), hi(rec), 0, 0, 0, 0, lo(memo_op), hi(memo_op)});
  ASSERT_EQ(static_cast<uint16_t>(r.b.next_operand()), memo_op);
  // The memo's position is stored as high, low and then middle byte, so 0x012345 would be written
  // 01 45 23. The 6 matches the bytes allocated above.
  r.b.add_record({kMemoDecl, static_cast<uint8_t>(memo_area >> 16), static_cast<uint8_t>(memo_area & 0xFF),
                  static_cast<uint8_t>(memo_area >> 8 & 0xFF), 6, 0, lo(file_op), hi(file_op), 0});
  const uint16_t bare_op = static_cast<uint16_t>(r.b.next_operand());
  // Shares the record group with the first file but has 0xFFFF where the memo's number goes.
  const OperandNumber bare = r.b.add_record({kFileDecl, lo(rec), hi(rec), 0, 0, 0, 0, 0xFF, 0xFF});
  ASSERT_EQ(static_cast<uint16_t>(bare), bare_op);
  r.b.finish();
  uint8_t* memo = r.global.data.data() + memo_area;

  r.set(name, held_text("abcd"));
  r.set(count, held_int16(3));
  std::fill(memo, memo + 6, 'm');
  clear(r.m, file, kHighest);
  EXPECT_EQ(r.bytes(name, 4), repeat(4, '\xFF'));
  EXPECT_EQ(int32_value(r.m, count), 2147483647);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(memo), 6), repeat(6, '\xFF'));

  clear(r.m, file, kBlank);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(memo), 6), repeat(6, ' '));
  // Marks the memo again: clearing the second file must leave these bytes alone although both
  // files use the same record.
  std::fill(memo, memo + 6, 'm');
  clear(r.m, bare, kBlank);  // a file without a memo
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(memo), 6), repeat(6, 'm'));
}

TEST(Clear, ScreenFieldsShowTheFillUnformatted) {
  AssignRig r;
  r.b.finish();
  r.m.screen.field_live = [](const Module*, const uint8_t*) { return true; };
  const uint8_t decl[12] = {kScreenPicturedField};
  const std::vector<uint8_t> picture = compile_picture("p(###) ###-####p");
  OperandDesc field = test::screen_field(OperandKind::ScreenPictured, 4, 2, 14, decl);
  field.picture = picture.data();
  // The row is filled from column 1, while the field covers columns 2 to 15. After the clear one x
  // must remain on its left and two of the x's read on its right.
  r.m.platform.console.write(4, 1, repeat(20, 'x'), 0x07);
  clear_desc(r.m, field, kBlank);
  EXPECT_EQ(r.m.platform.console.read(4, 1, 17), "x" + repeat(14, ' ') + "xx");
  clear_desc(r.m, field, kHighest);
  EXPECT_EQ(r.m.platform.console.read(4, 2, 14), repeat(14, '\xFF'));
}

// A group passed by reference is cleared in its own module, whichever
// module the clearing procedure lives in.
TEST(Clear, GroupThroughAReferenceParameter) {
  test::CoreRig r;
  // These live outside the lambdas because the declaring lambdas fill them in and the bodies,
  // which capture by reference, read them when the procedures run.
  OperandNumber global_group = kNoOperand, global_member = kNoOperand, global_after = kNoOperand;
  OperandNumber param = kNoOperand, local_group = kNoOperand, local_member = kNoOperand;
  std::string local_seen;
  auto clr = r.procedure("CLR", 1, [&](DeclarationBuilder& d) { param = d.parameter(d.reference_param()); },
                         [&](Machine& m) { clear(m, param, kHighest); });
  auto outer = r.procedure("OUTER", 0, [&](DeclarationBuilder& d) {
    local_group = d.begin_group();
    local_member = d.int16_var();
    d.end_group();
  }, [&](Machine& m) {
    call(m, clr.record, kProcedureFrame, {local_group});
    // Saved as text while OUTER is still running, since the variable belongs to that procedure's
    // own declarations.
    local_seen = std::to_string(int32_value(m, local_member));
  });
  // The global group starts with a text and the local one does not, so walking the wrong module's
  // declarations would give different results.
  global_group = r.g.begin_group();
  r.g.text_var(2);
  global_member = r.g.int32_var();
  r.g.end_group();
  global_after = r.g.int32_var();
  r.finish_global();

  call(r.m, clr.record, kProcedureFrame, {global_group});
  EXPECT_EQ(int32_value(r.m, global_member), 2147483647);
  EXPECT_EQ(int32_value(r.m, global_after), 0);
  call(r.m, outer.record, kProcedureFrame);
  EXPECT_EQ(local_seen, "32767");
}

}  // namespace
}  // namespace kestrel::values
