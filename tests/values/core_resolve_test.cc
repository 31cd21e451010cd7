/*
 * Checks how operand numbers become descriptors giving kind, length, storage and owning module,
 * and how subscripts, references and screen fields change the outcome. Expected addresses are
 * worked out from the raw declaration bytes rather than taken from another resolve call. Several
 * tests write index values and reference slots straight into module data, which is possible only
 * after the builders have finished and the offsets are settled. Numbers without the global bit
 * refer to the current module, so a test switches that module before using a procedure's operands.
 */
#include "runtime/values/resolve.h"

#include <gtest/gtest.h>

#include "runtime/values/assign.h"
#include "runtime/values/declarations.h"
#include "tests/values/core_rig.h"

namespace kestrel::values {
namespace {

using test::CoreRig;
using test::expect_fatal;

// The low 15 bits of an operand number are the byte position of its record in decls; the top bit
// only selects the global table and is masked off. The 24-bit data offset follows the record's
// first byte, so this does not suit reference parameters, whose offset starts one byte later.
uint32_t offset_of(Module& module, OperandNumber n) {
  return get_offset24(&module.decls[static_cast<uint16_t>(n) & 0x7FFF] + 1);
}

// A picture record from its width byte: class in the flags byte, no template
// needed for what resolution looks at.
std::vector<uint8_t> picture_bytes(int width, int cls) {
  // Sized once: growing the vector after writing to it makes g++ 12 at -O3
  // see a copy beyond its end that cannot happen.
  std::vector<uint8_t> p(cls == 5 ? 24 : 24 + 2 * static_cast<size_t>(width), 0);
  // The width is kept in one byte, so it must not exceed 255. Width 8 with class 0 makes a record
  // of 24 + 2 x 8 = 40 bytes.
  p[0] = static_cast<uint8_t>(width);
  // Class 5 gives 0x15 and class 0 gives 0x10.
  p[1] = static_cast<uint8_t>(0x10 | cls);
  return p;
}

TEST(Resolve, EachFailureRaisesItsCode) {
  CoreRig r;
  OperandNumber proc = r.g.procedure_record("P", 0);
  OperandNumber constant = r.g.int16_const(5);
  OperandNumber text = r.g.text_var(4);
  OperandNumber index = r.g.int16_var();
  OperandNumber array = r.g.array(DeclarationBuilder::Element::int16(), {3, 2});
  OperandNumber ref = r.g.reference_param(0);
  // Two Int16 elements laid over the last three bytes of the data area
  // (the dimension list of one dimension takes five more).
  OperandNumber over_end = r.g.array_at(r.g.data_size() + 5 - 3, DeclarationBuilder::Element::int16(), {2});
  r.finish_global();
  // Confirms the layout the last case depends on: only three bytes remain from the array's start.
  // Element 1 takes bytes 0 and 1, while element 2 needs bytes 2 and 3 and runs one byte over.
  ASSERT_EQ(r.global.data.size(), offset_of(r.global, over_end) + 3);
  // Writes the index without going through assignment, so a failure in a case can come only from
  // the call under test.
  auto set_index = [&](int16_t v) { put_u16(&r.global.data[offset_of(r.global, index)], static_cast<uint16_t>(v)); };

  struct Case {
    const char* what;
    std::function<void()> body;
    int code;
  };
  // Code 21 covers a wrong number of subscripts, a value out of range and an element outside the
  // data. With bounds 3 and 2, the index 3 is valid for the first dimension and fails on the
  // second.
  std::vector<Case> cases = {
      {"read a procedure record", [&] { resolve(r.m, proc, Access::Read); }, 1000},
      {"write a constant", [&] { resolve(r.m, constant, Access::Write); }, 1001},
      {"operand -1", [&] { resolve(r.m, kNoOperand, Access::Read); }, 1011},
      {"operand -6", [&] { resolve(r.m, kNoOperandAlt, Access::Read); }, 1011},
      {"subscript a text", [&] { subscript(r.m, text, {index}); }, 1012},
      {"one subscript for two dimensions", [&] { set_index(1); subscript(r.m, array, {index}); }, 21},
      {"subscript 0", [&] { set_index(0); subscript(r.m, array, {index, index}); }, 21},
      {"subscript above highest", [&] { set_index(3); subscript(r.m, array, {index, index}); }, 21},
      {"reference not passed", [&] { resolve(r.m, ref, Access::Read); }, 25},
      {"element past the data area", [&] { set_index(2); subscript(r.m, over_end, {index}); }, 21},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The rig's hook throws, so every failing call unwinds to here and the same machine can go on
    // to the next case.
    expect_fatal(c.body, c.code);
  }
}

TEST(Resolve, GlobalBitSelectsTheGlobalTableAndZeroIsTheCurrentModulesFirstRecord) {
  CoreRig r;
  OperandNumber first_global = r.g.int32_var();
  // The first record sits at byte 0 of the global table, so its number is the global bit alone.
  ASSERT_EQ(static_cast<uint16_t>(first_global), 0x8000);
  auto p = r.procedure("P", 0, [](DeclarationBuilder& b) { b.text_var(3); }, nullptr);
  r.finish_global();
  // From here a number without the global bit is looked up in P's table, where record 0 is the
  // header.
  r.m.current.module = p.module;

  OperandDesc g = resolve(r.m, static_cast<OperandNumber>(0x8000), Access::Write);
  EXPECT_EQ(g.kind, OperandKind::Int32Ref);
  EXPECT_EQ(g.module, &r.global);
  EXPECT_EQ(g.storage, &r.global.data[0]);
  // Record 0 of a procedure's module is its header, which is no operand.
  expect_fatal([&] { resolve(r.m, 0, Access::Read); }, 1000);
  // Asking for the type of the header is allowed, although resolving it as an operand is fatal.
  EXPECT_EQ(declaration_type(r.m, 0), kProcedureHeader);
}

TEST(Resolve, KindLengthAndDigitsFollowTheDeclarationType) {
  CoreRig r;
  struct Case {
    OperandNumber n;
    OperandKind kind;
    int length;
  };
  OperandNumber dec = r.g.decimal_var(4, 2);
  // A decimal constant resolves as Float64, unlike a decimal variable. The stack operands resolve
  // even though nothing has been pushed, and the text one then has length 0.
  std::vector<Case> cases = {
      {r.g.uint8_var(), OperandKind::UInt8Ref, 1},
      {r.g.int16_var(), OperandKind::Int16Ref, 2},
      {r.g.float64_var(), OperandKind::Float64Ref, 8},
      {dec, OperandKind::DecimalRef, 4},
      {r.g.text_var(10), OperandKind::TextRef, 10},
      {r.g.text_const("HELLO"), OperandKind::TextRef, 5},
      {r.g.decimal_const(1.5), OperandKind::Float64Ref, 8},
      {r.g.int32_const(7), OperandKind::Int32Ref, 4},
      {kInt32Top, OperandKind::Int32OnStack, 4},
      {kFloat64Top, OperandKind::Float64OnStack, 8},
      {kTextTop, OperandKind::TextOnStack, 0},
  };
  r.g.begin_group();
  r.g.text_var(200);
  r.g.text_var(100);
  // A group resolves as one text spanning its members: 200 + 100 = 300, more than a text stack
  // entry can hold.
  cases.push_back({r.g.end_group(), OperandKind::TextRef, 300});
  r.finish_global();
  for (auto& c : cases) {
    OperandDesc d = resolve(r.m, c.n, Access::Read);
    EXPECT_EQ(d.kind, c.kind) << c.n;
    EXPECT_EQ(d.length, c.length) << c.n;
  }
  OperandDesc d = resolve(r.m, dec, Access::Read);
  EXPECT_EQ(d.int_digits, 4);
  EXPECT_EQ(d.frac_digits, 2);
  // Index 5 is the HELLO constant; adding a case before it would shift this.
  OperandDesc t = resolve(r.m, cases[5].n, Access::Read);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.storage), 5), "HELLO");
}

