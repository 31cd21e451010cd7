// The restart procedure: a registered procedure that runs again, from the
// restart point, instead of the program ending.
//
// Restarting closes every open screen, empties every operand stack, the
// truth, reference and context stacks and the frame stack, leaves the
// fatal-error mark, makes the global context current and throws
// Restart{procedure}; the program's top calls the procedure (resetting its
// reference parameters to not passed) as the new outermost procedure. Data
// files stay open and record buffers keep their contents.
#pragma once

#include "runtime/values/operand.h"

namespace kestrel::values {

class Machine;

// Registers the procedure that every later end of the program runs instead;
// kNoOperand (-1) clears the registration.
void set_restart(Machine& m, OperandNumber procedure);

// Restarts at once with `procedure`, without the program ending first.
[[noreturn]] void restart_now(Machine& m, OperandNumber procedure);

}  // namespace kestrel::values
