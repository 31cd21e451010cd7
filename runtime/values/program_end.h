// The ways a run ends without returning: thrown from deep inside the
// run-time and caught only at the program's top (and by tests).
#pragma once

#include <string>

namespace kestrel::values {

// The program ends with this exit code; `reason` is the error code left as
// the reason (69 normal end, 70 Ctrl-Break, 71 critical error abort, 72
// fatal error). Files have already been closed when it is thrown.
struct ProgramEnd {
  int exit_code = 0;
  int reason = 69;
};

// A registered restart procedure takes over instead of ending (the run-time
// has already emptied its stacks); the top level calls it again.
struct Restart {
  int procedure = -1;
};

}  // namespace kestrel::values

namespace kestrel::values {

class Machine;

// Every end of the program goes through here: with a restart procedure
// registered, the machine is emptied and Restart is thrown; otherwise the
// end hooks run (files are closed), the error code becomes `reason`, and
// ProgramEnd is thrown.
[[noreturn]] void end_program(Machine& m, int exit_code, int reason);

}  // namespace kestrel::values
