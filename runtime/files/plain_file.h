// Plain operating-system files: files outside the record-file engine that
// a procedure opens only to learn whether they are there, and the test of
// whether two names name the same file.
//
//   PlainFile probe{WORK_NAME};   the name is a Text operand, read at OPEN
//   OPENPLAIN(m, probe)           error 0: the file is there and open
//   CLOSEPLAIN(m, probe)          closes it (nothing when it is not open)
//   SAMEFILE(m, a, b)             true when the two names resolve to one file
//
// OPENPLAIN clears the error code and takes the name without trailing
// blanks. A name holding a character other than letters, digits and
// ! # $ % & ' ( ) - . : @ \ _ { } ` is refused with error 13 without
// reaching the disk. A device name, as the report outputs take them
// (report_output.h: LPT1, LPT2, LPT3, PRN, CON, in any case, with or
// without a trailing ':'), is there, as a device opens on DOS: error 0,
// nothing opened; so a dialog that asks before an existing file is
// replaced asks before a report meant for a file goes to a device.
// Otherwise the file is opened for reading and writing,
// failing that for reading only; when both fail the error code is the
// operating system's (2 for a file that does not exist, 3 for a missing
// directory). Names are the run-time's file names (FileSystem::full_path),
// the rule the report outputs follow too, so a name that opens here is the
// file a report of that name writes.
//
// SAMEFILE compares the full paths the platform gives the two names,
// without regard to case (the run-time's names find files under any case).
#pragma once

#include "platform/file_system.h"
#include "runtime/values/machine.h"
#include "runtime/values/operand.h"

namespace kestrel::files {

struct PlainFile {
  values::OperandNumber name = values::kNoOperand;
  platform::Handle handle = platform::kNoHandle;
};

void OPENPLAIN(values::Machine& m, PlainFile& file);
void CLOSEPLAIN(values::Machine& m, PlainFile& file);
bool SAMEFILE(values::Machine& m, values::OperandNumber a, values::OperandNumber b);

// Whether every character of `name` may stand in a plain file's name.
bool plain_name_allowed(const std::string& name);
// Whether `name` is one of the device names above.
bool is_device_name(const std::string& name);

}  // namespace kestrel::files
