/*
 * Turns three signals into process-wide flags that callers poll through the methods, and reads the
 * C library's floating-point flags directly. The constructor saves the earlier signal actions and
 * the destructor puts them back, so the lifetimes of several objects must nest.
 */
#include "platform/posix_signals.h"

#include <cfenv>

namespace kestrel::platform {

namespace {

volatile std::sig_atomic_t break_flag = 0;
volatile std::sig_atomic_t ending = 0;

void on_interrupt(int) { break_flag = 1; }

void on_ending(int sig) {
  // The first ending signal wins: SIGHUP (1) followed by SIGTERM (15) leaves 1. Nothing sets it
  // back to 0, so an end once asked for stays asked for.
  if (ending == 0) ending = sig;
}

void install(int sig, void (*handler)(int), int flags, struct sigaction* previous) {
  struct sigaction act {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  act.sa_flags = flags;
  sigaction(sig, &act, previous);
}

constexpr int kFpFlags = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;

}  // namespace

PosixSignals::PosixSignals() {
  install(SIGINT, on_interrupt, SA_RESTART, &previous_interrupt_);
  // No SA_RESTART: a wait for the terminal returns at once.
  install(SIGHUP, on_ending, 0, &previous_hangup_);
  install(SIGTERM, on_ending, 0, &previous_terminate_);
}

PosixSignals::~PosixSignals() {
  sigaction(SIGINT, &previous_interrupt_, nullptr);
  sigaction(SIGHUP, &previous_hangup_, nullptr);
  sigaction(SIGTERM, &previous_terminate_, nullptr);
}

bool PosixSignals::break_pending() { return break_flag != 0; }
void PosixSignals::clear_break() { break_flag = 0; }
void PosixSignals::raise_break() { break_flag = 1; }
int PosixSignals::ending_signal() { return ending; }
bool PosixSignals::fp_exception() { return std::fetestexcept(kFpFlags) != 0; }
void PosixSignals::clear_fp_exception() { std::feclearexcept(kFpFlags); }

}  // namespace kestrel::platform
