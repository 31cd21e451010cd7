// Break key, ending signals and floating-point exceptions on a POSIX system.
//
// SIGINT stands for Ctrl-Break: its handler only sets the break flag (a
// sig_atomic_t), which the run-time polls; nothing is interrupted. The
// terminal keyboard raises the same flag for Ctrl-C. SIGHUP (the terminal
// is gone) and SIGTERM only record which signal came (ending_signal());
// the keyboard and the run-time's polling then end the program in order,
// with exit code 128 + the signal's number. The floating-point flags are
// the C library's (overflow, divide by zero, invalid).
//
// There is one copy of each flag per process (a signal cannot know which
// object to tell); a PosixSignals installs the handlers while it lives.
#pragma once

#include <csignal>

#include "platform/platform.h"

namespace kestrel::platform {

class PosixSignals final : public Signals {
 public:
  PosixSignals();
  ~PosixSignals() override;
  PosixSignals(const PosixSignals&) = delete;
  PosixSignals& operator=(const PosixSignals&) = delete;

  bool break_pending() override;
  void clear_break() override;
  void raise_break() override;
  int ending_signal() override;
  bool fp_exception() override;
  void clear_fp_exception() override;

 private:
  struct sigaction previous_interrupt_{}, previous_hangup_{}, previous_terminate_{};
};

}  // namespace kestrel::platform
