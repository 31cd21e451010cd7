/*
 * Records the restart operand and, on a restart, clears the run-time state before the throw hands
 * control to the program's top.
 */
#include "runtime/values/restart.h"

#include "runtime/values/machine.h"
#include "runtime/values/program_end.h"

namespace kestrel::values {

void set_restart(Machine& m, OperandNumber procedure) {
  m.restart_procedure = procedure == kNoOperandAlt ? kNoOperand : procedure;
}

void restart_now(Machine& m, OperandNumber procedure) {
  // Cleared first, so a later end of the program does not restart again unless a procedure is
  // registered anew.
  m.restart_procedure = kNoOperand;
  if (m.screen.close_all_screens) m.screen.close_all_screens();
  m.empty_stacks();
  m.current = ModuleContext{m.global()};
  m.in_error = false;
  throw Restart{procedure};
}

}  // namespace kestrel::values
