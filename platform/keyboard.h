// The keyboard: raw keys as a PC keyboard gives them (scan code and
// character), the shift state and the NumLock state.
//
// `read()` waits; a keyboard fed from a script ends the run (see
// script_keyboard.h) when it has nothing left to give.
#pragma once

#include <cstdint>

namespace kestrel::platform {

struct RawKey {
  uint8_t scan = 0;  // BIOS scan code; 0 for a character typed on the keypad with Alt
  uint8_t ch = 0;    // character, 0 for extended keys
  uint16_t word() const { return static_cast<uint16_t>(scan << 8 | ch); }
};

// Shift state bits as the BIOS keeps them.
enum ShiftBits : uint8_t {
  kRightShift = 0x01,
  kLeftShift = 0x02,
  kCtrl = 0x04,
  kAlt = 0x08,
  kNumLock = 0x20,
};

// The key read() would give next and the shift state held with it, or
// nothing (waiting false).
struct WaitingKey {
  bool waiting = false;
  RawKey key;
  uint8_t shift = 0;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool key_waiting() = 0;
  virtual RawKey read() = 0;
  // The next waiting key, left waiting. A keyboard that cannot look ahead
  // gives nothing.
  virtual WaitingKey peek() { return {}; }
  // The shift state that goes with the key most recently read (or now).
  virtual uint8_t shift_state() = 0;
  virtual void set_num_lock(bool on) = 0;
  // Discards keys typed ahead.
  virtual void flush() = 0;
  // Called by a reader that waits while no key is waiting: gives up the
  // processor for a moment (about one clock tick at most, less when a key
  // arrives). Keyboards that never wait do nothing.
  virtual void idle() {}
};

}  // namespace kestrel::platform
