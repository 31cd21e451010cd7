// The operations procedure code calls for assignment and arithmetic on the
// operand stacks, conditions, branches and counted loops.
//
// Operands are operand numbers; a literal is a 16-bit constant given in the
// call (it moves as an Int16). Every value moves through the assignment
// table (assign.h). Conditions leave their result in the compare flag and
// as a truth value on the truth stack (1 true, 0 false, 255 the
// unconditional truth). A branch operation pops a truth and says whether
// the jump that follows it in the procedure's code is taken; every branch
// then polls for Ctrl-Break (a pending break is cleared, the keyboard
// flushed and the Program Stop screen shown with "Ctrl-Break").
//
//   for a counted loop:   assign(m, START, I); push_true(m);
//                         for (;;) { for_step(m, LIMIT, STEP, I);
//                                    if (jump_if(m)) break;  ...body... }
#pragma once

#include "runtime/values/assign.h"
#include "runtime/values/machine.h"
#include "runtime/values/operand.h"

namespace kestrel::values {

// Assignment and arithmetic. `assign`, `assign_literal`, `increment`,
// `decrement`, `add`, `subtract`, `concatenate` and `compare` on two
// operands are the assignment table's own (assign.h).
void pop_into(Machine& m, OperandNumber destination);          // from the Int32 stack
void pop_text_into(Machine& m, OperandNumber destination);     // from the Text stack
void pop_element_into(Machine& m, OperandNumber destination);  // the subscripted element
void push_value(Machine& m, OperandNumber source);             // onto the Int32 stack
void push_text(Machine& m, OperandNumber source);              // onto the Text stack
void push_literal(Machine& m, int16_t literal);
void add_to_top(Machine& m, OperandNumber operand);        // add(operand)
void add_literal(Machine& m, int16_t literal);
void subtract_from_top(Machine& m, OperandNumber operand);  // subtract(operand)
void increment_top(Machine& m);
void decrement_top(Machine& m);
void negate_top(Machine& m);
void drop(Machine& m);
void duplicate(Machine& m);
void concatenate_to_top(Machine& m, OperandNumber operand);  // concatenate(operand)
void concatenate_top(Machine& m);

// Conditions.
void compare_literal(Machine& m, OperandNumber a, int16_t literal);
void compare_top(Machine& m, OperandNumber b);          // popped Int32 top with b
void compare_top_literal(Machine& m, int16_t literal);  // popped Int32 top with a literal
void compare_tops(Machine& m);                          // the two popped tops, earlier first
void compare_text_top(Machine& m, OperandNumber b);     // popped Text top with b
void compare_element(Machine& m, OperandNumber b);      // the subscripted element with b
void test(Machine& m, OperandNumber operand);
void test_top(Machine& m);       // the popped Int32 top
void test_text_top(Machine& m);  // the popped Text top
void push_true(Machine& m);
void push_equal(Machine& m);
void push_less(Machine& m);
void push_greater(Machine& m);
void push_not_equal(Machine& m);
void push_not_less(Machine& m);
void push_not_greater(Machine& m);
void and_truth(Machine& m);
void or_truth(Machine& m);
void not_truth(Machine& m);

// Branches: each returns whether the following jump is taken.
bool jump_if(Machine& m);
bool jump_unless_one(Machine& m);
// 1..n: the jump of that number is taken; 0: none (the code after the table).
int jump_indexed(Machine& m, OperandNumber operand, int n);
// (The Ctrl-Break poll every branch makes is poll_break(), stop_screen.h.)

// The `stop` statement with an operand (its text), or kNoOperand for none:
// the Program Stop screen (stop_screen.h).
void stop_with(Machine& m, OperandNumber message);

// The head of a counted loop; pushes 1 to leave the loop, 0 to go on.
// `step` -1 means 1.
void for_step(Machine& m, OperandNumber limit, OperandNumber step, OperandNumber control);

}  // namespace kestrel::values
