// The one-line edit buffer: each key of its table, driven by scripts of
// key codes, with the text, position, window and outcome they leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/screen/editor_line.h"
#include "runtime/screen/key_codes.h"
#include "tests/screen/editor_test_keys.h"

namespace kestrel::screen {
namespace {

using namespace test_keys;

// Runs scripts of key codes through a LineEditor and compares the state they leave with a table of
// expected results. A row supplies what start() takes (text, options, insert mode) and the keys
// that one loop then feeds to key(), so the expectations describe only the end of a script, except
// the beeps, which are counted along the way. The remaining tests start their own editor and check
// what the table has no column for: the changed mark, the visible slice, the cursor's offset in it
// and the cursor shape. In every test start() comes before the first key.
struct LineCase {
  std::string name;
  std::string text;
  LineOptions options;
  bool insert;
  Keys keys;
  std::string want_text;
  int want_pos;
  EditOutcome want_last;  // outcome of the last key
  int want_beeps;
  int want_window = 0;
};

// The width is the number of columns shown, not the length of the text. Several rows use this set
// with the three characters "abc", and the text keeps that length whatever the width is.
constexpr LineOptions kPlain{.width = 10};
constexpr LineOptions kUpper{.width = 10, .upper = true};
constexpr LineOptions kNumeric{.width = 6, .numeric = true};
// Auto-advance turns the refusal at the end of the text into a departure: the fourth Right over
// "abcd" gives Forward at position 4, while a two-character text without the flag beeps on the
// third Right and stays at 2.
constexpr LineOptions kAdvance{.width = 4, .auto_advance = true};
// Narrower than the texts of 10 and 12 characters it is used with, so these are the rows in which
// the window has to scroll.
constexpr LineOptions kNarrow{.width = 4};

constexpr auto kStay = EditOutcome::Stay;
constexpr auto kBeep = EditOutcome::Beep;
constexpr auto kFwd = EditOutcome::Forward;
constexpr auto kBack = EditOutcome::Backward;

// Positions count from 0, and the one after the last character is valid. The window moves just far
// enough to keep the cursor visible: with width 4, typing "abcdef" into blanks leaves position 6,
// which must be the last of four columns, so the window starts at 6 - 4 + 1 = 3. At the very end
// no character lies under the cursor, so the window stops at length minus width: End twice in ten
// characters gives position 10 and window 10 - 4 = 6. Five Lefts from there reach 5, and the
// window follows to 5.
const LineCase kCases[] = {
    // Typing.
    {"overwrite replaces and moves right", "abcdef    ", kPlain, false, typed("XY"), "XYcdef    ", 2, kStay, 0},
    {"insert shifts the rest right", "abcdef    ", kPlain, true, typed("XY"), "XYabcdef  ", 2, kStay, 0},
    {"insert into a full text beeps and changes nothing", "abcdefghij", kPlain, true, typed("X"), "abcdefghij", 0,
     kBeep, 1},
    {"upper case field shows typed letters in capitals", "          ", kUpper, false, typed("smith"), "SMITH     ",
     5, kStay, 0},
    {"upper case field upper-cases the text on entry", "jones     ", kUpper, false, {}, "JONES     ", 0, kStay, 0},
    {"numeric field refuses letters", "      ", kNumeric, false, typed("1a2"), "12    ", 2, kStay, 1},
    {"numeric field takes point, minus and exponent", "      ", kNumeric, false, typed("-1.5e3"), "-1.5e3", 6, kStay,
     0},
    {"numeric field refuses a blank", "      ", kNumeric, false, {kKeyShiftSpace}, "      ", 0, kBeep, 1},
    {"keypad minus and plus type their characters", "          ", kPlain, false, {kKeyPadMinus, kKeyPadPlus},
     "-+        ", 2, kStay, 0},
    {"Shift-Space types a blank", "abc       ", kPlain, false, {kKeyShiftSpace}, " bc       ", 1, kStay, 0},
    {"typing past the end beeps", "ab", {.width = 2}, false, typed("xyz"), "xy", 2, kBeep, 1},
    {"auto-advance leaves forwards after the last character", "    ", kAdvance, false, typed("abcd"), "abcd", 4, kFwd,
     0},
    // Moving.
    {"Right stops at the end", "ab", {.width = 2}, false, {kKeyRight, kKeyRight, kKeyRight}, "ab", 2, kBeep, 1},
    {"Right with auto-advance leaves at the end", "abcd", kAdvance, false, {kKeyRight, kKeyRight, kKeyRight, kKeyRight},
     "abcd", 4, kFwd, 0},
    {"Left at the start beeps", "abc", kPlain, false, {kKeyRight, kKeyLeft, kKeyLeft}, "abc", 0, kBeep, 1},
    {"End goes after the last non-blank when the text ends before the window's end", "abc       ", kPlain, false,
     {kKeyEnd}, "abc       ", 3, kStay, 0},
    {"End goes to the last visible position first, then after the text", "abcdefghij", kNarrow, false,
     {kKeyEnd, kKeyEnd}, "abcdefghij", 10, kStay, 0, 6},
    {"Home goes to the first visible position, then to 0", "abcdefghij", kNarrow, false,
     {kKeyEnd, kKeyEnd, kKeyHome, kKeyHome}, "abcdefghij", 0, kStay, 0, 0},
    {"Home from the window's start goes to 0", "abcdefghij", kNarrow, false,
     {kKeyEnd, kKeyEnd, kKeyHome}, "abcdefghij", 6, kStay, 0, 6},
    {"Tab goes to the next multiple of 8", "                    ", {.width = 20}, false, {kKeyRight, kKeyTab, kKeyTab},
     "                    ", 16, kStay, 0, 0},
    {"Tab past the last stop goes to the end, then beeps", "          ", kPlain, false, {kKeyTab, kKeyTab, kKeyTab},
     "          ", 10, kBeep, 1},
    {"Tab past the last stop with auto-advance leaves", "      ", {.width = 6, .auto_advance = true}, false, {kKeyTab},
     "      ", 6, kFwd, 0},
    {"Shift-Tab goes to the previous multiple of 8, then to 0, then beeps", "                    ", {.width = 20}, false,
     {kKeyTab, kKeyRight, kKeyShiftTab, kKeyShiftTab, kKeyShiftTab}, "                    ", 0, kBeep, 1},
    {"Ctrl-Left and Ctrl-Right move by words", "one two  three ", {.width = 15}, false,
     {kKeyCtrlRight, kKeyCtrlRight, kKeyCtrlLeft}, "one two  three ", 4, kStay, 0},
    {"Ctrl-Right with no word after beeps", "one two   ", kPlain, false, {kKeyCtrlRight, kKeyCtrlRight},
     "one two   ", 4, kBeep, 1},
    {"Ctrl-Left at the first word beeps", "one two", {.width = 7}, false, {kKeyCtrlLeft}, "one two", 0, kBeep, 1},
    // Deleting.
    {"Backspace in overwrite mode blanks the character before", "abcdef    ", kPlain, false,
     {kKeyRight, kKeyRight, kKeyBackspace}, "a cdef    ", 1, kStay, 0},
    {"Backspace in insert mode removes the character before", "abcdef    ", kPlain, true,
     {kKeyRight, kKeyRight, kKeyBackspace}, "acdef     ", 1, kStay, 0},
    {"Backspace at the start beeps", "abc", kPlain, false, {kKeyBackspace}, "abc", 0, kBeep, 1},
    {"Del removes the character at the cursor", "abcdef    ", kPlain, false, {kKeyRight, kKeyDel}, "acdef     ", 1,
     kStay, 0},
    {"Del at the end beeps", "ab", {.width = 2}, false, {kKeyEnd, kKeyEnd, kKeyDel}, "ab", 2, kBeep, 1},
    {"keypad * inserts a blank", "abc  ", {.width = 5}, false, {kKeyRight, kKeyPadStar}, "a bc ", 1, kStay, 0},
    {"keypad * in a full text beeps", "abcde", {.width = 5}, false, {kKeyPadStar}, "abcde", 0, kBeep, 1},
    {"Ctrl-Home blanks the text", "abcdef", {.width = 6}, false, {kKeyRight, kKeyRight, kKeyCtrlHome}, "      ", 0,
     kStay, 0},
    {"Ctrl-End blanks from the cursor", "abcdef", {.width = 6}, false, {kKeyRight, kKeyRight, kKeyCtrlEnd}, "ab    ",
     2, kStay, 0},
    // Case, modes, leaving.
    {"Ctrl-\\ flips the case and moves right", "aBc", {.width = 3}, false,
     {ctrl_key('\\'), ctrl_key('\\'), ctrl_key('\\')}, "AbC", 3, kStay, 0},
    {"Ctrl-\\ in an upper case field beeps", "ABC", {.width = 3, .upper = true}, false, {ctrl_key('\\')}, "ABC", 0,
     kBeep, 1},
    {"Ins switches to insert mode", "abc  ", {.width = 5}, false, {kKeyIns, 'x'}, "xabc ", 1, kStay, 0},
    {"Enter leaves forwards", "abc", kPlain, false, typed("x") + Keys{kKeyEnter}, "xbc", 1, kFwd, 0},
    {"Down leaves forwards", "abc", kPlain, false, {kKeyDown}, "abc", 0, kFwd, 0},
    {"Up restores the text and leaves backwards", "abc", kPlain, false, typed("xy") + Keys{kKeyUp}, "abc", 2, kBack, 0},
    {"Esc after a change restores and stays", "abc", kPlain, false, typed("xy") + Keys{kKeyEsc}, "abc", 2, kStay, 0},
    {"a second Esc leaves backwards", "abc", kPlain, false, typed("xy") + Keys{kKeyEsc, kKeyEsc}, "abc", 2, kBack, 0},
    {"other keys beep", "abc", kPlain, false, {kKeyPgUp, kKeyF1, ctrl_key('A'), kKeyCtrlEnter}, "abc", 0, kBeep, 4},
    // The window.
    {"typing past the window scrolls it", "            ", kNarrow, false, typed("abcdef"), "abcdef      ", 6, kStay, 0,
     3},
    {"moving left of the window scrolls it back", "abcdefghij", kNarrow, false,
     {kKeyEnd, kKeyEnd, kKeyLeft, kKeyLeft, kKeyLeft, kKeyLeft, kKeyLeft}, "abcdefghij", 5, kStay, 0, 5},
};

TEST(LineEditorTest, KeysDoWhatTheirTableSays) {
  values::Locale locale;
  // One editor serves all rows, so start() has to clear what the row before left behind. The row
  // that presses Ins is followed by one that expects "x" to overwrite "abc" as "xbc", which fails
  // if insert mode survives.
  LineEditor editor(locale);
  for (const LineCase& c : kCases) {
    editor.start(c.text, c.options, c.insert);
    // A row with an empty script compares this starting value. The row that turns "jones" into
    // "JONES" has no keys, so start() alone must do the conversion.
    EditOutcome last = EditOutcome::Stay;
    int beeps = 0;
    for (uint16_t k : c.keys) {
      last = editor.key(k);
      // Counted apart from the last outcome because a refusal can fall in mid-script: "1a2" in the
      // numeric field beeps on the letter, yet its last key gives Stay.
      if (last == EditOutcome::Beep) ++beeps;
    }
    // These checks do not stop the loop on failure, so one run reports every failing row, told
    // apart by its name.
    EXPECT_EQ(editor.text(), c.want_text) << c.name;
    EXPECT_EQ(editor.position(), c.want_pos) << c.name;
    EXPECT_EQ(last, c.want_last) << c.name;
    EXPECT_EQ(beeps, c.want_beeps) << c.name;
    // A row that gives no window expects 0, so it also checks that its keys did not leave the text
    // scrolled.
    EXPECT_EQ(editor.window(), c.want_window) << c.name;
  }
}

// Moving the cursor is not an edit, typing is, and Esc takes the mark away along with the edit.
// The table shows the other side of this: the first Esc after a change stays in the field, the
// second leaves backwards.
TEST(LineEditorTest, ChangedFollowsEditsAndEsc) {
  values::Locale locale;
  LineEditor editor(locale);
  editor.start("abc", kPlain, false);
  editor.key(kKeyRight);
  EXPECT_FALSE(editor.changed());
  editor.key('x');
  EXPECT_TRUE(editor.changed());
  editor.key(kKeyEsc);
  EXPECT_FALSE(editor.changed());
}

TEST(LineEditorTest, VisibleWindowAndCursor) {
  values::Locale locale;
  LineEditor editor(locale);
  editor.start("abcdefghij", kNarrow, false);
  // Five Rights put the cursor on 5, so the four columns start at 5 - 3 = 2 and show characters 2
  // to 5, with the cursor in the last of them.
  for (int i = 0; i < 5; ++i) editor.key(kKeyRight);
  EXPECT_EQ(editor.visible(), "cdef");
  EXPECT_EQ(editor.cursor_offset(), 3);
  editor.key(kKeyEnd);
  editor.key(kKeyEnd);
  // After the last character: the window ends with it, the cursor right after.
  EXPECT_EQ(editor.visible(), "ghij");
  // The offset equals the width here: position 10 minus window start 6 is 4, one column beyond the
  // last one shown. Code that places the cursor has to accept that value.
  EXPECT_EQ(editor.cursor_offset(), 4);
}

TEST(LineEditorTest, CursorShapeFollowsTheMode) {
  values::Locale locale;
  LineEditor editor(locale);
  editor.start("abc", kPlain, false);
  EXPECT_EQ(editor.cursor_shape(), platform::CursorShape::Normal);
  editor.key(kKeyIns);
  EXPECT_EQ(editor.cursor_shape(), platform::CursorShape::Half);
  // Restarting drops the half-height cursor that Ins had set. The Insert shape then comes from the
  // numeric option, not from the mode, since insert is passed as false.
  editor.start("12", kNumeric, false);
  EXPECT_EQ(editor.cursor_shape(), platform::CursorShape::Insert);
}

}  // namespace
}  // namespace kestrel::screen
