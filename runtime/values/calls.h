// Procedure calls: frames, parameter binding, return values and the
// popping of frames.
//
// A procedure lives in a module; its procedure record (type 7, global
// table) names it and its module. Its header (the parameters) is the
// module's header record that names it, else the module's first record;
// its code is the module's `procedures` entry for it, else the module's
// `entry`. call() pushes a frame holding the
// caller's context, makes the procedure's module current, binds the
// arguments to the parameters, and runs the code; the code ends with
// ret(), after which it must return to its caller at once (a procedure
// whose code returns without ret() returns no value).
//
// Frame types: 0 procedure, 1 function returning Int32, 2 Float64, 3 Text
// (the value is converted and pushed on that stack for the caller), 8 the
// idle procedure called by the keyboard wait, 9 the temporary frame that
// holds the caller's context while an argument is resolved.
//
// Binding, parameters from the last to the first: an argument left out
// (-1, or beyond the given ones) makes a reference parameter "not passed"
// and a value parameter blank; -5 is taken from the reference stack; -2,
// -3, -4 bind a reference parameter to that stack entry (the frame counts
// it, and the entry is discarded when the frame is popped) or are popped
// into a value parameter; any other argument is resolved in the caller's
// module: a reference parameter gets its declaration and storage (a
// read-only constant is pushed on the stack of its type and bound there), a
// value parameter its value. Errors: 22 "%d DEFINED - %d PASSED" (more
// arguments than parameters), 57 and 61 "PARAMETER %d". The parameter-passed
// flags are set for the parameters that received an argument.
#pragma once

#include <initializer_list>
#include <vector>

#include "runtime/values/machine.h"
#include "runtime/values/operand.h"

namespace kestrel::values {

enum FrameType : uint8_t {
  kProcedureFrame = 0,
  kInt32FunctionFrame = 1,
  kFloat64FunctionFrame = 2,
  kTextFunctionFrame = 3,
  kIdleFrame = 8,
  kTemporaryFrame = 9,
};

// `procedure` is a procedure record of the global table; `args` are
// operand numbers, -1 for an argument left out.
void call(Machine& m, OperandNumber procedure, int frame_type, std::initializer_list<OperandNumber> args = {});
void call(Machine& m, OperandNumber procedure, int frame_type, const std::vector<OperandNumber>& args);

// Ends the current procedure: `value` is an operand, a literal when
// `is_literal`, or -1 for none (a function then returns the Int16 0).
void ret(Machine& m, bool is_literal, int16_t value = kNoOperand);

// Pops the top frame: closes the returning module's screens, restores the
// caller's procedure and context, and discards the stack entries bound to
// its reference parameters. With no frame left the program has returned
// from its outermost procedure: it ends (error code 69, exit code 0).
void pop_frame(Machine& m);

}  // namespace kestrel::values
