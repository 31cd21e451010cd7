#include "platform/posix_signals.h"

#include <cfenv>
#include <cstdlib>

namespace kestrel::platform {

namespace {

volatile std::sig_atomic_t break_flag = 0;

void on_interrupt(int) { break_flag = 1; }

void (*restore_hook)() = nullptr;

void on_ending_signal(int sig) {
  if (restore_hook != nullptr) restore_hook();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void at_exit() {
  if (restore_hook != nullptr) restore_hook();
}

constexpr int kFpFlags = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;

}  // namespace

PosixSignals::PosixSignals() {
  struct sigaction act {};
  act.sa_handler = on_interrupt;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  sigaction(SIGINT, &act, &previous_);
}

PosixSignals::~PosixSignals() { sigaction(SIGINT, &previous_, nullptr); }

bool PosixSignals::break_pending() { return break_flag != 0; }
void PosixSignals::clear_break() { break_flag = 0; }
void PosixSignals::raise_break() { break_flag = 1; }
bool PosixSignals::fp_exception() { return std::fetestexcept(kFpFlags) != 0; }
void PosixSignals::clear_fp_exception() { std::feclearexcept(kFpFlags); }

void restore_at_process_end(void (*restore)()) {
  bool first = restore_hook == nullptr;
  restore_hook = restore;
  if (!first) return;
  std::atexit(at_exit);
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE}) {
    struct sigaction act {};
    act.sa_handler = on_ending_signal;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESETHAND;
    sigaction(sig, &act, nullptr);
  }
}

}  // namespace kestrel::platform
