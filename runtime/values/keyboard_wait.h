// The one keyboard wait of the run-time: every place that waits for a key
// (the key reader of the field loop, the Program Stop screen, the
// device-error prompt, the halt window) waits here.
//
// While no key is waiting the wait counts idle clock ticks, blanks the
// display when the blank limit is reached (switch V, in minutes; 0 never),
// polls the break flag as the caller asks, and, for the program's own key
// reads (BreakPolicy::StopScreen), runs the idle procedure when one is
// registered (a frame of type 8; ASK or ACCEPT inside it is error 62). A key that arrives while the display is blanked only wakes it: the
// display is shown again and the key is discarded. A script that runs out
// ends the run through the keyboard itself.
//
// Before each wait the hooks in KeyboardWaitState::before_wait run, in the
// order they were added (the file engine writes out what it holds back
// there); a wait inside one of them (a prompt) does not run them again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "runtime/values/operand.h"

namespace kestrel::values {

class Machine;

// What a pending break does while the wait runs.
enum class BreakPolicy : uint8_t {
  StopScreen,  // the Program Stop screen ("Ctrl-Break"), then the wait goes on
  EndProgram,  // the program ends (exit code 0, reason 70)
  Ignore,      // left pending; the wait goes on
};

// The blank timer and the idle procedure (kept in Machine::keyboard_wait).
struct KeyboardWaitState {
  uint32_t blank_limit = 10920;  // ticks; 0 = never
  bool blanked = false;
  OperandNumber idle_procedure = kNoOperand;
  bool in_idle = false;           // the idle procedure runs
  std::vector<std::function<void()>> before_wait;
  bool in_before_wait = false;    // the hooks run
};

constexpr uint32_t kTicksPerMinute = 1092;
constexpr uint32_t kMaxBlankLimit = 65520;

// The blank limit of switch V (minutes; not given: 10; above 60: 60).
uint32_t blank_limit_from_switch(const std::string& v);

// Waits for a raw key and reads it (the wake key of a blanked display is
// discarded and the wait starts again).
platform::RawKey wait_for_key(Machine& m, BreakPolicy policy);

// Error 62 when called inside the idle procedure (for ASK and ACCEPT);
// true when the caller must stop.
bool refuse_in_idle(Machine& m);

}  // namespace kestrel::values
