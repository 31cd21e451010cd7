/*
 * Turns a key name, a key code or a character into the raw key and shift state that a keyboard
 * would deliver. Names and codes from 0x100 up are searched in one table, made at first use from
 * fixed entries and generated runs of letters, digits and function keys. Characters skip that
 * table and are worked out from the letter scan codes and the symbol pairs. Codes below 0x100 take
 * the character path, except the space, which is looked up by name.
 */
#include "platform/key_names.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace kestrel::platform {

namespace {

// Two names may share a code, as enter and kpenter share 0x101. A search by code takes the first
// match, so the order of entries decides which stroke it gives.
struct NamedKey {
  std::string name;  // lower case
  uint16_t code;
  uint8_t scan, ch, shift;
};

// Shift is reported as the left key's bit in every stroke made here.
constexpr uint8_t kShift = kLeftShift;

// Scan codes of the letter keys A..Z.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Function keys F1..F12: scan codes plain, with Shift, Ctrl, Alt.
constexpr uint8_t kFnScan[4][12] = {
    {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86},
    {0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88},
    {0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x89, 0x8A},
    {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C},
};

// Characters typed without and with Shift, and their scan codes.
struct CharKey {
  char plain, shifted;
  uint8_t scan;
};
// The space has the same character in both columns; the plain one is tested first, so it comes
// without Shift.
constexpr CharKey kCharKeys[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},  {'6', '^', 0x07},
    {'7', '&', 0x08}, {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B}, {'-', '_', 0x0C},  {'=', '+', 0x0D},
    {'[', '{', 0x1A}, {']', '}', 0x1B}, {';', ':', 0x27}, {'\'', '"', 0x28}, {'`', '~', 0x29}, {'\\', '|', 0x2B},
    {',', '<', 0x33}, {'.', '>', 0x34}, {'/', '?', 0x35}, {' ', ' ', 0x39},
};

std::vector<NamedKey> build_table() {
  std::vector<NamedKey> t = {
      {"esc", 0x100, 0x01, 0x1B, 0},           {"enter", 0x101, 0x1C, 0x0D, 0},
      {"kpenter", 0x101, 0xE0, 0x0D, 0},       {"backspace", 0x102, 0x0E, 0x08, 0},
      {"tab", 0x103, 0x0F, 0x09, 0},           {"kp*", 0x104, 0x37, 0x2A, 0},
      {"home", 0x105, 0x47, 0, 0},             {"up", 0x106, 0x48, 0, 0},
      {"pgup", 0x107, 0x49, 0, 0},             {"kp-", 0x108, 0x4A, 0x2D, 0},
      {"left", 0x109, 0x4B, 0, 0},             {"right", 0x10A, 0x4D, 0, 0},
      {"kp+", 0x10B, 0x4E, 0x2B, 0},           {"end", 0x10C, 0x4F, 0, 0},
      {"down", 0x10D, 0x50, 0, 0},             {"pgdn", 0x10E, 0x51, 0, 0},
      {"ins", 0x10F, 0x52, 0, 0},              {"del", 0x110, 0x53, 0, 0},
      {"shift-esc", 0x111, 0x01, 0x1B, kShift}, {"shift-enter", 0x112, 0x1C, 0x0D, kShift},
      {"shift-kpenter", 0x112, 0xE0, 0x0D, kShift}, {"shift-backspace", 0x113, 0x0E, 0x08, kShift},
      {"shift-tab", 0x114, 0x0F, 0, kShift},   {"shift-kp-", 0x115, 0x4A, 0x2D, kShift},
      {"shift-kp+", 0x116, 0x4E, 0x2B, kShift}, {"ctrl-esc", 0x117, 0x01, 0x1B, kCtrl},
      {"ctrl-enter", 0x118, 0x1C, 0x0A, kCtrl}, {"ctrl-kpenter", 0x118, 0xE0, 0x0A, kCtrl},
      {"ctrl-backspace", 0x119, 0x0E, 0x7F, kCtrl}, {"ctrl-prtsc", 0x11A, 0x72, 0, kCtrl},
      {"ctrl-home", 0x11B, 0x77, 0, kCtrl},    {"ctrl-pgup", 0x11C, 0x84, 0, kCtrl},
      {"ctrl-left", 0x11D, 0x73, 0, kCtrl},    {"ctrl-right", 0x11E, 0x74, 0, kCtrl},
      {"ctrl-end", 0x11F, 0x75, 0, kCtrl},     {"ctrl-pgdn", 0x120, 0x76, 0, kCtrl},
      {"shift-space", 0x121, 0x39, 0x20, kShift}, {"ctrl-space", 0x122, 0x39, 0x20, kCtrl},
      {"space", 0x20, 0x39, 0x20, 0},
      {"ctrl-2", 0x232, 0x03, 0, kCtrl},       {"ctrl-6", 0x236, 0x07, 0x1E, kCtrl},
      {"ctrl--", 0x22D, 0x0C, 0x1F, kCtrl},    {"ctrl-[", 0x25B, 0x1A, 0x1B, kCtrl},
      {"ctrl-\\", 0x25C, 0x2B, 0x1C, kCtrl},   {"ctrl-]", 0x25D, 0x1B, 0x1D, kCtrl},
      {"alt--", 0x42D, 0x82, 0, kAlt},         {"alt-=", 0x43D, 0x83, 0, kAlt},
  };
  // Letter codes are 0x200 (Ctrl) or 0x400 (Alt) plus the capital's ASCII value, and Ctrl types
  // the control character. For c, i is 2: ctrl-c gets code 0x243, scan code 0x2E and character 3;
  // alt-c gets code 0x443 and character 0.
  for (int i = 0; i < 26; ++i) {
    std::string letter(1, static_cast<char>('a' + i));
    t.push_back({"ctrl-" + letter, static_cast<uint16_t>(0x241 + i), kLetterScan[i], static_cast<uint8_t>(1 + i), kCtrl});
    t.push_back({"alt-" + letter, static_cast<uint16_t>(0x441 + i), kLetterScan[i], 0, kAlt});
  }
  for (int d = 0; d <= 9; ++d) {
    // The scan codes follow the key row, where 0 comes after 9: 1 gives 0x78, 9 gives 0x80 and 0
    // gives 0x81. The formula alone would give 0 the scan code 0x77, which belongs to ctrl-home.
    uint8_t scan = d == 0 ? 0x81 : static_cast<uint8_t>(0x77 + d);
    t.push_back({"alt-" + std::to_string(d), static_cast<uint16_t>(0x430 + d), scan, 0, kAlt});
  }
  static const char* kPrefix[4] = {"", "shift-", "ctrl-", "alt-"};
  static const uint16_t kFnBase[4] = {0x800, 0xE00, 0xA00, 0xC00};
  static const uint8_t kFnShift[4] = {0, kShift, kCtrl, kAlt};
  // Names and codes count from 1 while f counts from 0. With m = 3 and f = 11 the entry is
  // alt-f12, code 0xC00 + 12 = 0xC0C, scan code 0x8C.
  for (int m = 0; m < 4; ++m)
    for (int f = 0; f < 12; ++f)
      t.push_back({std::string(kPrefix[m]) + "f" + std::to_string(f + 1), static_cast<uint16_t>(kFnBase[m] + f + 1),
                   kFnScan[m][f], 0, kFnShift[m]});
  return t;
}

