/*
 * Maps an errno to a code and an extended code with one stateless switch; the two numbers differ
 * only for EAGAIN.
 */
#include "platform/posix_errors.h"

#include <cerrno>

namespace kestrel::platform {

OsError os_error_from_errno(int err) {
  switch (err) {
    case 0:
      return {0, 0};
    case ENOENT:
      return {kFileNotFound, kFileNotFound};
    // A name in a missing directory arrives here as ENOTDIR, because name_errno in
    // posix_file_system.cc swaps it for ENOENT first; that makes the result 3, not 2.
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return {kPathNotFound, kPathNotFound};
    case EMFILE:
    case ENFILE:
      return {kTooManyOpenFiles, kTooManyOpenFiles};
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return {kAccessDenied, kAccessDenied};
    case EAGAIN:
      return {kAccessDenied, kSharingViolation};
    case EBADF:
      return {kInvalidHandle, kInvalidHandle};
    case ENOMEM:
      return {8, 8};
    case EINVAL:
      return {1, 1};
    case EROFS:
      return {kWriteProtect, kWriteProtect};
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return {kDiskFull, kDiskFull};
    default:
      return {kGeneralFailure, kGeneralFailure};
  }
}

}  // namespace kestrel::platform
