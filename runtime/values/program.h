// The program driver: start-up, the call of the global module's entry, and
// the ends of the run.
//
// start() runs the whole start-up: the options file ("OPTIONS.CTL", in the
// current directory or on PATH) replaces the locale tables; an operating
// system whose major version is below 2 gets "Must be DOS Version 2.00 or
// greater" and exit code 255; the command line is parsed (more than 19 parts:
// "Too many arguments on the command line!" and 255), both messages on the
// standard output before anything is shown; `install`
// then adds the program's modules (the global module first) and engines to
// the machine, and run_program() takes over.
//
// run_program() initialises the run-time state (error code, compare flag,
// module contexts, stacks, the diagnostic file name), marks the restart
// point, makes the global module the global and current context and calls
// the global entry. When the entry returns the program ends with exit code
// 0. Every end arrives as ProgramEnd, whose exit code is returned; a
// Restart continues at the restart point by calling the restart procedure
// as the outermost procedure.
#pragma once

#include <functional>

#include "platform/platform.h"
#include "runtime/values/machine.h"

namespace kestrel::values {

int run_program(Machine& m, std::function<void(Machine&)> global_entry);

int start(platform::Platform& p, int argc, char** argv, const std::function<void(Machine&)>& install);

}  // namespace kestrel::values
