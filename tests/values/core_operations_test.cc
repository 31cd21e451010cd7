/*
 * Checks truth tests, branches, counted loops and stack arithmetic by running them on a real
 * machine built by CoreRig. Operands are declared through the builder first, because
 * finish_global() closes the global table and makes it the current module, which the later calls
 * look operands up in. Comparisons leave their result in compare_flag, branches read the truth
 * stack, and arithmetic works on the typed stacks. A wrong push or pop in one step would disturb
 * the next, so several tests also check that a stack ends up empty.
 */
#include "runtime/values/operations.h"

#include <gtest/gtest.h>

#include "runtime/values/assign.h"
#include "runtime/values/resolve.h"
#include "tests/values/core_rig.h"

namespace kestrel::values {
namespace {

using test::CoreRig;
using test::expect_fatal;

TEST(Truth, TextsAreTrueWithANonBlankAndNumbersBySign) {
  CoreRig r;
  OperandNumber text = r.g.text_var(10);
  OperandNumber word = r.g.text_var(10);
  OperandNumber i16 = r.g.int16_var();
  OperandNumber dec = r.g.decimal_var(3, 0);
  OperandNumber f64 = r.g.float64_var();
  r.finish_global();
  OperandDesc ab = held_text("ab");
  OperandDesc dst = resolve(r.m, word, Access::Write);
  assign_desc(r.m, ab, dst);
  assign_literal(r.m, -1, i16);
  // -123 uses all three integer digits of the decimal declared above.
  OperandDesc minus = held_int16(-123);
  dst = resolve(r.m, dec, Access::Write);
  assign_desc(r.m, minus, dst);
  OperandDesc small = held_float64(0.25);
  dst = resolve(r.m, f64, Access::Write);
  assign_desc(r.m, small, dst);

  struct Case {
    const char* what;
    std::function<OperandDesc()> desc;
    bool truth;
    int flag;
  };
  // Each descriptor is built by a lambda, so operands are resolved only when their case runs,
  // after the values above are stored.
  std::vector<Case> cases = {
      {"ten blanks", [&] { return resolve(r.m, text, Access::Read); }, false, 0},
      {"ab and eight blanks", [&] { return resolve(r.m, word, Access::Read); }, true, 1},
      {"Int16 -1", [&] { return resolve(r.m, i16, Access::Read); }, true, -1},
      {"Decimal -123", [&] { return resolve(r.m, dec, Access::Read); }, true, -1},
      {"Float64 0.25", [&] { return resolve(r.m, f64, Access::Read); }, true, 1},
      {"held zero", [] { return held_int32(0); }, false, 0},
      {"held text of blanks", [] { return held_text("   "); }, false, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // No case expects 99, so a flag that truth() failed to set cannot pass for a result.
    r.m.compare_flag = 99;
    OperandDesc d = c.desc();
    EXPECT_EQ(truth(r.m, d), c.truth);
    EXPECT_EQ(r.m.compare_flag, c.flag);
  }
  // Stack kinds are popped.
  r.m.int32_stack.push(5);
  OperandDesc top = resolve(r.m, kInt32Top, Access::Read);
  EXPECT_TRUE(truth(r.m, top));
  EXPECT_TRUE(r.m.int32_stack.empty());
}

TEST(Branches, PushTrueTakesBothJumpsAndTruthValuesCombine) {
  CoreRig r;
  r.finish_global();
  // jump_if jumps on a nonzero entry and jump_unless_one on anything but 1. The 255 pushed here
  // therefore takes both jumps, whereas a comparison's 1 takes only the first kind.
  push_true(r.m);
  EXPECT_TRUE(jump_unless_one(r.m));  // 255 is not 1
  push_true(r.m);
  EXPECT_TRUE(jump_if(r.m));
  EXPECT_TRUE(r.m.truth_stack.empty());

  struct Case {
    int8_t flag;
    bool eq, lt, gt, ne, ge, le;
  };
  for (Case c : {Case{-1, false, true, false, true, false, true}, Case{0, true, false, false, false, true, true},
                 Case{1, false, false, true, true, true, false}}) {
    r.m.compare_flag = c.flag;
    // The pushes leave compare_flag alone, so one flag serves all six. The loop below pops in
    // reverse order: flag -1 pushes 0 1 0 1 0 1 and pops 1 for not-greater first.
    push_equal(r.m), push_less(r.m), push_greater(r.m), push_not_equal(r.m), push_not_less(r.m), push_not_greater(r.m);
    for (bool expected : {c.le, c.ge, c.ne, c.gt, c.lt, c.eq}) EXPECT_EQ(r.m.truth_stack.pop(), expected ? 1 : 0) << int{c.flag};
  }
  // A comparison's 1 skips the jump of jump-unless-one; and/or/not.
  r.m.truth_stack.push(1);
  EXPECT_FALSE(jump_unless_one(r.m));
  // 1 and 0 combine to 0, so the next jump_if stays; the same pair under or_truth gives 1 and
  // jumps.
  r.m.truth_stack.push(1), r.m.truth_stack.push(0), and_truth(r.m);
  EXPECT_FALSE(jump_if(r.m));
  r.m.truth_stack.push(1), r.m.truth_stack.push(0), or_truth(r.m);
  EXPECT_TRUE(jump_if(r.m));
  push_true(r.m), not_truth(r.m);
  EXPECT_EQ(r.m.truth_stack.pop(), 0);
  // The truth stack is empty by now, and a branch that finds no entry is fatal.
  expect_fatal([&] { jump_if(r.m); }, 1007);
}

TEST(Branches, JumpIndexedOutsideOneToNContinuesAfterTheTable) {
  CoreRig r;
  OperandNumber v = r.g.int32_var();
  r.finish_global();
  // A result of 0 means that no table entry was chosen; 1 to 3 name the entry to jump to.
  for (auto [value, expected] : std::vector<std::pair<int16_t, int>>{{0, 0}, {1, 1}, {3, 3}, {4, 0}, {-1, 0}}) {
    assign_literal(r.m, value, v);
    EXPECT_EQ(jump_indexed(r.m, v, 3), expected) << value;
  }
  // An Int32 that narrows to 2 as an Int16 (low 15 bits and the sign).
  r.m.int32_stack.push(65538);
  // 65538 is 0x10002. Its low 15 bits hold 2 and its sign is positive, so entry 2 is chosen
  // although the full value is far above 3.
  EXPECT_EQ(jump_indexed(r.m, kInt32Top, 3), 2);
  EXPECT_TRUE(r.m.int32_stack.empty());
}

TEST(Branches, EveryBranchPollsCtrlBreak) {
  CoreRig r;
  r.finish_global();
  r.m.switches.slots[7] = "Y";  // switch C: the Program Stop screen is not shown
  r.tp.signals.brk = true;
  r.tp.keyboard.keys.push_back({0x1E, 'a'});
  // The entry is 0, so the branch is not taken. The break must still be noticed, its signal
  // cleared and the waiting key discarded.
  r.m.truth_stack.push(0);
  EXPECT_FALSE(jump_if(r.m));
  EXPECT_FALSE(r.tp.signals.brk);
  EXPECT_TRUE(r.tp.keyboard.keys.empty());
}

// Runs a counted loop and returns the control values the body saw.
std::vector<int> run_loop(CoreRig& r, OperandNumber control, int16_t start, OperandNumber limit, OperandNumber step) {
  std::vector<int> seen;
  assign_literal(r.m, start, control);
  // This entry marks the first pass, on which for_step compares the start value without adding the
  // step.
  push_true(r.m);
  // The guard ends a loop whose step never passes the limit; the list is then too long and the
  // comparison fails instead of the test hanging.
  for (int guard = 0; guard < 100; ++guard) {
    // for_step leaves a true entry once the control has passed the limit, and jump_if pops it to
    // leave the loop.
    for_step(r.m, limit, step, control);
    if (jump_if(r.m)) break;
    seen.push_back(int32_value(r.m, control));
  }
  return seen;
}

TEST(Loops, ForStepCountsInTheControlsKindAndNeverAddsOnTheFirstPass) {
  CoreRig r;
  OperandNumber i = r.g.int16_var();
  OperandNumber f = r.g.float64_var();
  OperandNumber two = r.g.int16_const(2);
  OperandNumber five = r.g.int16_const(5);
  OperandNumber minus_one = r.g.int16_const(-1);
  OperandNumber half = r.g.float64_const(0.5);
  OperandNumber three = r.g.float64_const(3.0);
  r.finish_global();

  // With no step operand the control advances by 1.
  EXPECT_EQ(run_loop(r, i, 1, five, kNoOperand), (std::vector<int>{1, 2, 3, 4, 5}));
  // A negative step turns the limit test round: the loop ends when 1 falls below 2.
  EXPECT_EQ(run_loop(r, i, 5, two, minus_one), (std::vector<int>{5, 4, 3, 2}));
  // The control goes 1, 3, 5 and then 7, which is past 5 and is not seen by the body.
  EXPECT_EQ(run_loop(r, i, 1, five, two), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(run_loop(r, i, 6, five, kNoOperand), std::vector<int>{});  // start past the limit
  EXPECT_EQ(run_loop(r, i, 1, two, minus_one), std::vector<int>{});
  // Leaving a loop must also remove whatever for_step keeps between passes, even when the body
  // never ran.
  EXPECT_TRUE(r.m.truth_stack.empty());

  // A Float64 control steps by 0.5 and compares as Float64.
  std::vector<double> seen;
  assign_literal(r.m, 2, f);
  push_true(r.m);
  for (;;) {
    for_step(r.m, three, half, f);
    if (jump_if(r.m)) break;
    seen.push_back(float64_value(r.m, f));
  }
  // Halves are exact in binary, so the values can be compared for equality; 3.5 ends the loop.
  EXPECT_EQ(seen, (std::vector<double>{2.0, 2.5, 3.0}));
}

TEST(StackOperations, ArithmeticAndTextsOnTheStacks) {
  CoreRig r;
  OperandNumber x = r.g.int16_var();
  OperandNumber long_text = r.g.text_var(200);
  OperandNumber word = r.g.text_var(3);
  r.finish_global();
  assign_literal(r.m, 10, x);

  push_literal(r.m, 7);
  add_to_top(r.m, x);        // 17
  add_literal(r.m, -20);     // -3
  negate_top(r.m);           // 3
  increment_top(r.m);        // 4
  duplicate(r.m);            // 4 4
  subtract_from_top(r.m, x);  // 4 -6
  // Both entries are consumed. The earlier one, 4, is the left side, so the flag is 1.
  compare_tops(r.m);         // 4 against -6, the earlier first
  EXPECT_EQ(r.m.compare_flag, 1);
  EXPECT_TRUE(r.m.int32_stack.empty());
  expect_fatal([&] { duplicate(r.m); }, 1002);

  r.m.int32_stack.push(int32_t{-2147483647 - 1});
  decrement_top(r.m);
  EXPECT_EQ(r.m.int32_stack.pop(), 2147483647);  // wraps

  push_value(r.m, x);
  // The text holds three characters, so the two digits are filled up with one blank.
  pop_into(r.m, word);
  EXPECT_EQ(text_value(r.m, word), "10 ");

  // 200 characters followed by 100 keep the first 255.
  OperandDesc a = held_text(std::string(200, 'a'));
  OperandDesc dst = resolve(r.m, long_text, Access::Write);
  assign_desc(r.m, a, dst);
  push_text(r.m, long_text);
  // The entry is pushed with its length already set, and its characters are then filled in place.
  r.m.text_stack.push(TextEntry{100, {}});
  std::fill_n(r.m.text_stack.top().chars, 100, 'b');
  concatenate_top(r.m);
  std::string joined = test::top_text(r.m);
  // 200 + 100 is 300 characters, 45 more than an entry holds, so only 55 of the second text
  // remain.
  EXPECT_EQ(joined, std::string(200, 'a') + std::string(55, 'b'));

  // The stored text keeps its trailing blank, which is why the joined result has a gap between the
  // two numbers.
  push_text(r.m, word);
  concatenate_to_top(r.m, x);
  EXPECT_EQ(test::top_text(r.m), "10 10");
  push_text(r.m, word);
  compare_text_top(r.m, x);
  EXPECT_EQ(r.m.compare_flag, 0);  // trailing blanks do not count
  compare_literal(r.m, x, 11);
  EXPECT_EQ(r.m.compare_flag, -1);
  push_literal(r.m, 12);
  compare_top_literal(r.m, 12);
  EXPECT_EQ(r.m.compare_flag, 0);

  test(r.m, x);
  EXPECT_EQ(r.m.truth_stack.pop(), 1);
  r.m.int32_stack.push(0);
  test_top(r.m);
  EXPECT_EQ(r.m.truth_stack.pop(), 0);
}

}  // namespace
}  // namespace kestrel::values
