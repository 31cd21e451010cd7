/*
 * Raises the soft limit on open descriptors to what the program needs; if that fails, ends the
 * display, writes a message and returns an exit code.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>

#include "platform/file_table.h"
#include "platform/platform.h"

namespace kestrel::platform {

bool ensure_open_file_limit(int n) {
  rlimit lim;
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return false;
  rlim_t want = static_cast<rlim_t>(n);
  if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur >= want) return true;
  if (lim.rlim_cur == RLIM_INFINITY) return true;
  // With soft 1024 and hard 4096, a request for 2000 passes on to setrlimit; 5000 stops here, the
  // limit unchanged.
  if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max < want) return false;
  lim.rlim_cur = want;
  return ::setrlimit(RLIMIT_NOFILE, &lim) == 0;
}

int check_file_table(PlatformSet* set) {
  if (ensure_open_file_limit(kMinOpenFiles)) return 0;
  if (set != nullptr) set->end_display();
  size_t length = std::strlen(kFileTableMessage);
  if (::write(STDOUT_FILENO, kFileTableMessage, length) != static_cast<ssize_t>(length)) {
    // nothing more can be done about a lost message
  }
  return kFileTableExitCode;
}

}  // namespace kestrel::platform
