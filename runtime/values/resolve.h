// Operand resolution: turns an operand number into an `OperandDesc`, selects
// array elements, gives the truth of a value, and switches the module
// context for statements that take a structure through a reference
// parameter.
//
// resolve() works in this order: clear the descriptor; the special operands
// (-1 and -6 raise 1011; -2, -3, -4 the stack tops; -5 pops the reference
// stack); otherwise the record at bits 0..14 of the global (bit 15) or the
// current module's table. A reference parameter is followed through its
// slot (not passed: error 25; a value on a typed stack: an Int32Ref,
// Float64Ref or TextRef over that stack entry), and the argument is then
// resolved in its own module, so its pictures and dimension lists are that
// module's. The access flag of the declaration type is checked (1000 not
// readable, 1001 not writable). A PicturedText with a string picture
// resolves as a TextRef (a pictured screen field as a ScreenText) with no
// picture.
//
// Screen fields: a field is live only when the screen engine's
// `field_live` hook says so; its `place_field` hook then fills row, column
// and display attribute. A field that is not live gets row 0 and column 0,
// which the assignment table treats as "not live" (reads blank or 0, writes
// nothing).
//
// All failures here are raised (they end the program).
#pragma once

#include <cstddef>
#include <initializer_list>

#include "runtime/values/machine.h"
#include "runtime/values/operand.h"

namespace kestrel::values {

OperandDesc resolve(Machine& m, OperandNumber n, Access mode);

// The declaration record of n (type byte first) in the current or the
// global table, without following references; `owner` receives the module
// that holds it. -5 gives the element's record (the reference stack is not
// popped); -2, -3, -4 give null; -1 and -6 raise 1011.
const uint8_t* declaration(Machine& m, OperandNumber n, Module** owner = nullptr);
// Its declaration type, or -1 for the stack tops.
int declaration_type(Machine& m, OperandNumber n);

// Selects an element of an array (class 4, else 1012): one subscript per
// dimension (else 21), evaluated from the last to the first, each converted
// to Int32 and within 1..highest (else 21). Pushes the element's reference
// on the reference stack, where operand -5 finds it.
void subscript(Machine& m, OperandNumber array, std::initializer_list<OperandNumber> subs);

// Sets the compare flag from the value (numbers: -1, 0, +1 against zero;
// texts: 1 when some character is not a blank, else 0) and returns whether
// it is true. Stack kinds are popped.
bool truth(Machine& m, OperandDesc& d);

// resolve-module-context, for statements that take a file, key, screen or
// report operand. When the operand is a reference parameter, the current
// context is pushed and the argument's module made current until this
// object is destroyed; `decl` is the argument's declaration (null when the
// argument is a value on a stack). Otherwise nothing is switched and `decl`
// is the operand's own record. A parameter that was not passed raises 25.
class ContextSwitch {
 public:
  ContextSwitch(Machine& m, OperandNumber n);
  ~ContextSwitch();
  ContextSwitch(const ContextSwitch&) = delete;
  ContextSwitch& operator=(const ContextSwitch&) = delete;

  const uint8_t* decl = nullptr;
  Module* module = nullptr;  // owner of `decl`
  bool switched = false;

 private:
  Machine& m_;
  size_t depth_ = 0;
};

}  // namespace kestrel::values
