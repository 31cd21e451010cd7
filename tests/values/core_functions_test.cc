#include "runtime/values/functions.h"

#include <gtest/gtest.h>

#include "runtime/values/assign.h"
#include "runtime/values/resolve.h"
#include "tests/values/core_rig.h"

namespace kestrel::values {
namespace {

using test::CoreRig;

TEST(Functions, CenterPlacesTheNonBlankPartWithTheOddBlankOnTheLeft) {
  struct Case {
    std::string text;
    int width;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"  AB    ", -1, "   AB   "},
      {"ABC", 6, "  ABC "},     // (6 - 3 + 1) / 2 = 2 blanks first
      {"ABCD", 7, "  ABCD "},
      {"AB", 2, "AB"},
      {"  A  ", 3, " A "},
      {"     ", -1, "     "},    // all blank: unchanged
      {"X", 300, std::string(127, ' ') + "X" + std::string(127, ' ')},  // at most 255
  };
  for (auto& c : cases) EXPECT_EQ(center_text(c.text, c.width), c.expected) << c.text << " " << c.width;
}

TEST(Functions, SubstringCountsFromEitherEndAndPadsToTheLength) {
  struct Case {
    int start;
    bool has_count;
    int count;
    std::string expected;
  };
  const std::string text = "ABCDEF";
  std::vector<Case> cases = {
      {2, true, 3, "BCD"},
      {5, true, 4, "EF  "},   // padded to the length
      {-1, false, 0, "F"},    // last character
      {-2, true, 2, "EF"},
      {-7, true, 2, "AB"},    // one before the beginning: the first character
      {0, true, 3, "   "},    // empty part, padded
      {7, false, 0, ""},      // after the end, no length: nothing
      {1, false, 0, "A"},     // absent length: one character, no fill
      {3, true, -4, ""},      // negative length counts as 0
      {2, true, 300, "BCDEF"},  // above 255: no fill
  };
  for (auto& c : cases)
    EXPECT_EQ(substring_text(text, c.start, c.has_count, c.count), c.expected) << c.start << " " << c.count;
}

TEST(Functions, FindTextCountsInStepsFromTheStart) {
  struct Case {
    std::string part, text;
    int step, start;
    int32_t expected;
  };
  std::vector<Case> cases = {
      {"BC", "ABCD", 1, 1, 2},
      {"BC", "ABCD", -1, 1, 0},   // step = part length: compares AB, CD
      {"CD", "ABCD", -1, 1, 2},
      {"C", "ABCD", 0, 1, 3},     // step 0 counts as 1
      {"B", "ABCB", 1, 3, 4},     // from offset 2 on
      {"ABCDE", "ABCD", 1, 1, 0},  // part longer than text
      {"A", "ABC", 4, 1, 0},       // text shorter than step
      {"", "ABC", 1, 1, 0},
      {"A", "", 1, 1, 0},
      {"EF", "ABCDEF", 2, 1, 3},
  };
  for (auto& c : cases)
    EXPECT_EQ(find_position(c.part, c.text, c.step, c.start), c.expected) << c.part << " in " << c.text;
}

TEST(Functions, OperationsPushTheirResultsAndReadArgumentsFromTheLast) {
  CoreRig r;
  OperandNumber word = r.g.text_const("ABCD  ");
  OperandNumber bc = r.g.text_const("BC");
  OperandNumber one = r.g.int16_const(1);
  OperandNumber code = r.g.int16_const(321);  // 321 as UInt8 is 65, "A"
  r.finish_global();

  length(r.m, word);
  EXPECT_EQ(r.m.int32_stack.pop(), 6);
  trim_right(r.m, word);
  EXPECT_EQ(test::top_text(r.m), "ABCD");
  character(r.m, code);
  EXPECT_EQ(test::top_text(r.m), "A");
  find_text(r.m, bc, word, one);
  EXPECT_EQ(r.m.int32_stack.pop(), 2);

  // Arguments pushed in order are taken in order: substring("ABCD  ", 2, 2).
  r.m.int32_stack.push(2);
  r.m.int32_stack.push(2);
  substring(r.m, word, kInt32Top, kInt32Top);
  EXPECT_EQ(test::top_text(r.m), "BC");
  r.m.int32_stack.push(8);
  center(r.m, bc, kInt32Top);
  EXPECT_EQ(test::top_text(r.m), "   BC   ");

  today(r.m);  // the test clock stands at 22 December 2026
  EXPECT_EQ(r.m.int32_stack.pop(), ((2026 - 1801) * 1461) / 4 + 334 + 22 + 2);
}

TEST(Functions, ErrorCodeAndErrorText) {
  CoreRig r;
  r.finish_global();
  struct Case {
    int code;
    std::string text;
  };
  for (const Case& c : {Case{0, ""}, Case{28, ""}, Case{73, "UNKNOWN ERROR"}, Case{2, "FILE NOT FOUND"}}) {
    r.m.error_code = c.code;
    error_code(r.m);
    EXPECT_EQ(r.m.int32_stack.pop(), c.code);
    error_text(r.m);
    EXPECT_EQ(test::top_text(r.m), c.text);
  }
}

class SizedEnvironment : public test::TestEnvironment {
 public:
  uint64_t available_memory() override { return memory; }
  uint64_t memory = 0;
};

TEST(Functions, FreeMemoryModelsTheArenaLessWhatTheRunTimeHolds) {
  test::TestPlatform tp;
  SizedEnvironment env;
  platform::Platform p{tp.console, tp.keyboard, tp.clock, *tp.files, tp.signals, env, tp.devices};
  Machine m(p);
  Module& global = m.add_module("GLOBAL");
  DeclarationBuilder g(global, true);
  OperandNumber what = g.int16_var();
  g.finish();
  m.current.module = &global;
  auto ask = [&](int16_t w) {
    assign_literal(m, w, what);
    free_memory(m, what);
    return m.int32_stack.pop();
  };
  int32_t before = ask(0);
  // The stacks' capacities count: 10 x 4 + 10 x 8 + 10 x 256 + 10 x 16 + 20 + 10 x 8.
  EXPECT_EQ(before, 640 * 1024 - (40 + 80 + 2560 + 160 + 20 + 80));
  m.held_bytes += 1000;
  EXPECT_EQ(ask(1), before - 1000);
  for (int i = 0; i < 11; ++i) m.text_stack.push(TextEntry{});  // grows to 15 entries
  EXPECT_EQ(ask(0), before - 1000 - 5 * 256);
  m.held_bytes = 10'000'000;
  EXPECT_EQ(ask(1), 0);  // never below 0

  env.memory = uint64_t{1} << 40;
  EXPECT_EQ(ask(2), 2147483647);  // capped to the largest Int32
  env.memory = 5000;
  m.held_bytes = 0;
  EXPECT_EQ(ask(3), 5000 + ask(0));
  EXPECT_EQ(ask(4), 0);
  free_memory(m);  // absent: conventional
  EXPECT_EQ(m.int32_stack.pop(), ask(0));
}

}  // namespace
}  // namespace kestrel::values