TEST(Resolve, PicturedTextWithAStringPictureIsAPlainText) {
  CoreRig r;
  // The class decides the outcome: 5 makes a string picture, while 0 keeps the variable pictured.
  OperandNumber string_pic = r.g.picture(picture_bytes(12, 5));
  OperandNumber number_pic = r.g.picture(picture_bytes(8, 0));
  OperandNumber as_text = r.g.pictured_var(string_pic);
  OperandNumber as_number = r.g.pictured_var(number_pic);
  r.finish_global();

  OperandDesc t = resolve(r.m, as_text, Access::Write);
  EXPECT_EQ(t.kind, OperandKind::TextRef);
  EXPECT_EQ(t.length, 12);
  EXPECT_EQ(t.picture, nullptr);
  OperandDesc p = resolve(r.m, as_number, Access::Write);
  EXPECT_EQ(p.kind, OperandKind::PicturedRef);
  EXPECT_EQ(p.length, 8);
  // The descriptor points at the picture bytes themselves, one byte past the start of their
  // record.
  EXPECT_EQ(p.picture, &r.global.decls[(static_cast<uint16_t>(number_pic) & 0x7FFF) + 1]);
  // Behaves exactly like a Text of the picture's width.
  OperandDesc src = held_text("ABC");
  assign_desc(r.m, src, t);
  EXPECT_EQ(test::text_at(r.global, offset_of(r.global, as_text), 12), "ABC         ");
}

