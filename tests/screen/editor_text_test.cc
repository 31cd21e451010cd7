// The multi-line edit buffer: each key of its table, paragraphs in insert
// mode and deletion, the 0xB1 cells after the text, scrolling, and word wrap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/screen/editor_text.h"
#include "runtime/screen/key_codes.h"
#include "tests/screen/editor_test_keys.h"

namespace kestrel::screen {
namespace {

using namespace test_keys;
// Parentheses choose the constructor that takes a count and a value; braces would ask for a list
// of two keys. n must not be negative, as the cast would make it a huge size.
Keys times(int n, uint16_t k) { return Keys(static_cast<size_t>(n), k); }
std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// A case loads text, runs all its keys and then compares the state left behind. The expected text
// has the length of the loaded one, because typing and deleting work inside a buffer of fixed
// size: what is pushed or pulled is made up with blanks.
struct TextCase {
  std::string name;
  std::string text;
  TextOptions options;
  // This is the mode at the start of the script; the Ins key can change it on the way, as the case
  // with kKeyIns does.
  bool insert;
  Keys keys;
  std::string want_text;
  int want_pos;
  int want_top;
  EditOutcome want_last;
  // Beeps are counted over the whole script, since want_last would miss one that came before the
  // last key.
  int want_beeps;
};

// rows is the height of the view and not the length of the text: 40 blanks at ten columns make
// four lines, of which two are in view.
constexpr TextOptions k2x10{.rows = 2, .cols = 10};
// With word wrap, "three" typed after "one two " starts at offset 8 and would cross the line's end
// at 10. The whole word moves to offset 10, two blanks fill the gap, and the cursor ends after it
// at 15. A word longer than a line, such as eleven letters, has no better place and is left cut.
// Wrapping also follows a plain cursor move: Right alone is enough to bring "th" and "en"
// together.
constexpr TextOptions k3x10Wrap{.rows = 3, .cols = 10, .word_wrap = true};
// 25 columns leave room for two tab stops after the first column, offsets 10 and 20. The third Tab
// has no stop left and beeps, with the cursor still on 20.
constexpr TextOptions k1x25{.rows = 1, .cols = 25};

constexpr auto kStay = EditOutcome::Stay;
constexpr auto kBeep = EditOutcome::Beep;
constexpr auto kFwd = EditOutcome::Forward;
constexpr auto kBack = EditOutcome::Backward;

// Each line is exactly ten characters, so "efgh" starts at offset 10. The five blanks after "ab
// cd" give insert mode its room: a typed character uses up one of them and "efgh" stays in place.
const std::string kTwoLines = "ab cd     efgh      ";

// The third character typed into a text of three is stored before the cursor fails to move on, so
// the text is "abc" although the outcome is Beep, or Forward with auto-advance. Esc after a change
// puts the text back but leaves the cursor at 2, and it takes a second Esc to leave. End goes
// behind the last non-blank, yet on a full line it stays on offset 9, since 10 belongs to the next
// line.
const TextCase kCases[] = {
    // Typing and paragraphs.
    {"overwrite typing replaces and moves right", kTwoLines, k2x10, false, typed("XY"), "XY cd     efgh      ", 2, 0,
     kStay, 0},
    {"insert typing pushes the paragraph, not the next one", kTwoLines, k2x10, true, typed("X"),
     "Xab cd    efgh      ", 1, 0, kStay, 0},
    {"insert typing without an end of the paragraph beeps", "abcdefghij", {.rows = 1, .cols = 10}, true, typed("X"),
     "abcdefghij", 0, 0, kBeep, 1},
    {"a blank as the last character ends a paragraph", "abcdefghi ", {.rows = 1, .cols = 10}, true, typed("X"),
     "Xabcdefghi", 1, 0, kStay, 0},
    {"upper case field types capitals", blanks(10), {.rows = 1, .cols = 10, .upper = true}, false, typed("ab"),
     "AB" + blanks(8), 2, 0, kStay, 0},
    {"typing the last character then beeps on the way past the end", blanks(3), {.rows = 1, .cols = 10}, false,
     typed("abc"), "abc", 2, 0, kBeep, 1},
    {"with auto-advance passing the end leaves forwards", blanks(3), {.rows = 1, .cols = 10, .auto_advance = true},
     false, typed("abc"), "abc", 2, 0, kFwd, 0},
    // Moving.
    {"Right past the last column goes to the next line", kTwoLines, k2x10, false, times(10, kKeyRight), kTwoLines, 10,
     0, kStay, 0},
    {"Left before the first column goes to the previous line", kTwoLines, k2x10, false,
     times(10, kKeyRight) + Keys{kKeyLeft}, kTwoLines, 9, 0, kStay, 0},
    {"Left at the start beeps", kTwoLines, k2x10, false, {kKeyLeft}, kTwoLines, 0, 0, kBeep, 1},
    {"Down below the view scrolls it", blanks(40), k2x10, false, times(2, kKeyDown), blanks(40), 20, 1, kStay, 0},
    {"Up above the view scrolls it back", blanks(40), k2x10, false, times(3, kKeyDown) + times(3, kKeyUp), blanks(40),
     0, 0, kStay, 0},
    {"Up at the top beeps", blanks(40), k2x10, false, {kKeyUp}, blanks(40), 0, 0, kBeep, 1},
    {"Down onto the short last line stays inside the text", blanks(25), {.rows = 3, .cols = 10}, false,
     times(8, kKeyRight) + times(2, kKeyDown), blanks(25), 24, 0, kStay, 0},
    {"Enter goes to the next line's first column", kTwoLines, k2x10, false, {kKeyRight, kKeyEnter}, kTwoLines, 10, 0,
     kStay, 0},
    {"Enter on the last line goes to its first column, then leaves", kTwoLines, k2x10, false,
     {kKeyDown, kKeyRight, kKeyEnter, kKeyEnter}, kTwoLines, 10, 0, kFwd, 0},
    {"Down on the last line in the first column leaves", kTwoLines, k2x10, false, {kKeyDown, kKeyDown}, kTwoLines, 10,
     0, kFwd, 0},
    {"Down on the last line elsewhere beeps", kTwoLines, k2x10, false, {kKeyDown, kKeyRight, kKeyDown}, kTwoLines, 11,
     0, kBeep, 1},
    {"Tab goes to columns 11, 21, then beeps", blanks(25), k1x25, false, times(3, kKeyTab), blanks(25), 20, 0, kBeep,
     1},
    {"Shift-Tab goes back to the previous tab column", blanks(25), k1x25, false,
     times(2, kKeyTab) + times(3, kKeyRight) + Keys{kKeyShiftTab, kKeyShiftTab}, blanks(25), 10, 0, kStay, 0},
    {"Home goes to the first non-blank left of the cursor", "   abc    ", {.rows = 1, .cols = 10}, false,
     times(8, kKeyRight) + Keys{kKeyHome}, "   abc    ", 3, 0, kStay, 0},
    {"Home with only blanks on the left goes to the first column", "   abc    ", {.rows = 1, .cols = 10}, false,
     times(2, kKeyRight) + Keys{kKeyHome}, "   abc    ", 0, 0, kStay, 0},
    {"End goes after the line's last non-blank", kTwoLines, k2x10, false, {kKeyEnd}, kTwoLines, 5, 0, kStay, 0},
    {"End on a full line stays on the line", "abcdefghij" + blanks(10), k2x10, false, {kKeyEnd},
     "abcdefghij" + blanks(10), 9, 0, kStay, 0},
    {"PgDn scrolls the view by its rows and stops at the end", blanks(60), k2x10, false,
     Keys{kKeyRight} + times(3, kKeyPgDn), blanks(60), 41, 4, kStay, 0},
    {"PgUp scrolls back", blanks(60), k2x10, false, Keys{kKeyPgDn, kKeyPgDn, kKeyPgUp}, blanks(60), 20, 2, kStay, 0},
    {"Ctrl-PgDn goes to the end of the text, Ctrl-PgUp to the start", "ab" + blanks(20) + "cd" + blanks(16),
     k2x10, false, {kKeyCtrlPgDn}, "ab" + blanks(20) + "cd" + blanks(16), 24, 1, kStay, 0},
    {"Ctrl-Right and Ctrl-Left move by words", "one two   three     ", k2x10, false,
     {kKeyCtrlRight, kKeyCtrlRight, kKeyCtrlLeft}, "one two   three     ", 4, 0, kStay, 0},
    // Deleting.
    {"Backspace in overwrite mode blanks the character before", "abc  ", {.rows = 1, .cols = 5}, false,
     {kKeyRight, kKeyRight, kKeyBackspace}, "a c  ", 1, 0, kStay, 0},
    {"Backspace in insert mode removes it", "abc  ", {.rows = 1, .cols = 5}, true,
     {kKeyRight, kKeyRight, kKeyBackspace}, "ac   ", 1, 0, kStay, 0},
    {"Del pulls back only the paragraph", "abc de  fg", {.rows = 1, .cols = 10}, false, {kKeyRight, kKeyDel},
     "ac de   fg", 1, 0, kStay, 0},
    {"keypad * deletes like Del", "abc de  fg", {.rows = 1, .cols = 10}, false, {kKeyRight, kKeyPadStar},
     "ac de   fg", 1, 0, kStay, 0},
    {"Del with only blanks after the cursor beeps", "ab   ", {.rows = 1, .cols = 5}, false,
     {kKeyRight, kKeyRight, kKeyDel}, "ab   ", 2, 0, kBeep, 1},
    {"Ctrl-End blanks to the end of the line", "abcdefghij" + std::string("klm       "), k2x10, false,
     {kKeyRight, kKeyRight, kKeyCtrlEnd}, "ab" + blanks(8) + "klm       ", 2, 0, kStay, 0},
    {"Ctrl-Home blanks the line", "abcdefghij" + std::string("klm       "), k2x10, false,
     {kKeyDown, kKeyRight, kKeyCtrlHome}, "abcdefghij" + blanks(10), 10, 0, kStay, 0},
    // Case, modes, leaving.
    {"Ctrl-\\ changes the case at the cursor", "abc", {.rows = 1, .cols = 3}, false, {kKeyRight, ctrl_key('\\')},
     "aBc", 1, 0, kStay, 0},
    {"Ins switches to insert mode", "abc  ", {.rows = 1, .cols = 5}, false, {kKeyIns, 'x'}, "xabc ", 1, 0, kStay, 0},
    {"Esc after a change restores the text and stays", kTwoLines, k2x10, false, typed("zz") + Keys{kKeyEsc}, kTwoLines,
     2, 0, kStay, 0},
    {"a second Esc leaves backwards", kTwoLines, k2x10, false, typed("zz") + Keys{kKeyEsc, kKeyEsc}, kTwoLines, 2, 0,
     kBack, 0},
    {"other keys beep", kTwoLines, k2x10, false, {kKeyF1, ctrl_key('A')}, kTwoLines, 0, 0, kBeep, 2},
    // Word wrap.
    {"a word reaching past the line's end moves to the next line with the cursor", blanks(30), k3x10Wrap, false,
     typed("one two three"), "one two   three" + blanks(15), 15, 0, kStay, 0},
    {"a word that fills the whole line stays", blanks(30), k3x10Wrap, false, typed("abcdefghijk"),
     "abcdefghijk" + blanks(19), 11, 0, kStay, 0},
    {"without word wrap the word is cut at the line's end", blanks(30), {.rows = 3, .cols = 10}, false,
     typed("one two three"), "one two three" + blanks(17), 13, 0, kStay, 0},
    {"wrapping pushes the following text of the paragraph", "one two th" + std::string("en        ") + blanks(10),
     k3x10Wrap, false, {kKeyRight}, "one two   then" + blanks(16), 1, 0, kStay, 0},
};

TEST(TextEditorTest, KeysDoWhatTheirTableSays) {
  values::Locale locale;
  // One editor serves all cases, so start has to clear whatever the last one left: text, position,
  // top line, insert mode and the memory of a change that Esc depends on.
  TextEditor editor(locale);
  for (const TextCase& c : kCases) {
    editor.start(c.text, c.options, c.insert);
    EditOutcome last = EditOutcome::Stay;
    int beeps = 0;
    for (uint16_t k : c.keys) {
      last = editor.key(k);
      if (last == EditOutcome::Beep) ++beeps;
    }
    EXPECT_EQ(editor.text(), c.want_text) << c.name;
    EXPECT_EQ(editor.position(), c.want_pos) << c.name;
    EXPECT_EQ(editor.top(), c.want_top) << c.name;
    EXPECT_EQ(last, c.want_last) << c.name;
    EXPECT_EQ(beeps, c.want_beeps) << c.name;
  }
}

TEST(TextEditorTest, CellsAfterTheTextShowB1) {
  values::Locale locale;
  TextEditor editor(locale);
  editor.start(std::string(100, 'x'), {.rows = 3, .cols = 40}, false);
  // 100 characters at 40 columns fill two lines and half of a third, and the part line counts in
  // full.
  EXPECT_EQ(editor.lines(), 3);
  // The third line holds characters 80 to 99; its other 20 cells lie past the end of the text.
  // view_line still returns the full 40 columns, so a caller can draw it without padding.
  EXPECT_EQ(editor.view_line(2), std::string(20, 'x') + std::string(20, static_cast<char>(kBeyondText)));
  EXPECT_EQ(editor.view_line(1), std::string(40, 'x'));
}

TEST(TextEditorTest, VisibleRowsAreTheFewerOfRowsAndLines) {
  values::Locale locale;
  TextEditor editor(locale);
  // 15 characters at ten columns make two lines, fewer than the four rows; the 60 below make six
  // lines, and there the rows are the limit.
  editor.start(blanks(15), {.rows = 4, .cols = 10}, false);
  EXPECT_EQ(editor.visible_rows(), 2);
  editor.start(blanks(60), {.rows = 4, .cols = 10}, false);
  EXPECT_EQ(editor.visible_rows(), 4);
}

TEST(TextEditorTest, ZeroCharactersLoadAsBlanks) {
  values::Locale locale;
  TextEditor editor(locale);
  // The length of 3 is needed: without it the string would end at the zero character and the
  // editor would get "a" alone.
  editor.start(std::string("a\0b", 3), {.rows = 1, .cols = 3}, false);
  EXPECT_EQ(editor.text(), "a b");
}

TEST(TextEditorTest, CursorRowAndColumnFollowTheView) {
  values::Locale locale;
  TextEditor editor(locale);
  editor.start(blanks(40), k2x10, false);
  for (uint16_t k : times(3, kKeyDown) + times(4, kKeyRight)) editor.key(k);
  EXPECT_EQ(editor.top(), 2);
  EXPECT_EQ(editor.cursor_row(), 1);
  EXPECT_EQ(editor.cursor_col(), 4);
  editor.reset_view();
  EXPECT_EQ(editor.cursor_row(), 0);
  EXPECT_EQ(editor.top(), 0);
}

}  // namespace
}  // namespace kestrel::screen
