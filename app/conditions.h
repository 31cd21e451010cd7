// The conditions of the procedures' code, each one comparison or truth
// test of the value machine followed by the branch that tests it (which
// polls Ctrl-Break as every branch does), and the call of a procedure.
//
//   if (is(m, g.ACTION, 3)) ...            ACTION = 3
//   if (equal(m, DEF_COLOR_MODE, M)) ...   the two operands are equal
//   if (blank(m, ADD_CAT_ABBR1)) ...       a text of blanks, or the number 0
#pragma once

#include "runtime/values/calls.h"
#include "runtime/values/functions.h"
#include "runtime/values/operations.h"
#include "runtime/values/resolve.h"

namespace kestrel::app {

inline bool is(values::Machine& m, values::OperandNumber a, int16_t literal) {
  values::compare_literal(m, a, literal);
  values::push_equal(m);
  return values::jump_if(m);
}

inline bool equal(values::Machine& m, values::OperandNumber a, values::OperandNumber b) {
  values::compare(m, a, b);
  values::push_equal(m);
  return values::jump_if(m);
}

inline bool greater(values::Machine& m, values::OperandNumber a, values::OperandNumber b) {
  values::compare(m, a, b);
  values::push_greater(m);
  return values::jump_if(m);
}

inline bool less(values::Machine& m, values::OperandNumber a, values::OperandNumber b) {
  values::compare(m, a, b);
  values::push_less(m);
  return values::jump_if(m);
}

inline bool blank(values::Machine& m, values::OperandNumber a) {
  values::test(m, a);
  values::not_truth(m);
  return values::jump_if(m);
}

// `error-text` is blank: the last statement succeeded.
inline bool no_error(values::Machine& m) {
  values::error_text(m);
  values::test_text_top(m);
  values::not_truth(m);
  return values::jump_if(m);
}

inline bool error_is(values::Machine& m, int16_t code) {
  values::error_code(m);
  values::compare_top_literal(m, code);
  values::push_equal(m);
  return values::jump_if(m);
}

// destination := a number a statement or function gave (POINTER, AREAROW,
// LASTKEY, ...), through the assignment table.
inline void assign_number(values::Machine& m, int32_t value, values::OperandNumber destination) {
  values::OperandDesc src = values::held_int32(value);
  values::OperandDesc dst = values::resolve(m, destination, values::Access::Write);
  values::assign_desc(m, src, dst);
}

// A counted loop: control := from, then body() while control has not
// passed limit, stepping by 1 (step kNoOperand) or by step; body() returns
// false to leave the loop early.
template <class Body>
void counted_loop(values::Machine& m, values::OperandNumber from, values::OperandNumber limit,
                  values::OperandNumber step, values::OperandNumber control, Body body) {
  values::assign(m, from, control);
  values::push_true(m);
  for (;;) {
    values::for_step(m, limit, step, control);
    if (values::jump_if(m)) return;
    if (!body()) return;
  }
}

// Calls a procedure (no parameters): returning closes the screens its
// module opened.
inline void call(values::Machine& m, values::OperandNumber procedure) {
  values::call(m, procedure, values::kProcedureFrame, {});
}

}  // namespace kestrel::app
