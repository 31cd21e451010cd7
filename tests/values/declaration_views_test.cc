// The typed views of declaration records read back what the builder
// declared: each accessor at its place in its record type.
#include <gtest/gtest.h>

#include "runtime/values/declarations.h"
#include "runtime/values/picture_notation.h"
#include "runtime/values/resolve.h"
#include "tests/values/core_rig.h"

namespace kestrel::values {
namespace {

// Used after finish_global(), which closes the builder and makes the global module current.
const uint8_t* record(test::CoreRig& r, OperandNumber op) { return declaration(r.m, op); }

TEST(DeclarationViews, VariablesReadBackTheirDetails) {
  test::CoreRig r;
  // This picture is 12 characters wide, which is the 12 in the group length below.
  const OperandNumber picture = r.g.picture(compile_picture("s12"));
  const OperandNumber group = r.g.begin_group();
  const OperandNumber text = r.g.text_var(17);
  const OperandNumber decimal = r.g.decimal_var(5, 2);
  const OperandNumber pictured = r.g.pictured_var(picture);
  r.g.end_group();
  r.finish_global();

  const VariableRecord g(record(r, group)), t(record(r, text)), d(record(r, decimal)), p(record(r, pictured));
  EXPECT_EQ(g.type(), kCompositeVar);
  EXPECT_EQ(g.member_count(), 3);
  // The group is as long as its three members laid end to end: 17 for the text, the decimal's
  // width, and 12 for the picture.
  EXPECT_EQ(g.group_length(), 17 + decimal_width(5, 2) + 12);
  EXPECT_EQ(t.data_offset(), g.data_offset());  // the first member starts the group
  EXPECT_EQ(t.text_length(), 17);
  // The decimal starts straight after the 17 bytes of text, with no gap for alignment.
  EXPECT_EQ(d.data_offset(), g.data_offset() + 17);
  EXPECT_EQ(d.digits(), 5);
  EXPECT_EQ(d.fraction(), 2);
  EXPECT_EQ(p.picture(), picture);
  EXPECT_EQ(ConstantRecord(record(r, picture)).picture_width(), 12);
}

TEST(DeclarationViews, ArraysReadBackTheirElementAndDimensions) {
  struct Case {
    const char* what;
    DeclarationBuilder::Element element;
  };
  test::CoreRig r;
  // Declared before the cases, because the pictured element carries this operand number.
  const OperandNumber picture = r.g.picture(compile_picture("s9"));
  const Case cases[] = {
      {"text", DeclarationBuilder::Element::text(7)},
      {"decimal", DeclarationBuilder::Element::decimal(6, 1)},
      {"pictured", DeclarationBuilder::Element::pictured(picture, 9)},
  };
  std::vector<OperandNumber> arrays;
  // Pushed in the order of the cases, so arrays[i] belongs to cases[i] and the fixed indexes 0, 1
  // and 2 further down mean text, decimal and pictured.
  for (const Case& c : cases) arrays.push_back(r.g.array(c.element, {3, 4}));
  r.finish_global();

  for (size_t i = 0; i < arrays.size(); ++i) {
    const Case& c = cases[i];
    const ArrayRecord a(record(r, arrays[i]));
    EXPECT_EQ(a.type(), c.element.type) << c.what;
    // dimensions() gives an offset into the module's data, not a pointer, so the list is found by
    // adding it to the start of the global module's data.
    const DimensionList dims(r.global.data.data() + a.dimensions());
    // An assertion that stops the test, since the lines below read the entries of both dimensions.
    // For the text element of 7 bytes in a 3 by 4 array they expect stride(1) = 7 and stride(0) =
    // 4 * 7 = 28.
    ASSERT_EQ(dims.count(), 2) << c.what;
    EXPECT_EQ(dims.highest(0), 3) << c.what;
    EXPECT_EQ(dims.highest(1), 4) << c.what;
    EXPECT_EQ(dims.stride(1), c.element.size) << c.what;  // the last subscript varies fastest
    EXPECT_EQ(dims.stride(0), 4 * c.element.size) << c.what;
  }
  EXPECT_EQ(ArrayRecord(record(r, arrays[0])).text_length(), 7);
  EXPECT_EQ(ArrayRecord(record(r, arrays[1])).digits(), 6);
  EXPECT_EQ(ArrayRecord(record(r, arrays[1])).fraction(), 1);
  EXPECT_EQ(ArrayRecord(record(r, arrays[2])).picture(), picture);
}

TEST(DeclarationViews, HeaderAndReferenceParameterReadBackTheirOperands) {
  test::CoreRig r;
  OperandNumber first = kNoOperand, second = kNoOperand;
  // procedure() runs the lambda before it returns, so first and second are set by the time they
  // are checked. The null entry will do because the procedure is not run.
  test::CoreRig::Procedure proc = r.procedure(
      "P", 2,
      [&](DeclarationBuilder& b) {
        first = b.parameter(b.int32_var());
        second = b.parameter(b.reference_param(kTextVar));
      },
      nullptr);
  r.finish_global();

  // The rig writes the procedure header before it calls the lambda, so the header record lies at
  // the very start of the module's declarations.
  const HeaderRecord header(proc.module->decls.data());
  EXPECT_EQ(header.procedure(), proc.record);
  EXPECT_EQ(header.parameter_count(), 2);
  // Parameters are numbered from 1, in the order they were declared.
  EXPECT_EQ(header.parameter(1), first);
  EXPECT_EQ(header.parameter(2), second);
  // The mask keeps the low 15 bits of the operand number as the byte offset in the procedure's own
  // declarations: 0x8010 would give 0x10.
  const ReferenceParamRecord reference(proc.module->decls.data() + (second & 0x7FFF));
  EXPECT_EQ(reference.type(), kReferenceParam);
  EXPECT_EQ(reference.expected_type(), kTextVar);
}

}  // namespace
}  // namespace kestrel::values
