// The process's environment on a POSIX system: environment variables, the
// system's name and version (uname), the processor (/proc/cpuinfo) and the
// memory the system can still give (sysinfo: free plus buffer memory).
// The operating-system version is reported as DOS-style major version 6.
#pragma once

#include "platform/platform.h"

namespace kestrel::platform {

constexpr int kReportedOsMajorVersion = 6;

class PosixEnvironment final : public Environment {
 public:
  std::string get(const std::string& name) override;
  int os_major_version() override { return kReportedOsMajorVersion; }
  std::string os_description() override;
  std::string processor_description() override;
  uint64_t available_memory() override;
};

}  // namespace kestrel::platform
