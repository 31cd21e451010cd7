#include "tools/kestrel_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrel::tool {

InputRead read_input(const std::string& path, const volatile std::sig_atomic_t* interrupt) {
  InputRead r;
  bool standard = path == "-";
  std::string name = standard ? "standard input" : path;
  int fd = standard ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    r.error = name + ": " + std::strerror(errno);
    return r;
  }
  char buffer[1 << 16];
  while (true) {
    if (interrupt != nullptr && *interrupt) {
      r.interrupted = true;
      break;
    }
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.error = name + ": " + std::strerror(errno);
      break;
    }
    if (n == 0) break;
    r.bytes.append(buffer, static_cast<size_t>(n));
  }
  if (!standard) ::close(fd);
  return r;
}

}  // namespace kestrel::tool