// The local static is built once, at the first call, so lookups do not depend on the order in
// which static objects are initialised.
const std::vector<NamedKey>& table() {
  static const std::vector<NamedKey> t = build_table();
  return t;
}

std::string lower(const std::string& s) {
  std::string out = s;
  // std::tolower is undefined for negative values, which a plain char above 0x7F may have; hence
  // the cast to unsigned char.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const char* const kAliases[][2] = {
    {"escape", "esc"}, {"return", "enter"}, {"insert", "ins"}, {"delete", "del"}, {"pageup", "pgup"}, {"pagedown", "pgdn"},
};

}  // namespace

std::optional<KeyStroke> key_by_name(const std::string& name) {
  std::string key = lower(name);
  // An alias must match the whole name: PageUp becomes pgup, but the same word behind a prefix
  // such as ctrl- is not rewritten.
  for (auto& alias : kAliases)
    if (key == alias[0]) key = alias[1];
  for (auto& k : table())
    if (k.name == key) return KeyStroke{RawKey{k.scan, k.ch}, k.shift};
  return std::nullopt;
}

std::optional<KeyStroke> key_for_char(uint8_t ch) {
  if (ch < 0x20) return std::nullopt;
  // Taking these out before the letter test keeps that test to ASCII, so the index into
  // kLetterScan stays within 0..25.
  if (ch >= 0x7F) return KeyStroke{RawKey{0, ch}, 0};
  if (std::isalpha(ch)) {
    bool upper = std::isupper(ch) != 0;
    // For 'C' the index is 2, giving scan code 0x2E with Shift; 'c' gives the same scan code
    // without it. The character keeps its case in both.
    return KeyStroke{RawKey{kLetterScan[std::toupper(ch) - 'A'], ch}, upper ? kShift : uint8_t{0}};
  }
  for (auto& k : kCharKeys) {
    if (k.plain == static_cast<char>(ch)) return KeyStroke{RawKey{k.scan, ch}, 0};
    if (k.shifted == static_cast<char>(ch)) return KeyStroke{RawKey{k.scan, ch}, kShift};
  }
  return std::nullopt;
}

// Codes from 0x7F to 0xFF come back with scan code 0, and those below 0x20 give nothing, both
// through key_for_char.
std::optional<KeyStroke> key_by_code(uint16_t code) {
  if (code < 0x100) return code == 0x20 ? key_by_name("space") : key_for_char(static_cast<uint8_t>(code));
  for (auto& k : table())
    if (k.code == code) return KeyStroke{RawKey{k.scan, k.ch}, k.shift};
  return std::nullopt;
}

}  // namespace kestrel::platform
