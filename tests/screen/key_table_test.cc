// Translation of raw keys into key codes: the table, the shifted variants
// of the seven keys, characters, and the Ctrl and Alt fallback.
#include <gtest/gtest.h>

#include <set>

#include "runtime/screen/key_codes.h"

namespace kestrel::screen {
namespace {

using platform::kAlt;
using platform::kCtrl;
using platform::kLeftShift;
using platform::kRightShift;
using platform::RawKey;

TEST(KeyTranslation, GivesTheCodeOfEveryKindOfKey) {
  // The scan code and character together form the raw word, shift holds the modifier bits, and
  // more says that further keys are queued.
  struct Case {
    const char* name;
    uint8_t scan, ch, shift;
    bool more;
    uint16_t code;
  } cases[] = {
      {"Esc", 0x01, 0x1B, 0, false, kKeyEsc},
      {"Shift-Esc", 0x01, 0x1B, kLeftShift, false, kKeyShiftEsc},
      {"Ctrl-Esc", 0x01, 0x1B, kCtrl, false, kKeyCtrlEsc},
      {"Enter with Shift", 0x1C, 0x0D, kRightShift, false, kKeyShiftEnter},
      {"Enter with both shift keys", 0x1C, 0x0D, kLeftShift | kRightShift, false, kKeyShiftEnter},
      {"Shift-Enter while keys are queued", 0x1C, 0x0D, kLeftShift, true, kKeyEnter},
      {"Ctrl-Enter by its own raw word", 0x1C, 0x0A, kCtrl, false, kKeyCtrlEnter},
      {"keypad Enter", 0xE0, 0x0D, 0, false, kKeyEnter},
      {"Shift and Ctrl together keep Enter plain", 0x1C, 0x0D, kLeftShift | kCtrl, false, kKeyEnter},
      {"Shift-Space", 0x39, 0x20, kLeftShift, false, kKeyShiftSpace},
      {"Ctrl-Space", 0x39, 0x20, kCtrl, false, kKeyCtrlSpace},
      {"Space", 0x39, 0x20, 0, false, ' '},
      {"Ctrl-Backspace has no variant: the table", 0x0E, 0x7F, kCtrl, false, kKeyCtrlBackspace},
      {"Shift-keypad minus", 0x4A, 0x2D, kLeftShift, false, kKeyShiftPadMinus},
      {"keypad minus", 0x4A, 0x2D, 0, false, kKeyPadMinus},
      {"Home", 0x47, 0x00, 0, false, kKeyHome},
      {"Home of the cursor block", 0x47, 0xE0, 0, false, kKeyHome},
      {"keypad 7 with Num Lock", 0x47, '7', 0, false, '7'},
      {"Shift-Tab", 0x0F, 0x00, kLeftShift, false, kKeyShiftTab},
      {"a capital", 0x1E, 'A', kLeftShift, false, 'A'},
      {"Ctrl-A", 0x1E, 0x01, kCtrl, false, ctrl_key('A')},
      {"Alt-X", 0x2D, 0x00, kAlt, false, alt_key('X')},
      {"Alt-0", 0x81, 0x00, kAlt, false, 0x430},
      {"F1", 0x3B, 0x00, 0, false, kKeyF1},
      {"Shift-F1", 0x54, 0x00, kLeftShift, false, kKeyShiftF1},
      {"Ctrl-F12", 0x8A, 0x00, kCtrl, false, 0xA0C},
      {"Alt-F3", 0x6A, 0x00, kAlt, false, 0xC03},
      {"Ctrl-PgDn", 0x76, 0x00, kCtrl, false, kKeyCtrlPgDn},
      {"a character typed on the keypad with Alt", 0x00, 0xE9, kAlt, false, 0xE9},
      {"an unknown raw word gives its character", 0x7E, 'q', 0, false, 'q'},
      {"an unknown raw word with Ctrl: the Ctrl code of its character", 0x7E, 0x01, kCtrl, false, ctrl_key('A')},
  };
  // The lookup needs both halves of the raw word: scan 0x47 gives Home with character 0x00 or
  // 0xE0, but the digit when the character is '7'. Shift state changes the result for keys such as
  // Enter, and then only if no key is queued and Shift and Ctrl are not both down. A raw word that
  // is not in the table falls back to its character; with Ctrl, 0x01 becomes the code of Ctrl-A.
  for (const Case& c : cases)
    EXPECT_EQ(translate_key(RawKey{c.scan, c.ch}, c.shift, c.more), c.code) << c.name;
}

TEST(RawKeyTable, IsSortedWithOneCodePerRawWord) {
  int count = 0;
  const RawKeyPair* t = raw_key_table(&count);
  // Stops here on an empty table, since the loop and the final count would otherwise pass without
  // checking anything.
  ASSERT_GT(count, 0);
  std::set<uint16_t> seen;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      // Strictly less, so equal neighbours fail as well as entries out of order. The first entry
      // has no predecessor and is skipped.
      EXPECT_LT(t[i - 1].raw, t[i].raw) << i;
    }
    // An entry whose code was left at zero fails here.
    EXPECT_NE(t[i].code, 0);
    seen.insert(t[i].raw);
  }
  // The set drops repeats, so a smaller size means some raw word occurs twice, even where the two
  // entries are not neighbours.
  EXPECT_EQ(static_cast<int>(seen.size()), count);
}

}  // namespace
}  // namespace kestrel::screen