TEST(Resolve, ElementSelectedBySubscriptIsOperandMinus5) {
  CoreRig r;
  OperandNumber array = r.g.array(DeclarationBuilder::Element::int16(), {3, 4});
  OperandNumber i = r.g.int16_var();
  OperandNumber j = r.g.int16_var();
  r.finish_global();
  put_u16(&r.global.data[offset_of(r.global, i)], 2);
  put_u16(&r.global.data[offset_of(r.global, j)], 3);

  // Leaves a reference to the chosen element, which resolving kElement then uses up; the reference
  // stack is therefore empty afterwards.
  subscript(r.m, array, {i, j});
  OperandDesc d = resolve(r.m, kElement, Access::Write);
  EXPECT_EQ(d.kind, OperandKind::Int16Ref);
  // Row-major: (2 - 1) x 4 x 2 + (3 - 1) x 2 bytes from the array's start.
  EXPECT_EQ(d.storage, &r.global.data[offset_of(r.global, array) + 12]);
  EXPECT_TRUE(r.m.reference_stack.empty());

  // Subscripts on the Int32 stack are taken from the last to the first.
  r.m.int32_stack.push(3);  // first subscript, pushed first
  // The last subscript is on top, so 1 belongs to the second dimension and 3 to the first: (3 - 1)
  // x 8 + 0 = 16. Taken the other way round, the offset would be 4.
  r.m.int32_stack.push(1);
  subscript(r.m, array, {kInt32Top, kInt32Top});
  d = resolve(r.m, kElement, Access::Read);
  EXPECT_EQ(d.storage, &r.global.data[offset_of(r.global, array) + 16]);
}

TEST(Resolve, ReferenceIsFollowedIntoTheArgumentsModule) {
  CoreRig r;
  // The argument: a pictured variable of module A, whose picture lives in A.
  OperandNumber arg = kNoOperand;
  // A is the first procedure added after the global module, so it has module index 1, the number
  // used in the far references below.
  auto a = r.procedure("A", 0, [&](DeclarationBuilder& b) {
    OperandNumber pic = b.picture(picture_bytes(6, 0));
    arg = b.pictured_var(pic);
  }, nullptr);
  OperandNumber ref = kNoOperand;
  auto p = r.procedure("P", 0, [&](DeclarationBuilder& b) { ref = b.reference_param(); }, nullptr);
  r.finish_global();
  // In a reference parameter's record the data offset starts at byte 2, not at byte 1 as in
  // offset_of.
  uint8_t* slot = &p.module->data[get_offset24(&p.module->decls[static_cast<uint16_t>(ref)] + 2)];
  // The number comes from A's own table and carries no global bit, so it already is the record's
  // position.
  uint32_t arg_offset = static_cast<uint16_t>(arg);
  uint32_t arg_storage = offset_of(*a.module, arg);
  // The first word names the argument's declaration and the second its storage, both in module 1.
  write_slot(slot, {static_cast<int32_t>(far_ref(1, arg_offset)), far_ref(1, arg_storage), far_ref(1, 0), far_ref(1, 0)});

  r.m.current.module = p.module;
  OperandDesc d = resolve(r.m, ref, Access::Write);
  EXPECT_EQ(d.kind, OperandKind::PicturedRef);
  EXPECT_EQ(d.module, a.module);
  EXPECT_EQ(d.storage, &a.module->data[arg_storage]);
  EXPECT_EQ(d.length, 6);
  // Following a reference must leave the current module as it was, unlike ContextSwitch, which
  // changes it on purpose.
  EXPECT_EQ(r.m.current.module, p.module);
  EXPECT_TRUE(r.m.context_stack.empty());

  // A slot marked as a Text-stack value is a TextRef over that entry.
  TextEntry e;
  e.length = 3;
  e.chars[0] = 'X';
  r.m.text_stack.push(e);
  write_slot(slot, {kSlotText, 0, 0xFFFFFFFF, 0xFFFFFFFF});
  d = resolve(r.m, ref, Access::Read);
  EXPECT_EQ(d.kind, OperandKind::TextRef);
  EXPECT_EQ(d.length, 3);
  // The descriptor points into the stack entry itself, not at a copy, so it is good only while
  // that entry stays in place.
  EXPECT_EQ(d.storage, r.m.text_stack.at(0).chars);
}

