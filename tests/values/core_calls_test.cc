/*
 * Runs small procedures on a test machine and checks how call binds arguments, how control comes
 * back and what is left on the stacks. A procedure is declared in its own module, and its body is
 * a lambda that reads parameters through the operand numbers saved while declaring. What a body
 * sees goes into captured variables, which the test compares after the call. A body may end
 * without ret, and the caller is still restored. Global declarations must be finished before the
 * first call.
 */
#include "runtime/values/calls.h"

#include <gtest/gtest.h>

#include "runtime/values/assign.h"
#include "runtime/values/declarations.h"
#include "runtime/values/operations.h"
#include "runtime/values/program_end.h"
#include "runtime/values/resolve.h"
#include "tests/values/core_rig.h"

namespace kestrel::values {
namespace {

using test::CoreRig;
using test::expect_fatal;

// A program with globals and a few procedures:
//   VALS(A value Int16, B reference, C value Text 5)
//   SET42(R reference)            R := 42 and records what R held
//   TYPED(T reference to a Text variable)
//   PAIR(V value Int16, R reference)
struct Program : CoreRig {
  OperandNumber num = g.int16_var();
  OperandNumber text = g.text_var(10);
  OperandNumber five = g.int16_const(5);
  OperandNumber file = g.add_record({kFileDecl, 0, 0, 0});
  OperandNumber array = g.array(DeclarationBuilder::Element::int16(), {4});
  // These stand before the procedures because members are initialized in declaration order: placed
  // later, their kNoOperand would overwrite numbers the declaring lambdas had already stored.
  OperandNumber a = kNoOperand, b = kNoOperand, c = kNoOperand, r = kNoOperand, t = kNoOperand, v = kNoOperand,
                pr = kNoOperand;
  int seen_a = -1, seen_r = -1, seen_v = -1;
  std::string seen_c;
  std::vector<uint8_t> flags;
  bool use_b = false;

  Procedure vals = procedure("VALS", 3, [&](DeclarationBuilder& d) {
    a = d.parameter(d.int16_var());
    b = d.parameter(d.reference_param());
    c = d.parameter(d.text_var(5));
  }, [&](Machine& m) {
    seen_a = int32_value(m, a);
    seen_c = text_value(m, c);
    // The procedure header is the first record of this module, and bytes 4 to 6 hold the offset of
    // the passed flags, one byte for each of the three parameters. They are copied here so that
    // the test sees them as they were during the call.
    const uint8_t* header = m.current.module->decls.data();
    const uint8_t* f = &m.current.module->data[get_offset24(header + 4)];
    flags.assign(f, f + 3);
    if (use_b) resolve(m, b, Access::Read);
  });
  Procedure set42 = procedure("SET42", 1, [&](DeclarationBuilder& d) { r = d.parameter(d.reference_param()); },
                              [&](Machine& m) {
                                // Reads before writing, so a test can tell the value that was
                                // bound from the 42 that replaces it.
                                seen_r = int32_value(m, r);
                                assign_literal(m, 42, r);
                              });
  Procedure typed = procedure("TYPED", 1, [&](DeclarationBuilder& d) { t = d.parameter(d.reference_param(kTextVar)); },
                              nullptr);
  Procedure pair = procedure("PAIR", 2, [&](DeclarationBuilder& d) {
    v = d.parameter(d.int16_var());
    pr = d.parameter(d.reference_param());
  }, [&](Machine& m) {
    seen_v = int32_value(m, v);
    seen_r = int32_value(m, pr);
  });
  // PASSON(P reference) passes its own reference on to SET42.
  OperandNumber p = kNoOperand;
  Procedure passon = procedure("PASSON", 1, [&](DeclarationBuilder& d) { p = d.parameter(d.reference_param()); },
                               [&](Machine& m) { call(m, set42.record, kProcedureFrame, {p}); });
  // PASSVAL(Q reference) passes its own reference on to VALS's value A.
  OperandNumber q = kNoOperand;
  Procedure passval = procedure("PASSVAL", 1, [&](DeclarationBuilder& d) { q = d.parameter(d.reference_param()); },
                                [&](Machine& m) { call(m, vals.record, kProcedureFrame, {q}); });

