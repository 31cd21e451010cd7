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
// without a sound, Esc is Fail where Fail is offered (a character device),
// any other key beeps. Abort ends the program (exit code 0,
// reason 71); the other answers are returned to the operation.
//
// Which failures reach it, through Signals::on_device_error:
//   failure on Linux                 DeviceError                         asked by
//   EROFS on a write or create       disk, writing, cause 0              the platform's file system
//                                    ("Write to write protected disk")
//   ENOSPC (code 112) on a write     disk, writing, cause 12             the record-file engine
//                                    ("General failure": the operator can make room and retry)
//   the printer not reachable        device "LPT1" or "PRN", cause 2     the report output
//   (no device, EIO, ENXIO, EPIPE)   ("Device not ready", "Printer off-line")
//   the printer out of paper         device, cause 9                     the report output
//   (where the device reports it)    ("Printer out of paper")
// Retry repeats the operation, Ignore (devices only) lets it continue as if
// it had worked, Fail makes it fail with DeviceError::os_error. The printer
// name "PRN" reads "Printer off-line" for cause 2 and for causes without a
// text of their own; "LPT1".."LPT3" read as other devices do ("Device not
// ready", "General failure").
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