TEST(Resolve, ScreenFieldIsLiveOnlyWhenTheScreenEngineSaysSo) {
  CoreRig r;
  // The placing hook below reads byte 4 as the attribute and bytes 5 and 6 as row and column
  // counted from 0; the last byte is the length, 10.
  std::vector<uint8_t> field = {kScreenTextField, 0, 0, 0x07, 0x1F, 3, 4, 0xFF, 0xFF, 10};
  OperandNumber f = r.g.add_record(field);
  r.finish_global();

  OperandDesc d = resolve(r.m, f, Access::Write);
  EXPECT_EQ(d.kind, OperandKind::ScreenText);
  EXPECT_EQ(d.length, 10);
  EXPECT_EQ(d.row, 0);  // no screen engine: not live

  // Once the hook reports the field as live, place_field fills in its position. Rows and columns
  // count from 1 in a descriptor, so 3 and 4 become 4 and 5.
  r.m.screen.field_live = [](const Module*, const uint8_t* decl) { return decl[0] == kScreenTextField; };
  r.m.screen.place_field = [](OperandDesc& desc) {
    desc.row = static_cast<uint8_t>(desc.decl[5] + 1);
    desc.col = static_cast<uint8_t>(desc.decl[6] + 1);
    desc.attr = desc.decl[4];
  };
  d = resolve(r.m, f, Access::Write);
  EXPECT_EQ(d.row, 4);
  EXPECT_EQ(d.col, 5);
  EXPECT_EQ(d.attr, 0x1F);
}

TEST(ContextSwitch, SwitchesToTheArgumentsModuleUntilTheStatementEnds) {
  CoreRig r;
  OperandNumber file = r.g.add_record({kFileDecl, 0, 0, 0});
  OperandNumber ref = kNoOperand;
  auto p = r.procedure("P", 0, [&](DeclarationBuilder& b) { ref = b.reference_param(kFileDecl); }, nullptr);
  r.finish_global();
  uint8_t* slot = &p.module->data[get_offset24(&p.module->decls[static_cast<uint16_t>(ref)] + 2)];
  r.m.current.module = p.module;
  {
    ContextSwitch not_passed_yet(r.m, 0);  // the header: nothing to switch
    EXPECT_FALSE(not_passed_yet.switched);
  }
  // The slot has not been written yet, so the parameter counts as not passed.
  expect_fatal([&] { ContextSwitch s(r.m, ref); }, 25);

  // The global bit is masked off because far_ref carries the module index separately. A file has
  // no data of its own here, hence kNoOffset.
  write_slot(slot, {static_cast<int32_t>(far_ref(0, static_cast<uint16_t>(file) & 0x7FFF)), far_ref(0, kNoOffset),
                    far_ref(0, 0), far_ref(0, 0)});
  {
    // The switch lasts as long as this object. The block ends its life before the checks below,
    // which expect P to be current again and the saved context gone.
    ContextSwitch s(r.m, ref);
    EXPECT_TRUE(s.switched);
    EXPECT_EQ(s.decl, &r.global.decls[static_cast<uint16_t>(file) & 0x7FFF]);
    EXPECT_EQ(r.m.current.module, &r.global);
    EXPECT_EQ(r.m.context_stack.size(), 1u);
  }
  EXPECT_EQ(r.m.current.module, p.module);
  EXPECT_TRUE(r.m.context_stack.empty());
}

}  // namespace
}  // namespace kestrel::values