  // The constructor body runs after the member initializers, so the globals and procedure records
  // above are in place before the global module is finished.
  Program() { finish_global(); }
  int global_int(OperandNumber n) { return int32_value(m, n); }
};

TEST(Calls, FewerArgumentsLeaveValuesBlankAndReferencesNotPassed) {
  Program pg;
  assign_literal(pg.m, 7, pg.num);
  call(pg.m, pg.vals.record, kProcedureFrame, {pg.num});
  EXPECT_EQ(pg.seen_a, 7);
  EXPECT_EQ(pg.seen_c, "     ");
  // A was passed and is flagged 1; B and C were left out, and C reads as five blanks.
  EXPECT_EQ(pg.flags, (std::vector<uint8_t>{1, 0, 0}));

  // A reference left out fails only when it is used.
  pg.use_b = true;
  // kNoOperand skips B while still passing C. Binding accepts the gap, and the error comes from
  // resolve in the body.
  expect_fatal([&] { call(pg.m, pg.vals.record, kProcedureFrame, {pg.num, kNoOperand, pg.text}); }, 25);
}

TEST(Calls, BindingErrorsCarryTheirDetail) {
  Program pg;
  expect_fatal([&] { call(pg.m, pg.vals.record, kProcedureFrame, {pg.num, pg.num, pg.text, pg.num}); }, 22,
               "3 DEFINED - 4 PASSED");
  expect_fatal([&] { call(pg.m, pg.typed.record, kProcedureFrame, {pg.num}); }, 57, "PARAMETER 1");
  // Starts the next case with no frames, whatever the failed call left behind.
  pg.m.frames.clear();
  pg.m.text_stack.push(TextEntry{});
  // Having the right type is not enough: TYPED wants a Text variable, and a Text on the stack is
  // refused just like the Int16 above.
  expect_fatal([&] { call(pg.m, pg.typed.record, kProcedureFrame, {kTextTop}); }, 57, "PARAMETER 1");
  pg.m.frames.clear();
  expect_fatal([&] { call(pg.m, pg.vals.record, kProcedureFrame, {pg.num, pg.num, pg.file}); }, 61, "PARAMETER 3");
  pg.m.frames.clear();
  // Also when the file comes through the caller's reference parameter.
  expect_fatal([&] { call(pg.m, pg.passval.record, kProcedureFrame, {pg.file}); }, 61, "PARAMETER 1");
}

TEST(Calls, ReferencesWriteThroughToTheArgument) {
  Program pg;
  assign_literal(pg.m, 3, pg.num);
  call(pg.m, pg.set42.record, kProcedureFrame, {pg.num});
  EXPECT_EQ(pg.seen_r, 3);
  EXPECT_EQ(pg.global_int(pg.num), 42);

  // An array element, and a reference passed on from one procedure to the next.
  push_literal(pg.m, 3);
  // The subscript is taken from the Int32 stack, and kElement then stands for the chosen element.
  // It is chosen again after the call, so the check does not depend on the call keeping that
  // choice.
  subscript(pg.m, pg.array, {kInt32Top});
  call(pg.m, pg.set42.record, kProcedureFrame, {kElement});
  push_literal(pg.m, 3);
  subscript(pg.m, pg.array, {kInt32Top});
  EXPECT_EQ(int32_value(pg.m, kElement), 42);

  assign_literal(pg.m, 1, pg.num);
  call(pg.m, pg.passon.record, kProcedureFrame, {pg.num});
  EXPECT_EQ(pg.global_int(pg.num), 42);
  EXPECT_TRUE(pg.m.frames.empty());
  EXPECT_EQ(pg.m.current.module, &pg.global);
}

TEST(Calls, StackValuesAndConstantsBoundToReferencesAreDiscardedOnReturn) {
  Program pg;
  pg.m.int32_stack.push(7);
  // R is bound to the stack entry itself, so SET42 reads 7 and writes its 42 there. The entry is
  // dropped on return, leaving nothing for the caller to pop.
  call(pg.m, pg.set42.record, kProcedureFrame, {kInt32Top});
  EXPECT_EQ(pg.seen_r, 7);
  EXPECT_TRUE(pg.m.int32_stack.empty());

  // A read-only constant goes by value on the stack of its type.
  call(pg.m, pg.set42.record, kProcedureFrame, {pg.five});
  EXPECT_EQ(pg.seen_r, 5);
  EXPECT_TRUE(pg.m.int32_stack.empty());
  // SET42 wrote its 42 to the stacked copy, so the constant keeps its 5.
  EXPECT_EQ(pg.global_int(pg.five), 5);

  // A value parameter takes its value from beneath a bound stack entry.
  pg.m.int32_stack.push(99);  // not an argument
  pg.m.int32_stack.push(1);   // V
  pg.m.int32_stack.push(2);   // R
  // Both arguments name the stack top, yet they match the order of pushing: V gets 1 and R gets 2.
  // R's entry has to stay for the whole call, so V is taken out from under it. The 99 below must
  // survive.
  call(pg.m, pg.pair.record, kProcedureFrame, {kInt32Top, kInt32Top});
  EXPECT_EQ(pg.seen_v, 1);
  EXPECT_EQ(pg.seen_r, 2);
  ASSERT_EQ(pg.m.int32_stack.size(), 1u);
  EXPECT_EQ(pg.m.int32_stack.pop(), 99);
}

TEST(Calls, FunctionsReturnTheirValueConvertedForTheFrameType) {
  CoreRig rig;
  OperandNumber forty_two = rig.g.int16_const(42);
  OperandNumber twelve = rig.g.text_const("12");
  OperandNumber value = kNoOperand;
  bool literal = false;
  // One body serves the whole table: literal and value are captured by reference and set before
  // each call. With literal true, value is the number itself, so -7 is returned as such and not
  // looked up as an operand.
  auto f = rig.procedure("F", 0, nullptr, [&](Machine& m) { ret(m, literal, value); });
  rig.finish_global();

  struct Case {
    int frame;
    bool literal;
    OperandNumber value;
    std::string text;
    int32_t i32;
    double f64;
  };
  std::vector<Case> cases = {
      {kTextFunctionFrame, false, forty_two, "42", 0, 0},
      {kTextFunctionFrame, true, -7, "-7", 0, 0},
      {kTextFunctionFrame, false, kNoOperand, "0", 0, 0},
      {kInt32FunctionFrame, false, twelve, "", 12, 0},
      {kFloat64FunctionFrame, false, forty_two, "", 0, 42.0},
  };
  for (auto& c : cases) {
    literal = c.literal;
    value = c.value;
    call(rig.m, f.record, c.frame, {});
    switch (c.frame) {
      case kTextFunctionFrame: EXPECT_EQ(test::top_text(rig.m), c.text); break;
      case kInt32FunctionFrame: EXPECT_EQ(rig.m.int32_stack.pop(), c.i32); break;
      default: EXPECT_EQ(rig.m.float64_stack.pop(), c.f64); break;
    }
    // The result has been taken off by now, so anything still stacked would be a leftover of the
    // call or of the conversion.
    EXPECT_TRUE(rig.m.int32_stack.empty() && rig.m.text_stack.empty() && rig.m.float64_stack.empty());
  }
}

TEST(Calls, FramesRestoreTheCallerAndCloseTheReturningModulesScreens) {
  CoreRig rig;
  std::vector<uint8_t> field = {kScreenTextField, 0, 0, 0x07, 0x07, 1, 1, 0xFF, 0xFF, 5};
  OperandNumber screen_field = rig.g.add_record(field);
  std::vector<int> frame_types_seen;
  std::vector<Module*> closed;
  OperandNumber inner_value = kNoOperand;
  Module* inner_module = nullptr;
  OperandNumber inner_proc = kNoOperand;
  auto inner = rig.procedure("INNER", 1, [&](DeclarationBuilder& d) { inner_value = d.parameter(d.text_var(5)); },
                             [&](Machine& m) {
                               inner_module = m.current.module;
                               inner_proc = m.current_procedure;
                             });
  auto outer = rig.procedure("OUTER", 0, nullptr, [&](Machine& m) {
    call(m, inner.record, kProcedureFrame, {screen_field});
    // OUTER is named by its index, after the global module at 0 and INNER at 1, because an auto
    // variable cannot be used inside its own initializer.
    EXPECT_EQ(m.current.module, m.modules[2].get());
    EXPECT_EQ(m.current_procedure, m.frames.back().called_procedure);
  });
  rig.finish_global();
  // Runs while the screen field is being read as INNER's argument. At that moment the newest frame
  // is still a temporary one and OUTER's module is current, which matters because operand numbers
  // are looked up in the current module.
  rig.m.screen.field_live = [&](const Module*, const uint8_t*) {
    frame_types_seen.push_back(rig.m.frames.back().type);
    EXPECT_EQ(rig.m.current.module, rig.m.modules[2].get());  // resolved in the caller's module
    return false;
  };
  rig.m.screen.close_module_screens = [&](Module* module) { closed.push_back(module); };

  call(rig.m, outer.record, kProcedureFrame, {});
  EXPECT_EQ(inner_module, inner.module);
  EXPECT_EQ(inner_proc, inner.record);
  EXPECT_EQ(frame_types_seen, std::vector<int>{kTemporaryFrame});
  // Screens are closed once per returning module, innermost first.
  EXPECT_EQ(closed, (std::vector<Module*>{inner.module, outer.module}));
  EXPECT_TRUE(rig.m.frames.empty());
  EXPECT_EQ(rig.m.current.module, &rig.global);
  EXPECT_EQ(rig.m.current_procedure, kNoOperand);
}

TEST(Calls, ProceduresSharingAModuleHaveTheirOwnHeaderAndCode) {
  CoreRig rig;
  // The procedure records need the module's index before the module exists. It is the present
  // module count, so no other module may be added before SHARED.
  int index = static_cast<int>(rig.m.modules.size());
  OperandNumber first = rig.g.procedure_record("FIRST", index);
  OperandNumber second = rig.g.procedure_record("SECOND", index);
  Module& shared = rig.m.add_module("SHARED");
  DeclarationBuilder b(shared, false);
  b.procedure_header(first, 0);
  OperandNumber counter = b.int16_var();
  b.procedure_header(second, 1);
  OperandNumber by = b.parameter(b.int16_var());
  b.finish();
  rig.finish_global();
  std::vector<std::string> ran;
  shared.procedures[first] = [&](Machine& m) {
    ran.push_back("FIRST");
    increment(m, counter);
  };
  shared.procedures[second] = [&](Machine& m) {
    ran.push_back("SECOND");
    add(m, by, counter);
  };
  rig.m.int32_stack.push(7);
  // The counter lives in the module and keeps its value between calls: 0 + 7 here, then FIRST
  // raises it to 8.
  call(rig.m, second, kProcedureFrame, {kInt32Top});
  call(rig.m, first, kProcedureFrame, {});
  // An absent operand still counts as passed. The count is checked before the body runs, so ran
  // keeps its two entries.
  expect_fatal([&] { call(rig.m, first, kProcedureFrame, {kNoOperand}); }, 22, "0 DEFINED - 1 PASSED");
  EXPECT_EQ(ran, (std::vector<std::string>{"SECOND", "FIRST"}));
  // The counter's number is relative to its module, so SHARED must be current before it can be
  // read from outside a call.
  rig.m.current.module = &shared;
  EXPECT_EQ(int32_value(rig.m, counter), 8);
}

TEST(Calls, RecursiveFunctionKeepsItsPartialResultsOnTheStack) {
  // SUM(N) = N + SUM(N - 1), SUM(1) = 1; N and T are the module's own
  // storage, so each level keeps N on the Int32 stack across the call.
  CoreRig rig;
  OperandNumber n = kNoOperand, t = kNoOperand, one = kNoOperand;
  // Kept apart from sum because the body needs the number and cannot name an auto variable within
  // its own initializer. It is filled in before the first call.
  OperandNumber record = kNoOperand;
  auto sum = rig.procedure("SUM", 1, [&](DeclarationBuilder& b) {
    n = b.parameter(b.int32_var());
    t = b.int32_var();
    one = b.int16_const(1);
  }, [&](Machine& m) {
    compare(m, n, one);
    push_not_greater(m);
    if (jump_if(m)) return ret(m, true, 1);
    // The inner call overwrites N, so its value must be stacked first. For SUM(5) the stack holds
    // 5, 4, 3, 2 when SUM(1) returns 1.
    push_value(m, n);
    assign(m, n, t);
    decrement(m, t);
    call(m, record, kInt32FunctionFrame, {t});
    // The inner result is on top with this level's N beneath it, and the two become one sum: 2 + 1
    // = 3, 3 + 3 = 6, 4 + 6 = 10, 5 + 10 = 15.
    add_to_top(m, kInt32Top);
    ret(m, false, kInt32Top);
  });
  record = sum.record;
  OperandNumber five = rig.g.int16_const(5);
  rig.finish_global();
  call(rig.m, record, kInt32FunctionFrame, {five});
  EXPECT_EQ(rig.m.int32_stack.pop(), 15);
  EXPECT_TRUE(rig.m.int32_stack.empty());
  EXPECT_TRUE(rig.m.frames.empty());
}

TEST(Calls, ReturnWithNoFrameLeftIsTheNormalEnd) {
  CoreRig rig;
  rig.finish_global();
  try {
    ret(rig.m, false, kNoOperand);
    // Reached only if ret comes back normally; the end of the program is signalled by throwing
    // ProgramEnd.
    ADD_FAILURE() << "the program did not end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(rig.m.error_code, kNormalEnd);
  }
}

}  // namespace
}  // namespace kestrel::values
