/*
 * Answers questions about the process and the machine from the C library, the kernel and /proc,
 * with a fallback value where a source fails.
 */
#include "platform/posix_environment.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>

namespace kestrel::platform {

std::string PosixEnvironment::get(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? "" : value;
}

std::string PosixEnvironment::os_description() {
  utsname u{};
  if (::uname(&u) != 0) return "unknown";
  return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

std::string PosixEnvironment::processor_description() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 can match only at the start of the line.
    if (line.rfind("model name", 0) != 0) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) break;
    // "model name : X 1" gives "X 1"; nothing but blanks after the colon gives "unknown".
    size_t start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? "unknown" : line.substr(start);
  }
  utsname u{};
  return ::uname(&u) == 0 ? std::string(u.machine) : "unknown";
}

uint64_t PosixEnvironment::available_memory() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return 0;
  // sysinfo counts in units of mem_unit bytes. Widening first keeps the sum and product in 64
  // bits.
  return (static_cast<uint64_t>(info.freeram) + info.bufferram) * info.mem_unit;
}

}  // namespace kestrel::platform
