#include <algorithm>
#include <vector>

#include "runtime/screen/key_codes.h"

namespace kestrel::screen {
namespace {

using platform::RawKey;

// Scan codes of the letter keys A..Z, the function keys F1..F12 (plain,
// Shift, Ctrl, Alt) and the character keys.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr uint8_t kFunctionScan[4][12] = {
    {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86},
    {0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88},
    {0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x89, 0x8A},
    {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C},
};
constexpr uint16_t kFunctionBase[4] = {0x800, 0xE00, 0xA00, 0xC00};
struct CharKey {
  char plain, shifted;
  uint8_t scan;
};
constexpr CharKey kCharKeys[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},  {'6', '^', 0x07},
    {'7', '&', 0x08}, {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B}, {'-', '_', 0x0C},  {'=', '+', 0x0D},
    {'[', '{', 0x1A}, {']', '}', 0x1B}, {';', ':', 0x27}, {'\'', '"', 0x28}, {'`', '~', 0x29}, {'\\', '|', 0x2B},
    {',', '<', 0x33}, {'.', '>', 0x34}, {'/', '?', 0x35}, {' ', ' ', 0x39},
};
// The keypad digits 7 8 9 4 5 6 1 2 3 0 and the point by their characters.
constexpr uint8_t kKeypadScan[] = {0x47, 0x48, 0x49, 0x4B, 0x4C, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53};
constexpr char kKeypadChar[] = "7894561230.";

constexpr uint16_t raw(uint8_t scan, uint8_t ch) { return static_cast<uint16_t>(scan << 8 | ch); }

// Keys that are no characters: raw word and code.
constexpr RawKeyPair kSpecialKeys[] = {
    {raw(0x01, 0x1B), kKeyEsc},          {raw(0x1C, 0x0D), kKeyEnter},       {raw(0xE0, 0x0D), kKeyEnter},
    {raw(0x0E, 0x08), kKeyBackspace},    {raw(0x0F, 0x09), kKeyTab},         {raw(0x37, 0x2A), kKeyPadStar},
    {raw(0x47, 0x00), kKeyHome},         {raw(0x48, 0x00), kKeyUp},          {raw(0x49, 0x00), kKeyPgUp},
    {raw(0x4A, 0x2D), kKeyPadMinus},     {raw(0x4B, 0x00), kKeyLeft},        {raw(0x4D, 0x00), kKeyRight},
    {raw(0x4E, 0x2B), kKeyPadPlus},      {raw(0x4F, 0x00), kKeyEnd},         {raw(0x50, 0x00), kKeyDown},
    {raw(0x51, 0x00), kKeyPgDn},         {raw(0x52, 0x00), kKeyIns},         {raw(0x53, 0x00), kKeyDel},
    {raw(0x0F, 0x00), kKeyShiftTab},     {raw(0x1C, 0x0A), kKeyCtrlEnter},   {raw(0xE0, 0x0A), kKeyCtrlEnter},
    {raw(0x0E, 0x7F), kKeyCtrlBackspace}, {raw(0x72, 0x00), kKeyCtrlPrtSc},  {raw(0x77, 0x00), kKeyCtrlHome},
    {raw(0x84, 0x00), kKeyCtrlPgUp},     {raw(0x73, 0x00), kKeyCtrlLeft},    {raw(0x74, 0x00), kKeyCtrlRight},
    {raw(0x75, 0x00), kKeyCtrlEnd},      {raw(0x76, 0x00), kKeyCtrlPgDn},    {raw(0x03, 0x00), 0x232},
    {raw(0x07, 0x1E), 0x236},            {raw(0x0C, 0x1F), 0x22D},           {raw(0x1A, 0x1B), 0x25B},
    {raw(0x2B, 0x1C), 0x25C},            {raw(0x1B, 0x1D), 0x25D},           {raw(0x82, 0x00), 0x42D},
    {raw(0x83, 0x00), 0x43D},
    // The separate cursor block (character 0xE0) gives its keypad twin's code.
    {raw(0x47, 0xE0), kKeyHome},         {raw(0x48, 0xE0), kKeyUp},          {raw(0x49, 0xE0), kKeyPgUp},
    {raw(0x4B, 0xE0), kKeyLeft},         {raw(0x4D, 0xE0), kKeyRight},       {raw(0x4F, 0xE0), kKeyEnd},
    {raw(0x50, 0xE0), kKeyDown},         {raw(0x51, 0xE0), kKeyPgDn},        {raw(0x52, 0xE0), kKeyIns},
    {raw(0x53, 0xE0), kKeyDel},          {raw(0x77, 0xE0), kKeyCtrlHome},    {raw(0x84, 0xE0), kKeyCtrlPgUp},
    {raw(0x73, 0xE0), kKeyCtrlLeft},     {raw(0x74, 0xE0), kKeyCtrlRight},   {raw(0x75, 0xE0), kKeyCtrlEnd},
    {raw(0x76, 0xE0), kKeyCtrlPgDn},
};

