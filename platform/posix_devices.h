// Raw output devices on a POSIX system. Names are compared without regard
// to case, without trailing blanks or a trailing ':'.
//
//   "LPT1" (also "LPT2", "LPT3"), "PRN", "" (the standard printer stream)
//       the printer: the bytes go to what KESTREL_PRINTER names (given to
//       the constructor): a path, appended to (created when missing), or
//       "|command", a shell command started at the first write that reads
//       the bytes on its standard input until the program ends.
//   "CON"
//       the console (console_teletype.h) when `console` is set, as the
//       platform sets do: the bytes show on the screen the program draws,
//       in its snapshots too. Standard output otherwise.
//   "STDOUT"
//       the process's standard output itself, for the messages a program
//       gives before anything is shown (a terminal is only taken over when
//       the first screen is shown).
//
// Bytes are written untranslated. A printer that is not set, or whose file
// or command fails, is a device that is not ready: the write returns a
// non-zero code (2 for a printer that is not set, else the DOS-style code of
// the failure, posix_errors.h) and the caller, the report output, asks the
// device-error prompt (device "PRN", cause 2) whether to retry. A command
// that stopped early fails the write (SIGPIPE is ignored once a command is
// started). Any other name returns 2.
#pragma once

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace kestrel::platform {

class PosixDevices final : public Devices {
 public:
  explicit PosixDevices(std::string printer) : printer_(std::move(printer)) {}
  ~PosixDevices() override;
  PosixDevices(const PosixDevices&) = delete;
  PosixDevices& operator=(const PosixDevices&) = delete;

  int write(const std::string& device, const std::string& bytes) override;

  // Where "CON" output is shown (may stay null: standard output).
  Console* console = nullptr;

 private:
  int print(const std::string& bytes);
  int print_to_command(const std::string& bytes);

  std::string printer_;
  FILE* pipe_ = nullptr;
};

}  // namespace kestrel::platform
