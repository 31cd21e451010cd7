#include "runtime/values/keyboard_wait.h"

#include <cstdlib>
#include <string>

#include "runtime/values/calls.h"
#include "runtime/values/errors.h"
#include "runtime/values/machine.h"
#include "runtime/values/program_end.h"
#include "runtime/values/stop_screen.h"

namespace kestrel::values {
namespace {

constexpr int kAskInIdle = 62;

// Handles a pending break by the caller's policy.
void take_break(Machine& m, BreakPolicy policy) {
  if (policy == BreakPolicy::Ignore || !m.platform.signals.break_pending()) return;
  if (policy == BreakPolicy::EndProgram) {
    m.platform.signals.clear_break();
    end_program(m, 0, kControlBreakAbort);
  }
  poll_break(m);
}

// Runs the idle procedure once, unless it is already running.
void run_idle_procedure(Machine& m) {
  KeyboardWaitState& w = m.keyboard_wait;
  if (w.idle_procedure == kNoOperand || w.in_idle) return;
  w.in_idle = true;
  struct Reset {
    KeyboardWaitState& w;
    ~Reset() { w.in_idle = false; }
  } reset{w};
  call(m, w.idle_procedure, kIdleFrame, {});
}

// The hooks before a wait, unless they are running already.
void run_before_wait(Machine& m) {
  KeyboardWaitState& w = m.keyboard_wait;
  if (w.in_before_wait || w.before_wait.empty()) return;
  w.in_before_wait = true;
  struct Reset {
    KeyboardWaitState& w;
    ~Reset() { w.in_before_wait = false; }
  } reset{w};
  for (const std::function<void()>& hook : w.before_wait) hook();
}

void blank_display(Machine& m) {
  m.keyboard_wait.blanked = true;
  m.platform.console.blank();
}

// Waits until a key is waiting, blanking the display when the limit passes.
void wait_until_key(Machine& m, BreakPolicy policy) {
  const uint32_t start = m.platform.clock.ticks();
  for (;;) {
    take_break(m, policy);
    const uint32_t limit = m.keyboard_wait.blank_limit;
    if (limit != 0 && !m.keyboard_wait.blanked && m.platform.clock.ticks() - start >= limit) blank_display(m);
    if (m.platform.keyboard.key_waiting()) return;
    // A break left pending is not this wait's business: the keyboard may
    // hold its keys back until the break is dealt with, so read instead.
    if (policy == BreakPolicy::Ignore && m.platform.signals.break_pending()) return;
    if (policy == BreakPolicy::StopScreen) run_idle_procedure(m);
    m.platform.keyboard.idle();
  }
}

}  // namespace

uint32_t blank_limit_from_switch(const std::string& v) {
  if (v.empty() || v == " ") return 10 * kTicksPerMinute;
  const long minutes = std::strtol(v.c_str(), nullptr, 10);
  if (minutes <= 0) return 0;
  if (minutes > 60) return kMaxBlankLimit;
  return static_cast<uint32_t>(minutes) * kTicksPerMinute;
}

platform::RawKey wait_for_key(Machine& m, BreakPolicy policy) {
  run_before_wait(m);
  for (;;) {
    wait_until_key(m, policy);
    const platform::RawKey key = m.platform.keyboard.read();
    if (!m.keyboard_wait.blanked) return key;
    m.keyboard_wait.blanked = false;
    m.platform.console.unblank();
  }
}

bool refuse_in_idle(Machine& m) {
  if (!m.keyboard_wait.in_idle) return false;
  m.error_code = kAskInIdle;
  return true;
}

}  // namespace kestrel::values