void add_letters(std::vector<RawKeyPair>& t) {
  for (int i = 0; i < 26; ++i) {
    const uint8_t scan = kLetterScan[i];
    t.push_back({raw(scan, static_cast<uint8_t>('a' + i)), static_cast<uint16_t>('a' + i)});
    t.push_back({raw(scan, static_cast<uint8_t>('A' + i)), static_cast<uint16_t>('A' + i)});
    t.push_back({raw(scan, static_cast<uint8_t>(1 + i)), ctrl_key(static_cast<char>('A' + i))});
    t.push_back({raw(scan, 0), alt_key(static_cast<char>('A' + i))});
  }
}

void add_characters(std::vector<RawKeyPair>& t) {
  for (const CharKey& k : kCharKeys) {
    t.push_back({raw(k.scan, static_cast<uint8_t>(k.plain)), static_cast<uint8_t>(k.plain)});
    if (k.shifted != k.plain) t.push_back({raw(k.scan, static_cast<uint8_t>(k.shifted)), static_cast<uint8_t>(k.shifted)});
  }
  for (size_t i = 0; i < sizeof kKeypadScan; ++i) {
    const char ch = kKeypadChar[i];
    t.push_back({raw(kKeypadScan[i], static_cast<uint8_t>(ch)), static_cast<uint8_t>(ch)});
  }
  for (int d = 0; d <= 9; ++d) {
    const uint8_t scan = d == 0 ? 0x81 : static_cast<uint8_t>(0x77 + d);
    t.push_back({raw(scan, 0), static_cast<uint16_t>(0x430 + d)});
  }
}

void add_function_keys(std::vector<RawKeyPair>& t) {
  for (int m = 0; m < 4; ++m)
    for (int f = 0; f < 12; ++f) t.push_back({raw(kFunctionScan[m][f], 0), static_cast<uint16_t>(kFunctionBase[m] + f + 1)});
}

std::vector<RawKeyPair> build_table() {
  std::vector<RawKeyPair> t(std::begin(kSpecialKeys), std::end(kSpecialKeys));
  add_letters(t);
  add_characters(t);
  add_function_keys(t);
  std::sort(t.begin(), t.end(), [](const RawKeyPair& a, const RawKeyPair& b) { return a.raw < b.raw; });
  return t;
}

const std::vector<RawKeyPair>& table() {
  static const std::vector<RawKeyPair> t = build_table();
  return t;
}

// The seven keys with variants: raw word, code with Shift, code with Ctrl
// (0 = the general table).
struct Variant {
  uint16_t raw, with_shift, with_ctrl;
};
constexpr Variant kVariants[] = {
    {raw(0x01, 0x1B), kKeyShiftEsc, kKeyCtrlEsc},       {raw(0x0E, 0x08), kKeyShiftBackspace, 0},
    {raw(0x1C, 0x0D), kKeyShiftEnter, 0},               {raw(0xE0, 0x0D), kKeyShiftEnter, 0},
    {raw(0x39, 0x20), kKeyShiftSpace, kKeyCtrlSpace},   {raw(0x4A, 0x2D), kKeyShiftPadMinus, 0},
    {raw(0x4E, 0x2B), kKeyShiftPadPlus, 0},
};

constexpr uint8_t kShiftKeys = platform::kLeftShift | platform::kRightShift;
constexpr uint8_t kHeld = kShiftKeys | platform::kCtrl | platform::kAlt;

uint16_t variant_of(uint16_t word, uint8_t shift) {
  const uint8_t held = shift & kHeld;
  const bool only_shift = held != 0 && (held & ~kShiftKeys) == 0;
  const bool only_ctrl = held == platform::kCtrl;
  if (!only_shift && !only_ctrl) return 0;
  for (const Variant& v : kVariants)
    if (v.raw == word) return only_shift ? v.with_shift : v.with_ctrl;
  return 0;
}

// With Ctrl or Alt held: the first entry with a Ctrl code for this character.
uint16_t ctrl_code_for(uint8_t ch) {
  for (const RawKeyPair& p : table())
    if ((p.code & 0x200) != 0 && (p.raw & 0xFF) == ch) return p.code;
  return ch;
}

}  // namespace

const RawKeyPair* raw_key_table(int* count) {
  *count = static_cast<int>(table().size());
  return table().data();
}

uint16_t translate_key(RawKey key, uint8_t shift, bool more_waiting) {
  const uint16_t word = key.word();
  if (!more_waiting) {
    const uint16_t v = variant_of(word, shift);
    if (v != 0) return v;
  }
  if (key.scan == 0) return key.ch;
  const auto& t = table();
  auto it = std::lower_bound(t.begin(), t.end(), word, [](const RawKeyPair& p, uint16_t w) { return p.raw < w; });
  if (it != t.end() && it->raw == word) return it->code;
  if ((shift & (platform::kCtrl | platform::kAlt)) != 0) return ctrl_code_for(key.ch);
  return key.ch;
}

}  // namespace kestrel::screen
