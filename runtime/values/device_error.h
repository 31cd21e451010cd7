// The device-error prompt: asks the operator what to do about a device error
// that the operator can correct (a disk write-protected or full, a printer
// off-line or out of paper), and answers the failing operation.
//
// The prompt is a framed window 54 x 9 at row 7, column 12 over a saved copy
// of that area. Row 9 names the device ("Error on disk C: during write",
// "Error on LPT1"), row 10 the cause, row 11 "Action:" with the choices from
// column 30, one a row: Retry and Abort, and for character devices also Fail
// and Ignore. Every text comes from the locale block, so an options file can
// translate them. Keys are the locale's action letters ("ARIF": Abort,
// Retry, Ignore, Fail) in either case; a letter not offered is ignored
// without a sound, any other key beeps. Abort ends the program (exit code 0,
// reason 71); the other answers are returned to the operation.
//
// Which failures reach it (through Signals::on_device_error, asked by the
// record-file engine on disk writes and by the report output on devices):
//   EROFS on a write    disk, writing, cause 0  "Write to write protected disk"
//   ENOSPC on a write   disk, writing, cause 12 "General failure" (a full disk
//                       is not an error the platform names; the operator can
//                       make room and retry)
//   printer not reachable (no device, EIO, ENXIO, EPIPE on "LPT1" or "PRN")
//                       character device, cause 2 "Printer off-line"
//   printer out of paper (where the device reports it)  cause 9
// Retry repeats the operation, Ignore lets it continue as if it had worked,
// Fail makes it fail with DeviceError::os_error.
#pragma once

#include "platform/platform.h"

namespace kestrel::values {

class Machine;

// Shows the prompt for `error` and returns the operator's answer (never
// Abort: Abort ends the program).
platform::DeviceAnswer device_error_prompt(Machine& m, const platform::DeviceError& error);

// Makes the prompt the machine's answer to the platform's device errors.
void install_device_error_prompt(Machine& m);

}  // namespace kestrel::values
