#include <algorithm>
#include <vector>

#include "platform/key_names.h"
#include "runtime/screen/key_codes.h"

namespace kestrel::screen {
namespace {

using platform::RawKey;

constexpr uint16_t raw(uint8_t scan, uint8_t ch) { return static_cast<uint16_t>(scan << 8 | ch); }

// Raw words the named keys do not give: the keypad Enter, the keypad digits
// and point with Num Lock (by their characters), and the separate cursor
// block (character 0xE0), which gives its keypad twin's code.
constexpr RawKeyPair kFurtherKeys[] = {
    {raw(0xE0, 0x0D), kKeyEnter},     {raw(0xE0, 0x0A), kKeyCtrlEnter}, {raw(0x47, '7'), '7'},
    {raw(0x48, '8'), '8'},            {raw(0x49, '9'), '9'},            {raw(0x4B, '4'), '4'},
    {raw(0x4C, '5'), '5'},            {raw(0x4D, '6'), '6'},            {raw(0x4F, '1'), '1'},
    {raw(0x50, '2'), '2'},            {raw(0x51, '3'), '3'},            {raw(0x52, '0'), '0'},
    {raw(0x53, '.'), '.'},            {raw(0x47, 0xE0), kKeyHome},      {raw(0x48, 0xE0), kKeyUp},
    {raw(0x49, 0xE0), kKeyPgUp},      {raw(0x4B, 0xE0), kKeyLeft},      {raw(0x4D, 0xE0), kKeyRight},
    {raw(0x4F, 0xE0), kKeyEnd},       {raw(0x50, 0xE0), kKeyDown},      {raw(0x51, 0xE0), kKeyPgDn},
    {raw(0x52, 0xE0), kKeyIns},       {raw(0x53, 0xE0), kKeyDel},       {raw(0x77, 0xE0), kKeyCtrlHome},
    {raw(0x84, 0xE0), kKeyCtrlPgUp},  {raw(0x73, 0xE0), kKeyCtrlLeft},  {raw(0x74, 0xE0), kKeyCtrlRight},
    {raw(0x75, 0xE0), kKeyCtrlEnd},   {raw(0x76, 0xE0), kKeyCtrlPgDn},
};

constexpr uint16_t kLastCode = 0xE0C;  // Shift-F12

// One pair per raw word: the characters first, then every key code in
// order, each with the raw word the keyboard gives for it; a raw word
// already taken (Shift-Esc gives Esc's) keeps its first code, because the
// shifted variants are decided by the shift state, not by the table.
std::vector<RawKeyPair> build_table() {
  std::vector<RawKeyPair> t(std::begin(kFurtherKeys), std::end(kFurtherKeys));
  auto add = [&t](uint16_t code) {
    const auto stroke = platform::key_by_code(code);
    if (!stroke) return;
    const uint16_t word = stroke->key.word();
    for (const RawKeyPair& p : t)
      if (p.raw == word) return;
    t.push_back({word, code});
  };
  for (uint16_t code = 0x20; code <= kLastCode; ++code) add(code);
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
