/*
 * Carries out the stack, condition, branch and loop steps of procedure code. Many functions simply
 * name a stack top as one operand of an assignment-table operation; the others work on the stacks
 * directly. A comparison leaves its sign in compare_flag, a push function such as push_less turns
 * that into a truth value, and a branch pops the truth and then polls for a break. The push must
 * therefore come before another comparison overwrites the flag.
 */
#include "runtime/values/operations.h"

#include <algorithm>

#include "runtime/values/errors.h"
#include "runtime/values/resolve.h"
#include "runtime/values/stop_screen.h"
#include "runtime/values/storage.h"

namespace kestrel::values {
namespace {

// Keeps the low 32 bits of a sum worked out in 64, so arithmetic wraps round: 2147483647 + 1
// becomes -2147483648.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

void push_truth(Machine& m, bool t) { m.truth_stack.push(t ? 1 : 0); }

// A destination of a storage kind over a local buffer: converts any value
// to that kind through the table.
OperandDesc cell(OperandKind kind, uint8_t* bytes, uint16_t length) {
  OperandDesc d;
  d.kind = kind;
  d.storage = bytes;
  d.length = length;
  return d;
}

}  // namespace

void pop_into(Machine& m, OperandNumber destination) { assign(m, kInt32Top, destination); }
void pop_text_into(Machine& m, OperandNumber destination) { assign(m, kTextTop, destination); }
void pop_element_into(Machine& m, OperandNumber destination) { assign(m, kElement, destination); }
void push_value(Machine& m, OperandNumber source) { assign(m, source, kInt32Top); }
void push_text(Machine& m, OperandNumber source) { assign(m, source, kTextTop); }
void push_literal(Machine& m, int16_t literal) { m.int32_stack.push(literal); }

void add_to_top(Machine& m, OperandNumber operand) { add(m, operand, kInt32Top); }
void subtract_from_top(Machine& m, OperandNumber operand) { subtract(m, operand, kInt32Top); }
void add_literal(Machine& m, int16_t literal) {
  int32_t top = m.int32_stack.pop();
  m.int32_stack.push(wrap(int64_t{top} + literal));
}
void increment_top(Machine& m) {
  int32_t& top = m.int32_stack.top();
  top = wrap(int64_t{top} + 1);
}
void decrement_top(Machine& m) {
  int32_t& top = m.int32_stack.top();
  top = wrap(int64_t{top} - 1);
}
void negate_top(Machine& m) {
  int32_t& top = m.int32_stack.top();
  // -2147483648 has no positive counterpart in 32 bits, so it wraps back to itself.
  top = wrap(-int64_t{top});
}
void drop(Machine& m) { m.int32_stack.pop(); }
void duplicate(Machine& m) {
  int32_t top = m.int32_stack.top();
  m.int32_stack.push(top);
}

void concatenate_to_top(Machine& m, OperandNumber operand) { concatenate(m, operand, kTextTop); }
void concatenate_top(Machine& m) {
  // The text pushed last is on top, so it comes off first and goes behind the other.
  TextEntry later = m.text_stack.pop();
  TextEntry earlier = m.text_stack.pop();
  // The result is cut at 255 characters, the most a uint8_t length can count: 250 characters
  // followed by 10 leave room for 5.
  int room = 255 - earlier.length;
  int take = std::min<int>(room, later.length);
  std::copy(later.chars, later.chars + take, earlier.chars + earlier.length);
  earlier.length = static_cast<uint8_t>(earlier.length + take);
  m.text_stack.push(earlier);
}

void compare_literal(Machine& m, OperandNumber a, int16_t literal) {
  OperandDesc da = resolve(m, a, Access::Read);
  OperandDesc db = held_int16(literal);
  compare_desc(m, da, db);
}
void compare_top(Machine& m, OperandNumber b) { compare(m, kInt32Top, b); }
void compare_top_literal(Machine& m, int16_t literal) { compare_literal(m, kInt32Top, literal); }
void compare_tops(Machine& m) {
  // The first pop gives the value pushed last, so pushing 3 and then 5 sets the flag to -1.
  int32_t later = m.int32_stack.pop();
  int32_t earlier = m.int32_stack.pop();
  m.compare_flag = static_cast<int8_t>(earlier < later ? -1 : (earlier > later ? 1 : 0));
}
void compare_text_top(Machine& m, OperandNumber b) { compare(m, kTextTop, b); }
void compare_element(Machine& m, OperandNumber b) { compare(m, kElement, b); }

void test(Machine& m, OperandNumber operand) {
  OperandDesc d = resolve(m, operand, Access::Read);
  push_truth(m, truth(m, d));
}
void test_top(Machine& m) { test(m, kInt32Top); }
void test_text_top(Machine& m) { test(m, kTextTop); }

// 255 lets for_step tell a loop's first pass from later ones. jump_if takes it as true, but
// jump_unless_one also jumps on it, because it is not 1.
void push_true(Machine& m) { m.truth_stack.push(255); }
void push_equal(Machine& m) { push_truth(m, m.compare_flag == 0); }
void push_less(Machine& m) { push_truth(m, m.compare_flag < 0); }
void push_greater(Machine& m) { push_truth(m, m.compare_flag > 0); }
void push_not_equal(Machine& m) { push_truth(m, m.compare_flag != 0); }
void push_not_less(Machine& m) { push_truth(m, m.compare_flag >= 0); }
void push_not_greater(Machine& m) { push_truth(m, m.compare_flag <= 0); }
void and_truth(Machine& m) {
  uint8_t t = m.truth_stack.pop();
  // Bitwise works because the truths pushed here are 0, 1 or 255, which agree in bit 0: 255 & 1
  // gives 1.
  m.truth_stack.top() &= t;
}
void or_truth(Machine& m) {
  uint8_t t = m.truth_stack.pop();
  m.truth_stack.top() |= t;
}
void not_truth(Machine& m) {
  uint8_t& t = m.truth_stack.top();
  t = t == 0 ? 1 : 0;
}

bool jump_if(Machine& m) {
  // The truth is popped before the poll, so the answer is settled before a stop screen can appear.
  bool taken = m.truth_stack.pop() != 0;
  poll_break(m);
  return taken;
}

bool jump_unless_one(Machine& m) {
  bool taken = m.truth_stack.pop() != 1;
  poll_break(m);
  return taken;
}

int jump_indexed(Machine& m, OperandNumber operand, int n) {
  OperandDesc src = resolve(m, operand, Access::Read);
  uint8_t bytes[2] = {};
  // The local two-byte cell lets the assignment table bring an operand of another kind to Int16.
  OperandDesc dst = cell(OperandKind::Int16Ref, bytes, 2);
  assign_desc(m, src, dst);
  int v = get_i16(bytes);
  poll_break(m);
  // With n = 3, a value of 2 gives 2, while -1, 0 and 4 give 0 and no jump is taken.
  return v >= 1 && v <= n ? v : 0;
}

void stop_with(Machine& m, OperandNumber message) {
  if (message == kNoOperand) return stop(m, nullptr);
  std::string text = text_value(m, message);
  stop(m, &text);
}

namespace {

// The step's sign, read once; a step on a stack is put back for the add.
bool step_is_positive(Machine& m, OperandNumber step) {
  if (step == kNoOperand) return true;
  // top() only looks, so the step is still there for the add or for the first-pass pop. A step of
  // 0 counts as not positive and makes the loop a downward one.
  if (step == kInt32Top) return m.int32_stack.top() > 0;
  if (step == kFloat64Top) return m.float64_stack.top() > 0;
  return float64_value(m, step) > 0;
}

}  // namespace

void for_step(Machine& m, OperandNumber limit, OperandNumber step, OperandNumber control) {
  bool first = !m.truth_stack.empty() && m.truth_stack.top() == 255;
  // The direction must be read before add() below takes the step from its stack.
  bool up = step_is_positive(m, step);
  if (first) {
    // Removing the mark makes the next pass step the control variable; on this pass the start
    // value is tested unchanged.
    m.truth_stack.pop();
    if (step == kInt32Top) m.int32_stack.pop();  // a step pushed for this pass is used up
    if (step == kFloat64Top) m.float64_stack.pop();
  } else if (step == kNoOperand) {
    increment(m, control);
  } else {
    add(m, step, control);
  }
  // Resolved after the step, so that the new value is the one compared.
  OperandDesc c = resolve(m, control, Access::Read);
  int order;
  if (is_integer_kind(c.kind)) {
    int32_t value = desc_int32(m, c);
    int32_t bound = int32_value(m, limit);
    order = value < bound ? -1 : (value > bound ? 1 : 0);
  } else {
    double value = desc_float64(m, c);
    double bound = float64_value(m, limit);
    order = value < bound ? -1 : (value > bound ? 1 : 0);
  }
  // Reaching the limit still runs the body; passing it leaves. From 1 to 3 by 1 the body sees 1, 2
  // and 3, and the loop ends at 4. A start already past the limit skips the body.
  bool leave = up ? order > 0 : order < 0;
  push_truth(m, leave);
}

}  // namespace kestrel::values
