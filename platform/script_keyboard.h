// A keyboard fed from a key script, for headless runs and tests. The script
// language is described in docs/scripting.md; in short: white-space
// separated tokens, "#" comments, "quoted text" (with \" and \\), key names
// (key_names.h), key codes such as 0x10F or 271, "|", "snap" and "break".
//
// Timing model. Keys between two "|" count as typed ahead: key_waiting() is
// true while the next step is a key. At a "|" nothing is waiting until the
// program waits for a key: read(), or idle() from a reader that waits (see
// Keyboard::idle), releases it. flush() drops the keys typed ahead, that is
// up to the next "|". "snap" is taken when the program next waits for a key
// (read() or idle()), so it shows the screen after the keys before it were
// handled. "break" raises the break signal as soon as the program asks the
// keyboard anything after the keys before it; while a break is pending,
// idle() releases nothing, so the program deals with the break first.
// "idle:S" lets S seconds pass while the program waits: nothing is waiting
// up to it, and the first idle() that reaches it hands its ticks to
// on_idle_time (which moves the script clock on) and returns.
// A key that a Shift or Ctrl state changes (Esc, Enter, Backspace, Space,
// keypad - and +) is followed by one key_waiting() that reports false, as
// when a person types it, so it is translated with its shift state.
//
// When nothing is left and the program reads a key (or waits in idle()),
// on_exhausted is called; it must not return. Without one, ScriptExhausted
// is thrown.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/platform.h"

namespace kestrel::platform {

struct ScriptStep {
  enum class Kind : uint8_t { Key, Hold, Snap, Break, Idle };
  Kind kind = Kind::Key;
  RawKey key;         // Key
  uint8_t shift = 0;  // Key: ShiftBits held with it
  int line = 0;       // where the step was written
  uint32_t ticks = 0; // Idle: clock ticks that pass
};

struct ScriptParse {
  std::vector<ScriptStep> steps;
  std::string error;  // "line N: ..." when the script is wrong; steps are then empty
};

ScriptParse parse_key_script(const std::string& text);

struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the key script has no key left") {}
};

class ScriptKeyboard final : public Keyboard {
 public:
  explicit ScriptKeyboard(std::vector<ScriptStep> steps) : steps_(steps.begin(), steps.end()) {}

  bool key_waiting() override;
  RawKey read() override;
  uint8_t shift_state() override { return static_cast<uint8_t>(shift_ | (num_lock_ ? kNumLock : 0)); }
  void set_num_lock(bool on) override { num_lock_ = on; }
  void flush() override;
  void idle() override;

  // Steps not yet reached.
  size_t remaining() const { return steps_.size(); }

  std::function<void()> on_exhausted;  // must not return
  std::function<void()> on_snap;       // writes a snapshot
  std::function<void()> on_key_read;   // e.g. advances the script clock
  std::function<void(uint32_t ticks)> on_idle_time;  // an "idle:S" step reached
  Signals* signals = nullptr;          // raised by "break"

 private:
  void raise_front_breaks();
  bool take_waiting_steps();  // snaps, breaks and one hold at the front
  [[noreturn]] void exhausted();

  std::deque<ScriptStep> steps_;
  uint8_t shift_ = 0;
  bool num_lock_ = false;
  bool pause_ = false;
};

}  // namespace kestrel::platform
