// Keys by name and by key code, as a PC keyboard gives them: the raw key
// (BIOS scan code and character) and the shift state held with it. Used to
// turn key scripts and terminal input into what the keyboard delivers.
//
// Names (compared without regard to case): Esc, Enter, KpEnter, Backspace,
// Tab, Space, Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del,
// Kp*, Kp-, Kp+, F1..F12; Shift- with Esc, Enter, KpEnter, Backspace, Tab,
// Space, Kp-, Kp+, F1..F12; Ctrl- with Esc, Enter, KpEnter, Backspace,
// Space, PrtSc, Home, PgUp, Left, Right, End, PgDn, A..Z, 2, 6, -, [, \, ],
// F1..F12; Alt- with A..Z, 0..9, -, =, F1..F12.
// Key codes: the run-time's 16-bit codes (0x100 Esc .. 0xC0C Alt-F12, and
// 32..255 for characters).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/keyboard.h"

namespace kestrel::platform {

struct KeyStroke {
  RawKey key;
  uint8_t shift = 0;  // ShiftBits held with the key
};

std::optional<KeyStroke> key_by_name(const std::string& name);

// The stroke that gives key code `code`; nothing for a code no key gives.
std::optional<KeyStroke> key_by_code(uint16_t code);

// The stroke that types code page 437 character `ch` (a US layout; Shift
// for capitals and shifted symbols; 0x7F and the characters beyond ASCII as
// typed with Alt on the keypad: scan code 0). Nothing for the control
// characters below 0x20.
std::optional<KeyStroke> key_for_char(uint8_t ch);

}  // namespace kestrel::platform
