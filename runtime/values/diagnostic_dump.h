// The diagnostic file: every fatal error's report is appended to it, followed
// by a description of the machine, so that a run that ended badly leaves a
// record behind.
//
// The file is m.dump_path ("KESTREL.DMP" in the current directory unless
// changed), created when missing and only ever appended to. The appended text
// is plain lines ended by CR LF:
//   <the report's four lines, as given>
//   Processor   : <the platform's processor description>
//   System      : <the platform's system description> (major version <n>)
//   Memory      : <n> bytes conventional free, <n> bytes available
//                 (conventional: a 640 KiB arena less the bytes the run-time
//                 holds and the operand stacks' room)
//   Open files  : <count>
//     <full path of each open file, one a line>
//   <a line of 60 dashes>
// Failures while writing it are ignored: the halt path must go on.
#pragma once

#include <string>

namespace kestrel::values {

class Machine;

// The lines that follow a report in the diagnostic file, dashes included.
std::string machine_description(const Machine& m);

// Appends `report` and the machine description to m.dump_path. Returns
// false when the file could not be written (callers on the halt path ignore
// this).
bool append_diagnostic(Machine& m, const std::string& report);

}  // namespace kestrel::values
