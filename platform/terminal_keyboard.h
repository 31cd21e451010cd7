// The keyboard of the terminal that TerminalDisplay drives: the bytes it
// sends decoded by decode_input() (terminal_input.h) into PC raw keys with
// their shift state.
//
// Ctrl-C is the break key: it raises the break signal and is not delivered
// as a key. Ctrl-Z is a key like any other. read() waits; idle() waits at
// most one clock tick for a key. Every wait also looks at the signals: a
// resize or a return from suspension has the display draw everything
// again, and a signal that ends the program is handed to the run-time
// (Signals::poll_ending). When the terminal is gone, read() gives Esc.
#pragma once

#include <chrono>
#include <deque>
#include <string>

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
  using Clock = std::chrono::steady_clock;
  // Reads what the terminal sends within `wait_ms` and decodes it.
  void poll(int wait_ms);
  void decode();

  TerminalDisplay& display_;
  Signals& signals_;
  std::string pending_;  // bytes of a sequence still coming
  Clock::time_point last_byte_{};
  std::deque<KeyStroke> queue_;
  uint8_t shift_ = 0;
  bool num_lock_ = false;
  bool gone_ = false;
};

}  // namespace kestrel::platform
