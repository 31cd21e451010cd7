/*
 * Ends the run by exception; the reason is stored before the hooks run, so they already see it.
 */
#include "runtime/values/program_end.h"

#include "runtime/values/machine.h"
#include "runtime/values/restart.h"

namespace kestrel::values {

void end_program(Machine& m, int exit_code, int reason) {
  if (m.restart_procedure != kNoOperand) restart_now(m, m.restart_procedure);
  m.error_code = reason;
  m.run_end_hooks();
  throw ProgramEnd{exit_code, reason};
}

}  // namespace kestrel::values
