/*
 * Drives a Machine's stacks to both ends, pushing until growth is refused and popping when nothing
 * is there. Both errors arrive through fatal_hook, which here throws Fatal, so they unwind out of
 * the stack call and the test can compare the code. Each test therefore sets the hook before it
 * touches a stack.
 */
#include "runtime/values/stacks.h"

#include <gtest/gtest.h>

#include "runtime/values/machine.h"
#include "tests/support/test_platform.h"

namespace kestrel::values {
namespace {

struct Fatal {
  int code;
};

TEST(Stacks, GrowByHalfUpToTheByteLimitThenRaiseInsufficientMemory) {
  test::TestPlatform tp;
  Machine m(tp.platform());
  m.fatal_hook = [](int code, const std::string&) { throw Fatal{code}; };
  std::vector<size_t> capacities;
  try {
    for (int i = 0;; ++i) {
      m.int32_stack.push(i);
      // Capacity is noted only when it changes: 10, 10 + 5 = 15, 15 + 7 = 22, 22 + 11 = 33, the
      // half rounded down.
      if (capacities.empty() || capacities.back() != m.int32_stack.capacity()) capacities.push_back(m.int32_stack.capacity());
    }
  } catch (const Fatal& f) {
    EXPECT_EQ(f.code, kInsufficientMemory);
  }
  ASSERT_GE(capacities.size(), 4u);
  EXPECT_EQ(capacities[0], 10u);
  EXPECT_EQ(capacities[1], 15u);
  EXPECT_EQ(capacities[2], 22u);
  EXPECT_EQ(capacities[3], 33u);
  EXPECT_LE(capacities.back() * 4, kStackByteLimit);
  // At 4 bytes an element the last capacity fits the limit and one more growth by half would not,
  // so the error came at the right step.
  EXPECT_GT((capacities.back() + capacities.back() / 2) * 4, kStackByteLimit);
}

TEST(Stacks, PopFromEmptyRaisesTheStacksInternalError) {
  test::TestPlatform tp;
  Machine m(tp.platform());
  m.fatal_hook = [](int code, const std::string&) { throw Fatal{code}; };
  struct Case { std::function<void()> pop; int code; };
  Case cases[] = {{[&] { m.int32_stack.pop(); }, 1002}, {[&] { m.float64_stack.pop(); }, 1003},
                  {[&] { m.text_stack.pop(); }, 1004},  {[&] { m.reference_stack.pop(); }, 1005},
                  {[&] { m.context_stack.pop(); }, 1006}, {[&] { m.truth_stack.pop(); }, 1007}};
  for (auto& c : cases) {
    try {
      c.pop();
      ADD_FAILURE() << "no error for " << c.code;
    } catch (const Fatal& f) {
      EXPECT_EQ(f.code, c.code);
    }
  }
}

}  // namespace
}  // namespace kestrel::values
