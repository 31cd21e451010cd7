#include "runtime/values/errors.h"

#include "runtime/values/machine.h"
#include "runtime/values/program_end.h"

namespace kestrel::values {

const char* error_message(int) { return ""; }

std::string error_text(int code) { return code > 72 ? "UNKNOWN ERROR" : error_message(code); }

void raise(Machine& m, const std::string& detail, int code) {
  if (m.fatal_hook) m.fatal_hook(code, detail);
  m.error_code = kRunTimeHalt;
  m.run_end_hooks();
  throw ProgramEnd{255, kRunTimeHalt};
}

}  // namespace kestrel::values

namespace kestrel::values {

void end_program(Machine& m, int exit_code, int reason) {
  m.error_code = reason;
  m.run_end_hooks();
  throw ProgramEnd{exit_code, reason};
}

}  // namespace kestrel::values
