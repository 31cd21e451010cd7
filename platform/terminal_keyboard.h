// The keyboard of an ncursesw terminal (the one TerminalDisplay started):
// keys decoded by terminal_keys.h into PC raw keys with their shift state.
// Ctrl-C is the break key: it raises the break signal and is not delivered
// as a key. read() waits; idle() waits at most one clock tick for a key.
// A terminal resize makes the display draw everything again.
#pragma once

#include <deque>

#include "platform/key_names.h"
#include "platform/platform.h"
#include "platform/terminal_display.h"

namespace kestrel::platform {

class TerminalKeyboard final : public Keyboard {
 public:
  TerminalKeyboard(TerminalDisplay& display, Signals& signals) : display_(display), signals_(signals) {}

  bool key_waiting() override;
  RawKey read() override;
  uint8_t shift_state() override { return static_cast<uint8_t>(shift_ | (num_lock_ ? kNumLock : 0)); }
  void set_num_lock(bool on) override { num_lock_ = on; }
  void flush() override;
  void idle() override;

 private:
  // Reads what the terminal has within `wait_ms` (-1: until something
  // comes) into the queue.
  void poll(int wait_ms);
  // Reads the rest of an escape sequence the terminal description lacks.
  void read_escape_sequence(char intro);

  TerminalDisplay& display_;
  Signals& signals_;
  std::deque<KeyStroke> queue_;
  uint8_t shift_ = 0;
  bool num_lock_ = false;
};

}  // namespace kestrel::platform
