// Break key and floating-point exceptions on a POSIX system.
//
// SIGINT stands for Ctrl-Break: its handler only sets the break flag (a
// sig_atomic_t), which the run-time polls; nothing is interrupted. The
// terminal keyboard raises the same flag for Ctrl-C. The floating-point
// flags are the C library's (overflow, divide by zero, invalid).
//
// There is one break flag per process (a signal cannot know which object to
// tell); a PosixSignals installs the handler while it lives.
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
  bool fp_exception() override;
  void clear_fp_exception() override;

 private:
  struct sigaction previous_{};
};

// Calls `restore` (which must be safe to call from a signal handler and more
// than once) when a signal ends the process (SIGTERM, SIGHUP, SIGQUIT,
// SIGABRT, SIGSEGV, SIGBUS, SIGFPE), then lets the signal end it as it would
// have; also at exit(). Used to give the terminal back at every end.
void restore_at_process_end(void (*restore)());

}  // namespace kestrel::platform
