// The one translation of POSIX errno values into the DOS-style error codes
// the run-time reports (platform/file_system.h).
//
// Codes 1 to 18 keep their DOS meaning. Three failures have no code of their
// own in that range and get the codes DOS used for them beyond it:
//   kDiskFull (112)     no space left on the disk or quota exceeded; a
//                       write that meets it fails whole, never short
//   kWriteProtect (19)  the file system is read-only (a write-protected disk)
//   kGeneralFailure (31) an input/output error or any errno not listed
// A lock held by another opener is a sharing violation: code 5 with the
// extended code 32.
#pragma once

#include "platform/file_system.h"

namespace kestrel::platform {

constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kWriteProtect = 19;
constexpr int kGeneralFailure = 31;
constexpr int kSharingViolation = 32;  // extended code, with kAccessDenied
constexpr int kDiskFull = 112;

// The DOS-style code and extended code for errno `err` (0 gives {0, 0}).
OsError os_error_from_errno(int err);

}  // namespace kestrel::platform
