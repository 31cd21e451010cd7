/*
 * Builds modules declaration by declaration and compares the record bytes and starting storage
 * with values worked out by hand. An operand number gives the position of its record in m.decls,
 * and the records in turn hold offsets into m.data, so the tests look at both. The builder is
 * finished before the bytes are read. The last test goes through the rig and also finds procedures
 * by name and by record.
 */
#include "runtime/values/declaration_builder.h"

#include <gtest/gtest.h>

#include "runtime/values/declarations.h"
#include "tests/values/core_rig.h"

namespace kestrel::values {
namespace {

// The mask drops bit 15, which a builder constructed with true sets in its numbers: 0x8000 | 4
// reads from byte 4. The range at to at + size must lie inside m.decls.
std::vector<uint8_t> record(const Module& m, OperandNumber n, size_t size) {
  size_t at = static_cast<uint16_t>(n) & 0x7FFF;
  return std::vector<uint8_t>(m.decls.begin() + static_cast<std::ptrdiff_t>(at),
                              m.decls.begin() + static_cast<std::ptrdiff_t>(at + size));
}

TEST(DeclarationBuilder, VariablesGetConsecutiveStorageAndTheirRecordLayouts) {
  Module m;
  DeclarationBuilder b(m, false);
  OperandNumber i16 = b.int16_var();
  OperandNumber text = b.text_var(3);
  OperandNumber dec = b.decimal_var(4, 2);
  // This offset needs more than 16 bits: the record holds the top byte 0x01 first, then the low
  // half 0x0421 with its low byte first.
  OperandNumber view = b.text_var_at(0x10421, 2);
  OperandNumber c = b.text_const("HI");
  // Brings the storage to 0x10423 bytes, so that both bytes of the view exist.
  b.allocate(0x10421 + 2 - b.data_size());
  b.finish();

  EXPECT_EQ(i16, 0);
  EXPECT_EQ(record(m, i16, 4), (std::vector<uint8_t>{kInt16Var, 0, 0, 0}));
  EXPECT_EQ(record(m, text, 5), (std::vector<uint8_t>{kTextVar, 0, 2, 0, 3}));
  EXPECT_EQ(record(m, dec, 6), (std::vector<uint8_t>{kDecimalVar, 0, 5, 0, 4, 2}));
  EXPECT_EQ(record(m, view, 5), (std::vector<uint8_t>{kTextVar, 0x01, 0x21, 0x04, 2}));
  EXPECT_EQ(record(m, c, 4), (std::vector<uint8_t>{kTextConst, 2, 'H', 'I'}));
  EXPECT_EQ(m.data.size(), 0x10421u + 2);
  EXPECT_EQ(test::text_at(m, 2, 3), "   ");  // texts start blank
  EXPECT_EQ(m.data[5], 0);                   // numbers start zero
}

TEST(DeclarationBuilder, GroupsCountTheirDirectMembersAndSpanThem) {
  Module m;
  DeclarationBuilder b(m, true);
  b.int32_var();
  OperandNumber outer = b.begin_group();
  b.text_var(10);
  b.begin_group();
  b.int16_var();
  b.int16_var();
  OperandNumber inner = b.end_group();
  b.uint8_var();
  EXPECT_EQ(b.end_group(), outer);
  b.finish();

  EXPECT_EQ(static_cast<uint16_t>(outer), 0x8000 | 4);
  // The length is 10 + 4 + 1 = 15. The count is 3 because the inner group is one member, whatever
  // it holds.
  EXPECT_EQ(record(m, outer, 8), (std::vector<uint8_t>{kCompositeVar, 0, 4, 0, 15, 0, 3, 0}));
  EXPECT_EQ(record(m, inner, 8), (std::vector<uint8_t>{kCompositeVar, 0, 14, 0, 4, 0, 2, 0}));
}

TEST(DeclarationBuilder, ArraysCarryADimensionListWithStrides) {
  Module m;
  DeclarationBuilder b(m, false);
  OperandNumber a = b.array(DeclarationBuilder::Element::text(5), {3, 4});
  b.finish();
  // 12 elements of 5 bytes, then the list: count 2, (3, stride 20), (4, stride 5).
  EXPECT_EQ(record(m, a, 8), (std::vector<uint8_t>{kTextArray, 0, 0, 0, 0, 60, 0, 5}));
  // The list follows the 60 element bytes in m.data, hence the second offset, 60, in the record.
  // Strides build up from the last dimension: 5, then 4 x 5 = 20.
  EXPECT_EQ(std::vector<uint8_t>(m.data.begin() + 60, m.data.end()),
            (std::vector<uint8_t>{2, 3, 0, 20, 0, 4, 0, 5, 0}));
  EXPECT_EQ(test::text_at(m, 0, 60), std::string(60, ' '));
}

TEST(DeclarationBuilder, ProceduresHeadersAndReferenceSlots) {
  test::CoreRig r;
  auto p = r.procedure("LIST_ADDR", 2, [](DeclarationBuilder& b) {
    b.parameter(b.reference_param(kTextVar));
    b.parameter(b.int16_var());
  }, nullptr);
  r.finish_global();

  // Header: procedure record, 2 parameters, flags at 0, then the parameters.
  uint16_t proc = static_cast<uint16_t>(p.record);
  // With two parameters the header takes 1 + 2 + 1 + 3 + 2 x 2 = 11 bytes, so the reference record
  // starts at 11 and, being 5 bytes long, puts the Int16 at 16.
  EXPECT_EQ(record(*p.module, 0, 12), (std::vector<uint8_t>{kProcedureHeader, static_cast<uint8_t>(proc & 0xFF),
                                                             static_cast<uint8_t>(proc >> 8), 2, 0, 0, 0, 11, 0, 16,
                                                             0, kReferenceParam}));
  EXPECT_EQ(record(*p.module, 11, 5), (std::vector<uint8_t>{kReferenceParam, kTextVar, 0, 2, 0}));
  // The two flag bytes come first in the data, so the reference slot begins at 2.
  EXPECT_EQ(read_slot(&p.module->data[2]).decl, kSlotNotPassed);
  EXPECT_EQ(get_u32(&p.module->data[14]), 0xFFFFFFFFu);

  EXPECT_EQ(find_procedure(r.m, "LIST_ADDR"), p.record);
  EXPECT_EQ(find_procedure(r.m, "NONE"), kNoOperand);
  EXPECT_EQ(procedure_name(r.m, p.record), "LIST_ADDR");
  EXPECT_EQ(&procedure_module(r.m, p.record), p.module);
  test::expect_fatal([&] { procedure_module(r.m, static_cast<OperandNumber>(0x8000 | 100)); }, 20);
}

}  // namespace
}  // namespace kestrel::values
