// Raw output devices on a POSIX system. Names are compared without regard
// to case, without trailing blanks or a trailing ':'.
//
//   "LPT1", "PRN", "" (the standard printer stream)
//       the printer: the bytes go to what KESTREL_PRINTER names (given to
//       the constructor): a path, appended to (created when missing), or
//       "|command", a shell command started at the first write that reads
//       the bytes on its standard input until the program ends.
//   "CON"
//       standard output.
//
// Bytes are written untranslated. A printer that is not set, or whose file
// or command fails, is a device that is not ready: when `signals` has an
// on_device_error, it is asked (character device "PRN", cause 2 not ready,
// or 12 general failure for a command that stopped) and Retry tries again,
// Ignore drops the bytes and returns 0, Fail and Abort return the error. The
// error code returned is 2 for a printer that is not set, else the DOS-style
// code of the failure (posix_errors.h). Any other name returns 2.
#pragma once

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace kestrel::platform {

class PosixDevices final : public Devices {
 public:
  explicit PosixDevices(std::string printer, Signals* signals = nullptr)
      : printer_(std::move(printer)), signals_(signals) {}
  ~PosixDevices() override;
  PosixDevices(const PosixDevices&) = delete;
  PosixDevices& operator=(const PosixDevices&) = delete;

  int write(const std::string& device, const std::string& bytes) override;

 private:
  int print(const std::string& bytes, int& cause);
  int print_to_command(const std::string& bytes);
  bool ask_retry(int cause, int code, bool& ignore);

  std::string printer_;
  Signals* signals_;
  FILE* pipe_ = nullptr;
};

}  // namespace kestrel::platform
