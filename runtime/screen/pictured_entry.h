// The key logic of an `Entry` shown through a numeric, exponent, date,
// time or pattern picture: an edit buffer of the picture's width in which
// only the digit positions of the template take typing.
//
// The buffer starts as the value formatted through a copy of the picture
// that shows zero as digits (and, for the numeric class, keeps the sign at
// its place); a value that does not fit starts as 0. Two modes:
//
//   shift-in   digits enter at the entry position and push the digits
//              before it one digit position left (a pocket calculator);
//              the first digit of a visit clears the field first
//   overtype   a digit replaces the one under the cursor, which moves on
//
// Groups are the runs of digit positions between literals; a typed literal
// jumps to the next group that the literal precedes, right-aligning the
// digits typed so far in the cursor's group (whichever later group it is).
// After every key the buffer is normalised: digit positions at or after the
// cursor show 0 for a blank; before the cursor a leading zero shows as a
// blank where the template says so, and a group separator left of the
// number likewise.
//
// The numeric class adds its own keys: + and - set the sign and complete,
// the decimal-point character moves to the first fraction digit (in
// overtype mode; in shift-in mode before any typing it clears the field
// first, so ".5" is one half), and Ins in a picture without integer digits
// only selects overtype mode. The exponent class takes + and - typed in
// its exponent as the exponent's sign; in the 12-hour time format A and P
// write "AM" or "PM" after the minutes. Dates and times are checked when
// the field completes: a value the picture cannot read back refuses the
// completion (valid()). Month names stay as the value showed them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "runtime/values/locale.h"

namespace kestrel::screen {

enum class PictureOutcome : uint8_t { Stay, Beep, Complete, Backward };

class PicturedEntry {
 public:
  explicit PicturedEntry(const values::Locale& locale) : locale_(locale) {}

  // `picture` from its width byte (a class 0..4 picture); `value_text` the
  // stored value as a number's text (dates and times their day or time
  // number).
  void start(const uint8_t* picture, std::string_view value_text, bool shift_in, bool auto_advance);
  PictureOutcome key(uint16_t code);

  const std::string& buffer() const { return buf_; }
  int cursor() const { return cur_; }
  bool shift_in() const { return shift_in_; }
  bool changed() const { return changed_; }
  // The edited value read back through the picture: a plain number, or the
  // digits of the day or time number.
  std::string value_text() const;
  // False for a date or time the picture cannot read back (a buffer with
  // digits that give no date or time).
  bool valid() const;
  // Normal in overtype mode, the insert shape in shift-in mode.
  platform::CursorShape cursor_shape() const {
    return shift_in_ ? platform::CursorShape::Insert : platform::CursorShape::Normal;
  }

 private:
  using Group = std::pair<int, int>;  // first and last digit position

  int width() const { return static_cast<int>(buf_.size()); }
  int role(int p) const;
  bool digit_at(int p) const;
  int next_digit(int p) const;
  int prev_digit(int p) const;
  int home() const { return shift_in_ ? entry_ : first_; }
  bool full() const { return buf_[static_cast<size_t>(first_)] != ' ' && buf_[static_cast<size_t>(first_)] != '0'; }
  int group_of(int p) const;
  void restart();
  void clear();
  void normalise();
  void find_groups();
  PictureOutcome class_key(uint16_t code, bool& handled);
  PictureOutcome table_key(uint16_t code);
  PictureOutcome digit(char d);
  PictureOutcome right();
  PictureOutcome left();
  PictureOutcome backspace();
  PictureOutcome tab();
  PictureOutcome back_tab();
  PictureOutcome literal(uint8_t ch);
  PictureOutcome point();
  PictureOutcome complete_with_sign(int sign);
  PictureOutcome day_half(const std::string& text);

  const values::Locale& locale_;
  std::vector<uint8_t> picture_;  // the editing copy
  std::vector<Group> groups_;
  std::string stored_;
  std::string buf_;
  int first_ = 0, last_ = 0, entry_ = 0;
  int cur_ = 0;
  int sign_ = 0;  // set by the sign keys: +1, -1
  bool shift_in_ = false;
  bool auto_advance_ = false;
  bool changed_ = false;
};

}  // namespace kestrel::screen
