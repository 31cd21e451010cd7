// Key codes: the 16-bit codes every editor, ASK and LASTKEY see, and the
// translation of a raw keyboard word (scan code x 256 + character) with
// the shift state into a key code.
//
// Printable keys give their character (32..255); other keys start at 0x100.
// Ctrl with a letter gives 0x200 + the upper-case letter, Alt with a letter
// 0x400 + the letter; F1..F12 are 0x801..0x80C, with Shift 0xE01.., with
// Ctrl 0xA01.., with Alt 0xC01... The raw key table (key_table.cc) holds
// one pair (raw word, key code) per raw word, sorted by raw word.
#pragma once

#include <cstdint>

#include "platform/keyboard.h"

namespace kestrel::screen {

constexpr uint16_t kKeyEsc = 0x100;
constexpr uint16_t kKeyEnter = 0x101;
constexpr uint16_t kKeyBackspace = 0x102;
constexpr uint16_t kKeyTab = 0x103;
constexpr uint16_t kKeyPadStar = 0x104;
constexpr uint16_t kKeyHome = 0x105;
constexpr uint16_t kKeyUp = 0x106;
constexpr uint16_t kKeyPgUp = 0x107;
constexpr uint16_t kKeyPadMinus = 0x108;
constexpr uint16_t kKeyLeft = 0x109;
constexpr uint16_t kKeyRight = 0x10A;
constexpr uint16_t kKeyPadPlus = 0x10B;
constexpr uint16_t kKeyEnd = 0x10C;
constexpr uint16_t kKeyDown = 0x10D;
constexpr uint16_t kKeyPgDn = 0x10E;
constexpr uint16_t kKeyIns = 0x10F;
constexpr uint16_t kKeyDel = 0x110;
constexpr uint16_t kKeyShiftEsc = 0x111;
constexpr uint16_t kKeyShiftEnter = 0x112;
constexpr uint16_t kKeyShiftBackspace = 0x113;
constexpr uint16_t kKeyShiftTab = 0x114;
constexpr uint16_t kKeyShiftPadMinus = 0x115;
constexpr uint16_t kKeyShiftPadPlus = 0x116;
constexpr uint16_t kKeyCtrlEsc = 0x117;
constexpr uint16_t kKeyCtrlEnter = 0x118;
constexpr uint16_t kKeyCtrlBackspace = 0x119;
constexpr uint16_t kKeyCtrlPrtSc = 0x11A;
constexpr uint16_t kKeyCtrlHome = 0x11B;
constexpr uint16_t kKeyCtrlPgUp = 0x11C;
constexpr uint16_t kKeyCtrlLeft = 0x11D;
constexpr uint16_t kKeyCtrlRight = 0x11E;
constexpr uint16_t kKeyCtrlEnd = 0x11F;
constexpr uint16_t kKeyCtrlPgDn = 0x120;
constexpr uint16_t kKeyShiftSpace = 0x121;
constexpr uint16_t kKeyCtrlSpace = 0x122;
constexpr uint16_t kKeyF1 = 0x801;
constexpr uint16_t kKeyShiftF1 = 0xE01;

constexpr uint16_t ctrl_key(char upper_letter) { return static_cast<uint16_t>(0x200 + upper_letter); }
constexpr uint16_t alt_key(char upper_letter) { return static_cast<uint16_t>(0x400 + upper_letter); }
constexpr uint16_t function_key(int n) { return static_cast<uint16_t>(0x800 + n); }

// One pair of the raw key table.
struct RawKeyPair {
  uint16_t raw = 0;
  uint16_t code = 0;
};

// The raw key table, sorted by raw word; `count` receives its length.
const RawKeyPair* raw_key_table(int* count);

// Translates a raw key with the shift state held (platform::ShiftBits);
// `more_waiting`: a further key is waiting, which keeps the seven keys with
// shifted variants plain. 0 means no key.
uint16_t translate_key(platform::RawKey key, uint8_t shift, bool more_waiting);

}  // namespace kestrel::screen
