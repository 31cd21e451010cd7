// The pictured entry editor's key table over the telephone pattern, a
// numeric picture with a point and separators, a date and an exponent:
// shift-in and overtype, normalising, groups and typed literals, the
// numeric class's own keys and the date check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/screen/key_codes.h"
#include "tests/screen/editor_test_keys.h"
#include "runtime/screen/pictured_entry.h"
#include "runtime/values/picture_notation.h"

namespace kestrel::screen {
namespace {

using namespace test_keys;

// Feeds key codes to a PicturedEntry and compares what it holds afterwards. The table test
// compiles a picture, starts a new editor with a value and two mode flags, and sends the keys one
// by one; it then checks the buffer, the cursor, the last outcome and the number of beeps, and the
// value text where a case gives one. start has to come before the first key, because it hands over
// the picture, the value and the modes. Two further tests follow the date check and the change and
// mode state.
constexpr const char* kPhone = "p(###) ###-####p";
// Shows ten characters, such as 001,234.50, with integer digits at 0 to 2 and 4 to 6, the point at
// 7 and the fraction at 8 and 9. Shift-in typing enters at 6. Once six integer digits are in, the
// next one goes to the fraction, so 1234567 gives 123,456.70.
constexpr const char* kAmount = "nzzz,zz#.##n";

struct PictureCase {
  std::string name;
  std::string picture;
  // The value the field holds before the first key. One that does not fit the picture starts as 0,
  // as the twelve-digit telephone number does.
  std::string value;
  // In shift-in mode digits enter at the right and push the others left; otherwise they overtype
  // at the cursor. With auto_advance, filling the field or moving right from its last input
  // position completes it.
  bool shift_in, auto_advance;
  Keys keys;
  std::string want_buffer;
  // Counted from 0 in the buffer. The telephone digits stand at 1 to 3, 6 to 8 and 10 to 13, so 1
  // is the first input position, 13 the entry position of shift-in mode, and 14 the place after
  // the last digit.
  int want_cursor;
  // The outcome of the last key only. A beep earlier in the sequence shows up in want_beeps alone.
  PictureOutcome want_last;
  int want_beeps;
  // Left empty, it turns the check off, so a case cannot use it to expect an empty value.
  std::string want_value = "";  // value_text(), when given
};

constexpr auto kStay = PictureOutcome::Stay;
constexpr auto kBeep = PictureOutcome::Beep;
constexpr auto kDone = PictureOutcome::Complete;
constexpr auto kBack = PictureOutcome::Backward;

// A typed literal closes the group at the cursor: on (555) 123-4567, a 7 and a hyphen turn the
// first group into 007, pass over 123 and put the cursor at 10. The sign keys change the value
// text and leave the buffer as it was: minus on 1234.5 ends with the value -1234.5 while the
// buffer still reads 1,234.50. Esc takes two steps, first restoring the stored value if something
// was typed, then leaving backwards. In the exponent picture End puts the cursor in the exponent,
// so a minus there turns E+03 into E-03.
const PictureCase kCases[] = {
    // The telephone pattern in shift-in mode.
    {"the first digit clears the field; seven digits fill the last seven places", kPhone, "5551234567", true, false,
     typed("1234567"), "(000) 123-4567", 13, kStay, 0, "0001234567"},
    {"three more digits fill the field", kPhone, "0", true, false, typed("5551234567"), "(555) 123-4567", 13, kStay, 0,
     "5551234567"},
    {"an eleventh digit beeps", kPhone, "0", true, false, typed("55512345678"), "(555) 123-4567", 13, kBeep, 1},
    {"with auto-advance the tenth digit completes the field", kPhone, "0", true, true, typed("5551234567"),
     "(555) 123-4567", 13, kDone, 0, "5551234567"},
    {"a blank is typed as 0", kPhone, "0", true, false, typed("1 2"), "(000) 000-0102", 13, kStay, 0},
    {"Backspace in shift-in mode drops the last digit", kPhone, "5551234567", true, false, {kKeyBackspace},
     "(055) 512-3456", 13, kStay, 0},
    // The telephone pattern in overtype mode.
    {"a digit moves the cursor on; Right skips the literals; Left comes back", kPhone, "0", false, false,
     typed("2") + Keys{kKeyRight, kKeyRight, kKeyLeft}, "(200) 000-0000", 3, kStay, 0},
    {"Backspace in overtype mode zeroes the digit before", kPhone, "5551234567", false, false,
     {kKeyRight, kKeyRight, kKeyBackspace}, "(505) 123-4567", 2, kStay, 0},
    {"Right past the last input position beeps, and so does a digit there", kPhone, "0", false, false,
     {kKeyEnd, kKeyRight, kKeyRight, '5'}, "(000) 000-0000", 14, kBeep, 2},
    {"Right at the last input position with auto-advance completes", kPhone, "0", false, true, {kKeyEnd, kKeyRight},
     "(000) 000-0000", 13, kDone, 0},
    {"Tab goes to the next group, then beeps", kPhone, "0", false, false, {kKeyTab, kKeyTab, kKeyTab},
     "(000) 000-0000", 10, kBeep, 1},
    {"Shift-Tab goes to the end of the previous group, then beeps", kPhone, "0", false, false,
     {kKeyEnd, kKeyShiftTab, kKeyShiftTab, kKeyShiftTab}, "(000) 000-0000", 3, kBeep, 1},
    {"Home goes to the first input position in overtype mode", kPhone, "0", false, false, {kKeyEnd, kKeyHome},
     "(000) 000-0000", 1, kStay, 0},
    {"Home goes to the entry position in shift-in mode", kPhone, "0", true, false, {kKeyHome}, "(000) 000-0000", 13,
     kStay, 0},
    {"Ins switches the mode and goes home", kPhone, "0", false, false, {kKeyIns}, "(000) 000-0000", 13, kStay, 0},
    {"End selects overtype mode", kPhone, "0", true, false, {kKeyEnd, '9'}, "(000) 000-0009", 14, kStay, 0},
    {"Ctrl-Home clears the field", kPhone, "5551234567", false, false, {kKeyTab, kKeyCtrlHome}, "(000) 000-0000", 1,
     kStay, 0},
    {"Ctrl-End zeroes from the cursor to the end", kPhone, "5551234567", false, false, {kKeyTab, kKeyCtrlEnd},
     "(555) 000-0000", 6, kStay, 0},
    // Typed literals.
    {"a literal right-aligns the digits typed in the group and jumps", kPhone, "0", false, false,
     Keys{kKeyTab} + typed("12-"), "(000) 012-0000", 10, kStay, 0},
    {"a literal just left of the cursor is ignored", kPhone, "0", false, false, typed("("), "(000) 000-0000", 1, kStay,
     0},
    {"a literal that precedes no later group beeps", kPhone, "0", false, false, typed(")"), "(000) 000-0000", 1, kBeep,
     1},
    {"a literal that precedes a group further on skips the groups between", kPhone, "5551234567", false, false,
     typed("7-"), "(007) 123-4567", 10, kStay, 0},
    // Leaving.
    {"Enter completes", kPhone, "5551234567", false, false, {kKeyEnter}, "(555) 123-4567", 1, kDone, 0, "5551234567"},
    {"Down and keypad minus complete", kPhone, "5551234567", false, false, {kKeyPadMinus}, "(555) 123-4567", 1, kDone,
     0},
    {"Up leaves backwards", kPhone, "0", true, false, typed("12") + Keys{kKeyUp}, "(000) 000-0012", 13, kBack, 0},
    {"Esc after typing restores the stored value and stays", kPhone, "5551234567", true, false,
     typed("12") + Keys{kKeyEsc}, "(555) 123-4567", 13, kStay, 0},
    {"a second Esc leaves backwards", kPhone, "5551234567", true, false, typed("12") + Keys{kKeyEsc, kKeyEsc},
     "(555) 123-4567", 13, kBack, 0},
    {"Del beeps", kPhone, "5551234567", false, false, {kKeyDel}, "(555) 123-4567", 1, kBeep, 1},
    {"control characters are ignored", kPhone, "0", false, false, {0x07}, "(000) 000-0000", 1, kStay, 0},
    {"a value too large for the picture starts at 0", kPhone, "123456789012", false, false, {}, "(000) 000-0000", 1,
     kStay, 0},
    // A numeric picture with separators and a point.
    {"digits enter like a calculator; leading zeros and the separator blank", kAmount, "1234.5", true, false,
     typed("78"), "     78.00", 6, kStay, 0},
    {"the point key moves to the fraction in overtype mode", kAmount, "1234.5", true, false, typed("78.5"),
     "     78.50", 9, kStay, 0, "78.5"},
    {"the point key before any typing clears the field", kAmount, "1234.5", true, false, typed(".5"), "      0.50", 9,
     kStay, 0, "0.5"},
    {"the point key past the point beeps", kAmount, "1234.5", false, false, Keys{kKeyEnd} + typed("."), "  1,234.50",
     9, kBeep, 1},
    {"a full integer part goes on into the fraction", kAmount, "0", true, false, typed("1234567"), "123,456.70", 9,
     kStay, 0, "123456.7"},
    {"minus makes the value negative and completes", kAmount, "1234.5", true, false, typed("-"), "  1,234.50", 6, kDone,
     0, "-1234.5"},
    {"plus makes it positive and completes", "n-zz#.##n", "-3.5", true, false, {kKeyPadPlus}, "-  3.50", 3, kDone, 0,
     "3.5"},
    {"overtype shows zeros from the cursor on", kAmount, "1234.5", false, false, {}, "001,234.50", 0, kStay, 0},
    {"a picture without integer digits starts in overtype mode and keeps it", "n.##n", "0.25", true, false,
     Keys{kKeyIns} + typed("5"), ".55", 2, kStay, 0, "0.55"},
    // Dates and exponents.
    {"a date is typed into its digit positions", "d1", "0", false, false, typed("010590") + Keys{kKeyEnter},
     "01/05/90", 8, kDone, 0, "69039"},
    {"a 12-hour time takes P for the afternoon", "t3", "1", false, false, typed("0130p") + Keys{kKeyEnter},
     "01:30PM", 5, kDone, 0, "4860001"},
    {"the exponent's sign is typed in the exponent", "e-#.###E+##e", "1234.5", false, false,
     Keys{kKeyEnd} + typed("-"), " 1.235E-03", 9, kStay, 0, "1.235E-03"},
};

TEST(PicturedEntryTest, KeysDoWhatTheirTableSays) {
  values::Locale locale;
  for (const PictureCase& c : kCases) {
    std::vector<uint8_t> picture = values::compile_picture(c.picture);
    // Stops before start is handed the bytes of an empty picture.
    ASSERT_FALSE(picture.empty()) << c.picture;
    PicturedEntry ed(locale);
    // The editor receives a bare pointer to the picture's bytes, so the vector is kept in the same
    // scope as the editor.
    ed.start(picture.data(), c.value, c.shift_in, c.auto_advance);
    // Cases without keys only look at how the field starts, and they expect Stay, which is why
    // last begins with it.
    PictureOutcome last = PictureOutcome::Stay;
    int beeps = 0;
    for (uint16_t k : c.keys) {
      last = ed.key(k);
      if (last == PictureOutcome::Beep) ++beeps;
    }
    EXPECT_EQ(ed.buffer(), c.want_buffer) << c.name;
    EXPECT_EQ(ed.cursor(), c.want_cursor) << c.name;
    EXPECT_EQ(last, c.want_last) << c.name;
    EXPECT_EQ(beeps, c.want_beeps) << c.name;
    if (!c.want_value.empty()) {
      EXPECT_EQ(ed.value_text(), c.want_value) << c.name;
    }
  }
}

TEST(PicturedEntryTest, ADateThePictureCannotReadIsNotValid) {
  values::Locale locale;
  std::vector<uint8_t> picture = values::compile_picture("d1");
  PicturedEntry ed(locale);
  ed.start(picture.data(), "0", false, false);
  EXPECT_TRUE(ed.valid());  // no date at all
  // The keys go in as month 13 and day 45. Typing checks digits only, so the buffer takes them
  // without complaint and it is valid that refuses the date.
  for (uint16_t k : typed("134590")) ed.key(k);
  EXPECT_EQ(ed.buffer(), "13/45/90");
  EXPECT_FALSE(ed.valid());
}

TEST(PicturedEntryTest, ChangedAndTheModeFollowTheKeys) {
  values::Locale locale;
  std::vector<uint8_t> picture = values::compile_picture(kPhone);
  PicturedEntry ed(locale);
  ed.start(picture.data(), "5551234567", true, false);
  EXPECT_FALSE(ed.changed());
  EXPECT_EQ(ed.cursor_shape(), platform::CursorShape::Insert);
  // Left ends shift-in mode, and the cursor changes shape with it. Moving alone does not count as
  // a change; the digit that follows does.
  ed.key(kKeyLeft);
  EXPECT_FALSE(ed.shift_in());
  EXPECT_EQ(ed.cursor_shape(), platform::CursorShape::Normal);
  ed.key('1');
  EXPECT_TRUE(ed.changed());
}

}  // namespace
}  // namespace kestrel::screen
