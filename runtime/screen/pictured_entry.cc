/*
 * Edits a value inside a formatted picture, one key at a time. start() copies the picture and
 * formats the value into buf_; key() offers each key to the picture's class, then to the common
 * table, and tidies the buffer while editing goes on; value_text() turns the buffer back into a
 * value. In shift-in mode digits enter at the cursor and push earlier ones left; otherwise they
 * overwrite and the cursor moves right. The cursor may stand at last_ + 1, past the last input
 * position.
 */
#include "runtime/screen/pictured_entry.h"

#include <algorithm>

#include "runtime/screen/key_codes.h"
#include "runtime/values/picture.h"
#include "runtime/values/picture_record.h"

namespace kestrel::screen {

namespace pic = values;

constexpr int kTwelveHourFormat = 3;  // time format with "AM"/"PM"

void PicturedEntry::start(const uint8_t* picture, std::string_view value_text, bool shift_in, bool auto_advance) {
  // A private copy, because the flags changed below must not reach the caller's record.
  picture_.assign(picture, picture + pic::picture_size(picture));
  picture_[pic::kPicFlags] &= static_cast<uint8_t>(~pic::kPicBlankWhenZero);
  if (pic::picture_class(picture_.data()) == pic::kNumericPicture) picture_[pic::kPicFixed] |= pic::kFixedSymbols;
  // Input positions kept inside the field, whatever the record says.
  const int w = pic::picture_width(picture);
  // Each limit uses the one before it, which gives first_ <= entry_ <= last_. With width 8 and
  // stored values last 9, first 2, entry 12, the results are 7, 2 and 7.
  last_ = std::clamp<int>(picture_[pic::kPicLastInput], 0, std::max(w - 1, 0));
  first_ = std::min<int>(picture_[pic::kPicFirstInput], last_);
  entry_ = std::clamp<int>(picture_[pic::kPicEntryPos], first_, last_);
  stored_.assign(value_text);
  // Without integer digits there is nothing to push left, so shift-in stays off.
  bool no_integer = pic::picture_class(picture_.data()) == pic::kNumericPicture && picture_[pic::kPicIntDigits] == 0;
  shift_in_ = shift_in && !no_integer;
  auto_advance_ = auto_advance;
  restart();
  find_groups();
}

void PicturedEntry::restart() {
  // Also the way Esc undoes an edit, since stored_ keeps the starting value. A result that is
  // empty or all asterisks has no digits to edit, so 0 is formatted instead.
  buf_ = pic::picture_format(locale_, picture_.data(), stored_);
  if (buf_.find_first_not_of('*') == std::string::npos) buf_ = pic::picture_format(locale_, picture_.data(), "0");
  changed_ = false;
  sign_ = 0;
  // Set before normalise(), which treats positions left of the cursor differently.
  cur_ = home();
  normalise();
}

int PicturedEntry::role(int p) const { return pic::template_role(picture_.data(), p); }

// The range test comes first, so role() is not asked about positions outside the input part.
bool PicturedEntry::digit_at(int p) const { return p >= first_ && p <= last_ && pic::is_digit_role(role(p)); }

int PicturedEntry::next_digit(int p) const {
  for (int q = p + 1; q <= last_; ++q)
    if (digit_at(q)) return q;
  return -1;
}

// Capped at last_, so the search also works from a cursor past the end.
int PicturedEntry::prev_digit(int p) const {
  for (int q = std::min(p - 1, last_); q >= first_; --q)
    if (digit_at(q)) return q;
  return -1;
}

// Runs of digit positions between literals.
void PicturedEntry::find_groups() {
  // The loop runs one step past last_ to close the final run. Digits at 0-1, 3-4 and 6-7 with
  // literals between them give three groups; a separator does not split a group.
  groups_.clear();
  int start = -1, end = -1;
  for (int p = first_; p <= last_ + 1; ++p) {
    bool split = p > last_ || role(p) == pic::kRoleLiteral;
    if (!split && digit_at(p)) {
      if (start < 0) start = p;
      end = p;
    }
    if (split && start >= 0) {
      groups_.emplace_back(start, end);
      start = -1;
    }
  }
}

// The index of the group holding position p; groups_.size() past the last
// input position.
int PicturedEntry::group_of(int p) const {
  // A position between two groups counts as the later one: with groups 0-1 and 3-4, position 2
  // gives index 1.
  for (size_t g = 0; g < groups_.size(); ++g)
    if (p <= groups_[g].second) return static_cast<int>(g);
  return static_cast<int>(groups_.size());
}

// Every digit position 0, every sign place blank.
void PicturedEntry::clear() {
  // Covers the whole width, as sign places may lie outside the input range. Literals and
  // separators stay.
  for (int p = 0; p < width(); ++p) {
    int r = role(p);
    if (pic::is_digit_role(r)) buf_[static_cast<size_t>(p)] = '0';
    if (r == pic::kRoleLeadSign || r == pic::kRoleTrailSign) buf_[static_cast<size_t>(p)] = ' ';
  }
}

void PicturedEntry::normalise() {
  // Zeros left of the cursor turn blank while no non-zero digit has been seen, if their place
  // allows it; from the cursor on they show as 0. For five such places holding 00042, a cursor at
  // 4 leaves three blanks and 42, a cursor at 1 leaves one blank and 0042. A literal starts the
  // count of leading zeros afresh.
  bool leading = true;
  for (int p = first_; p <= last_; ++p) {
    char& c = buf_[static_cast<size_t>(p)];
    int r = role(p);
    bool blank_zero = (pic::template_role_byte(picture_.data(), p) & pic::kRoleBlankZero) != 0;
    if (r == pic::kRoleLiteral) {
      leading = true;
    } else if (r == pic::kRoleSeparator) {
      c = leading && blank_zero && p < cur_ ? ' ' : static_cast<char>(pic::template_char(picture_.data(), p));
    } else if (pic::is_digit_role(r)) {
      if (c >= '1' && c <= '9') {
        leading = false;
      } else if (c == ' ' || c == '0') {
        if (p >= cur_)
          c = '0';
        else
          c = leading && blank_zero ? ' ' : '0';
      }
    }
  }
}

PictureOutcome PicturedEntry::key(uint16_t code) {
  bool handled = false;
  PictureOutcome out = class_key(code, handled);
  if (!handled) out = table_key(code);
  // When the field is being left, the buffer stays as the key handler left it.
  if (out == PictureOutcome::Stay || out == PictureOutcome::Beep) normalise();
  return out;
}

// The keys a picture class adds before the common table.
PictureOutcome PicturedEntry::class_key(uint16_t code, bool& handled) {
  // Assumed handled, so each early return below counts as such; falling out of the switch resets
  // it and passes the key to table_key().
  handled = true;
  switch (pic::picture_class(picture_.data())) {
    case pic::kNumericPicture:
      if (code == '+' || code == kKeyPadPlus) return complete_with_sign(1);
      if (code == '-' || code == kKeyPadMinus) return complete_with_sign(-1);
      if (picture_[pic::kPicPointChar] != 0 && code == picture_[pic::kPicPointChar]) return point();
      // Ins would otherwise switch shift-in on, which a picture without integer digits cannot use.
      if (code == kKeyIns && picture_[pic::kPicIntDigits] == 0) {
        shift_in_ = false;
        cur_ = home();
        return PictureOutcome::Stay;
      }
      break;
    case pic::kExponentPicture:
      if (code == '+' || code == '-') {
        // A sign typed after the cursor has passed the exponent's sign place goes there. Before
        // that point it is the sign of the whole number and completes the entry.
        for (int p = 0; p < cur_ && p < width(); ++p)
          if (role(p) == pic::kRoleExpSign) {
            buf_[static_cast<size_t>(p)] = static_cast<char>(code);
            changed_ = true;
            return PictureOutcome::Stay;
          }
        return complete_with_sign(code == '+' ? 1 : -1);
      }
      break;
    case pic::kTimePicture:
      // The limit keeps the cast from turning a key code such as 0x0141 into the letter A.
      if (picture_[pic::kPicIntDigits] == kTwelveHourFormat && code <= 0xFF) {
        uint8_t letter = locale_.upper(static_cast<uint8_t>(code));
        if (letter == 'A' || letter == 'P') return day_half(letter == 'A' ? locale_.am() : locale_.pm());
      }
      break;
    default: break;
  }
  handled = false;
  return PictureOutcome::Stay;
}

// Time format 3: "AM" or "PM" into the name area after the minutes.
PictureOutcome PicturedEntry::day_half(const std::string& text) {
  int p = last_ + 1;
  while (p < width() && role(p) != pic::kRoleLiteral) ++p;
  // Starts at the first literal after the input positions and stops at the picture's width, so a
  // longer name is cut off. The cursor does not move.
  for (size_t i = 0; i < text.size() && p + static_cast<int>(i) < width(); ++i)
    buf_[static_cast<size_t>(p) + i] = text[i];
  changed_ = true;
  return PictureOutcome::Stay;
}

PictureOutcome PicturedEntry::table_key(uint16_t code) {
  switch (code) {
    case kKeyEnter:
    case kKeyDown:
    case kKeyPadMinus:
    case kKeyPadPlus: return PictureOutcome::Complete;
    case kKeyEsc:
      // After a change, Esc restores the starting value and clears changed_, so a second Esc
      // leaves the field.
      if (!changed_) return PictureOutcome::Backward;
      restart();
      return PictureOutcome::Stay;
    case kKeyUp: return PictureOutcome::Backward;
    case kKeyBackspace: return backspace();
    case kKeyLeft: return left();
    case kKeyRight: return right();
    case kKeyHome: cur_ = home(); return PictureOutcome::Stay;
    case kKeyEnd:
      cur_ = last_;
      shift_in_ = false;
      return PictureOutcome::Stay;
    case kKeyTab: return tab();
    case kKeyShiftTab: return back_tab();
    case kKeyIns:
      shift_in_ = !shift_in_;
      cur_ = home();
      return PictureOutcome::Stay;
    case kKeyCtrlHome:
      changed_ = true;
      clear();
      cur_ = home();
      return PictureOutcome::Stay;
    case kKeyCtrlEnd:
      changed_ = true;
      // Zeros the digits from the cursor to the end; those before it stay.
      for (int p = std::max(cur_, first_); p <= last_; ++p)
        if (digit_at(p)) buf_[static_cast<size_t>(p)] = '0';
      return PictureOutcome::Stay;
    default:
      // A space enters a zero. Other printable characters are tried as literals, control codes are
      // ignored, and remaining key codes beep.
      if ((code >= '0' && code <= '9') || code == ' ') return digit(code == ' ' ? '0' : static_cast<char>(code));
      if (code > ' ' && code <= 0xFF) return literal(static_cast<uint8_t>(code));
      return code < ' ' ? PictureOutcome::Stay : PictureOutcome::Beep;
  }
}

PictureOutcome PicturedEntry::digit(char d) {
  if (cur_ > last_) return PictureOutcome::Beep;
  if (!shift_in_) {
    changed_ = true;
    buf_[static_cast<size_t>(cur_)] = d;
    // Done here because right() may return Complete, and key() does not normalise then.
    normalise();
    return right();
  }
  // The first digit typed in shift-in mode replaces the old value instead of extending it: 125
  // followed by 7 gives 7.
  if (!changed_) {
    clear();
    changed_ = true;
  }
  // No room is left to push into. If digit places follow, typing goes on there in overwrite mode;
  // the repeated call cannot come back here, as shift_in_ is now off.
  if (full()) {
    if (entry_ == last_) return PictureOutcome::Beep;
    shift_in_ = false;
    right();
    return digit(d);
  }
  int to = cur_;
  // Moves each digit up to the cursor one digit place left, stepping over separators, then writes
  // the new one. 0012 with the cursor on the last place and 5 typed becomes 0125.
  for (int p = first_, q = next_digit(first_); q >= 0 && q <= to; p = q, q = next_digit(q))
    buf_[static_cast<size_t>(p)] = buf_[static_cast<size_t>(q)];
  buf_[static_cast<size_t>(to)] = d;
  if (auto_advance_ && entry_ == last_ && full()) return PictureOutcome::Complete;
  return PictureOutcome::Stay;
}

PictureOutcome PicturedEntry::right() {
  if (auto_advance_ && ((!shift_in_ && cur_ == last_) || (shift_in_ && entry_ == last_ && full())))
    return PictureOutcome::Complete;
  if (cur_ > last_) return PictureOutcome::Beep;
  int n = next_digit(cur_);
  // After the last digit the cursor rests at last_ + 1, where another digit or right key beeps.
  cur_ = n < 0 ? last_ + 1 : n;
  shift_in_ = false;
  return PictureOutcome::Stay;
}

PictureOutcome PicturedEntry::left() {
  int p = prev_digit(cur_);
  if (p < 0) return PictureOutcome::Beep;
  cur_ = p;
  shift_in_ = false;
  return PictureOutcome::Stay;
}

PictureOutcome PicturedEntry::backspace() {
  // In overwrite mode the digit before the cursor becomes 0 and the cursor moves onto it.
  if (!shift_in_) {
    int p = prev_digit(cur_);
    if (p < 0) return PictureOutcome::Beep;
    cur_ = p;
    buf_[static_cast<size_t>(p)] = '0';
    changed_ = true;
    return PictureOutcome::Stay;
  }
  if (!digit_at(cur_)) return PictureOutcome::Beep;
  // The reverse of the shift in digit(), working leftwards so no digit is overwritten before it is
  // copied: 0125 becomes 0012.
  for (int q = cur_, p = prev_digit(cur_); p >= 0; q = p, p = prev_digit(p))
    buf_[static_cast<size_t>(q)] = buf_[static_cast<size_t>(p)];
  buf_[static_cast<size_t>(first_)] = '0';
  changed_ = true;
  return PictureOutcome::Stay;
}

PictureOutcome PicturedEntry::tab() {
  // From past the last input position group_of() gives the group count, so this beeps there.
  size_t g = static_cast<size_t>(group_of(cur_)) + 1;
  if (g >= groups_.size()) return PictureOutcome::Beep;
  cur_ = groups_[g].first;
  return PictureOutcome::Stay;
}

PictureOutcome PicturedEntry::back_tab() {
  // Lands on the last position of the previous group, or of the final group when the cursor is
  // past the end.
  int g = group_of(cur_) - 1;
  if (g < 0) return PictureOutcome::Beep;
  cur_ = groups_[static_cast<size_t>(g)].second;
  return PictureOutcome::Stay;
}

// A typed literal: to the next group it precedes. The digits typed in the
// cursor's group so far (from its start to just before the cursor) are
// right-aligned in that group, zeros in front.
PictureOutcome PicturedEntry::literal(uint8_t ch) {
  // The cursor may already have jumped over this literal after the last digit of a group; typing
  // it then must not skip another group.
  if (cur_ > 0 && static_cast<uint8_t>(buf_[static_cast<size_t>(cur_ - 1)]) == ch) return PictureOutcome::Stay;
  int here = group_of(cur_);
  size_t found = groups_.size();
  for (size_t g = static_cast<size_t>(here) + 1; g < groups_.size(); ++g)
    if (groups_[g].first > 0 && static_cast<uint8_t>(buf_[static_cast<size_t>(groups_[g].first - 1)]) == ch) {
      found = g;
      break;
    }
  if (found == groups_.size()) return PictureOutcome::Beep;
  if (here < static_cast<int>(groups_.size())) {
    std::vector<int> places;
    std::string typed;
    for (int p = groups_[static_cast<size_t>(here)].first; p <= groups_[static_cast<size_t>(here)].second; ++p)
      if (digit_at(p)) {
        places.push_back(p);
        if (p < cur_) typed += buf_[static_cast<size_t>(p)];
      }
    // With 3 typed in a two-digit group and the cursor on its second place, one zero goes in front
    // and the group reads 03.
    size_t zeros = places.size() - typed.size();
    for (size_t i = 0; i < places.size(); ++i)
      buf_[static_cast<size_t>(places[i])] = i < zeros ? '0' : typed[i - zeros];
  }
  cur_ = groups_[found].first;
  changed_ = true;
  return PictureOutcome::Stay;
}

// The decimal-point key of the numeric class.
PictureOutcome PicturedEntry::point() {
  // The cursor goes to the first digit after the point and beeps if it is already there or beyond.
  // Pressed first in shift-in mode, the key clears the old value, as a digit would.
  int target = next_digit(picture_[pic::kPicPointPos]);
  if (target < 0 || cur_ >= target) return PictureOutcome::Beep;
  if (shift_in_ && !changed_) {
    clear();
    changed_ = true;
  }
  cur_ = target;
  shift_in_ = false;
  return PictureOutcome::Stay;
}

PictureOutcome PicturedEntry::complete_with_sign(int sign) {
  // The sign is kept apart from the buffer and applied in value_text().
  sign_ = sign;
  changed_ = true;
  return PictureOutcome::Complete;
}

std::string PicturedEntry::value_text() const {
  std::string text = pic::picture_deformat(locale_, picture_.data(), buf_);
  // Without a sign key the text keeps its own sign. Otherwise any minus is removed first, so -5
  // becomes 5 with plus and stays -5 with minus.
  if (sign_ == 0) return text;
  if (!text.empty() && text[0] == '-') text.erase(0, 1);
  return sign_ < 0 ? "-" + text : text;
}

bool PicturedEntry::valid() const {
  int c = pic::picture_class(picture_.data());
  if (c != pic::kDatePicture && c != pic::kTimePicture) return true;
  // Applies to dates and times: all digits zero or blank is accepted, but non-zero digits whose
  // value still comes out as 0 are rejected.
  bool digits = false;
  for (int p = first_; p <= last_; ++p)
    if (digit_at(p) && buf_[static_cast<size_t>(p)] >= '1' && buf_[static_cast<size_t>(p)] <= '9') digits = true;
  return !digits || value_text() != "0";
}

}  // namespace kestrel::screen
