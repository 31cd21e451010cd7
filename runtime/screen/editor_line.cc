/*
 * Turns one key code at a time into a text edit, a cursor move or a request to leave the field.
 * Codes that stand for a character go to type(), the rest to command(); their handlers leave the
 * window alone, and follow_cursor() scrolls it afterwards. The handlers share the text, cursor and
 * insert mode that start() sets, so start() must come before the first key. Edits shift cells
 * within the fixed length, so insertion is refused when it would push out a character.
 */
#include "runtime/screen/editor_line.h"

#include <algorithm>

#include "runtime/screen/key_codes.h"

namespace kestrel::screen {
namespace {

constexpr int kTabStop = 8;

bool numeric_char(uint8_t ch) { return (ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == 'e' || ch == 'E'; }

}  // namespace

void LineEditor::start(std::string_view text, const LineOptions& options, bool insert) {
  options_ = options;
  // With a width of 0, follow_cursor() would put the window one past the cursor's cell and
  // visible() would be empty.
  options_.width = std::max(options.width, 1);
  text_.assign(text.empty() ? std::string_view(" ") : text);
  if (options_.upper)
    for (char& c : text_) c = static_cast<char>(locale_.upper(static_cast<uint8_t>(c)));
  // Has the same length as the text, so restore() can put it back and leave the cursor where it
  // is.
  original_.assign(text_);
  pos_ = 0;
  window_ = 0;
  insert_ = insert;
  changed_ = false;
}

std::string_view LineEditor::visible() const {
  std::string_view all(text_);
  return all.substr(static_cast<size_t>(window_), static_cast<size_t>(std::min(options_.width, length() - window_)));
}

platform::CursorShape LineEditor::cursor_shape() const {
  if (insert_) return platform::CursorShape::Half;
  return options_.numeric ? platform::CursorShape::Insert : platform::CursorShape::Normal;
}

int typed_character(uint16_t code) {
  switch (code) {
    case kKeyPadMinus: return '-';
    case kKeyPadPlus: return '+';
    case kKeyShiftSpace: return ' ';
    default: return code >= 32 && code <= 255 ? code : -1;
  }
}

EditOutcome LineEditor::key(uint16_t code) {
  int ch = typed_character(code);
  EditOutcome out = ch >= 0 ? type(static_cast<uint8_t>(ch)) : command(code);
  follow_cursor();
  return out;
}

// Every key that types nothing.
EditOutcome LineEditor::command(uint16_t code) {
  EditOutcome out = EditOutcome::Beep;
  switch (code) {
    case kKeyRight: out = right(); break;
    case kKeyLeft:
      if (pos_ > 0) {
        --pos_;
        out = EditOutcome::Stay;
      }
      break;
    case kKeyHome: out = home(); break;
    case kKeyEnd: out = end(); break;
    case kKeyTab: out = tab(); break;
    case kKeyShiftTab: out = back_tab(); break;
    case kKeyBackspace: out = backspace(); break;
    case kKeyDel: out = del(); break;
    case kKeyPadStar: out = insert_blank(); break;
    case kKeyCtrlHome:
      std::fill(text_.begin(), text_.end(), ' ');
      pos_ = 0;
      changed_ = true;
      out = EditOutcome::Stay;
      break;
    case kKeyCtrlEnd:
      std::fill(text_.begin() + std::min(pos_, length()), text_.end(), ' ');
      changed_ = true;
      out = EditOutcome::Stay;
      break;
    case kKeyCtrlLeft: out = word_left(); break;
    case kKeyCtrlRight: out = word_right(); break;
    case ctrl_key('\\'): out = flip_case(); break;
    case kKeyIns:
      insert_ = !insert_;
      out = EditOutcome::Stay;
      break;
    case kKeyEnter:
    case kKeyDown: out = EditOutcome::Forward; break;
    // Enter and Down keep the edits; Up drops them before leaving.
    case kKeyUp:
      restore();
      out = EditOutcome::Backward;
      break;
    case kKeyEsc: out = escape(); break;
    default: break;
  }
  return out;
}

EditOutcome LineEditor::type(uint8_t ch) {
  if (options_.upper) ch = locale_.upper(ch);
  if (options_.numeric && !numeric_char(ch)) return EditOutcome::Beep;
  if (pos_ >= length()) return EditOutcome::Beep;
  if (insert_) {
    // The shift overwrites the last cell, so that must be blank. Typing X at position 1 of "abc "
    // moves "bc" right and gives "aXbc"; copying backwards keeps the overlapping cells intact.
    if (text_.back() != ' ') return EditOutcome::Beep;
    std::copy_backward(text_.begin() + pos_, text_.end() - 1, text_.end());
  }
  text_[static_cast<size_t>(pos_)] = static_cast<char>(ch);
  changed_ = true;
  return right();
}

EditOutcome LineEditor::right() {
  if (pos_ >= length()) return EditOutcome::Beep;
  ++pos_;
  if (options_.auto_advance && pos_ == length()) return EditOutcome::Forward;
  return EditOutcome::Stay;
}

EditOutcome LineEditor::home() {
  // With the window at 5 and the cursor at 9, Home goes to 5, and a second Home to 0.
  pos_ = pos_ == window_ ? 0 : window_;
  return EditOutcome::Stay;
}

EditOutcome LineEditor::end() {
  int last_visible = std::min(window_ + options_.width, length()) - 1;
  int after_text = length();
  while (after_text > 0 && text_[static_cast<size_t>(after_text - 1)] == ' ') --after_text;
  // Stops first at the window's last cell, then just after the text. With 15 of 20 cells filled, a
  // width of 10 and the window at 0, End goes from 3 to 9, then to 15. A blank text gives 0.
  pos_ = (pos_ >= last_visible || after_text < last_visible) ? after_text : last_visible;
  return EditOutcome::Stay;
}

EditOutcome LineEditor::tab() {
  if (pos_ >= length()) return EditOutcome::Beep;
  // The next multiple of 8 past the cursor: 3 gives 8, and 8 gives 16, which in a text of 16 cells
  // is already the end position.
  int stop = (pos_ / kTabStop + 1) * kTabStop;
  if (stop >= length()) {
    pos_ = length();
    return options_.auto_advance ? EditOutcome::Forward : EditOutcome::Stay;
  }
  pos_ = stop;
  return EditOutcome::Stay;
}

EditOutcome LineEditor::back_tab() {
  if (pos_ == 0) return EditOutcome::Beep;
  // Subtracting 1 first takes a cursor on a stop to the one before: 16 gives 8, 17 gives 16.
  pos_ = (pos_ - 1) / kTabStop * kTabStop;
  return EditOutcome::Stay;
}

EditOutcome LineEditor::backspace() {
  if (pos_ == 0) return EditOutcome::Beep;
  --pos_;
  if (insert_)
    remove_at(pos_);
  else
    text_[static_cast<size_t>(pos_)] = ' ';
  changed_ = true;
  return EditOutcome::Stay;
}

EditOutcome LineEditor::del() {
  if (pos_ >= length()) return EditOutcome::Beep;
  remove_at(pos_);
  changed_ = true;
  return EditOutcome::Stay;
}

EditOutcome LineEditor::insert_blank() {
  if (pos_ >= length() || text_.back() != ' ') return EditOutcome::Beep;
  std::copy_backward(text_.begin() + pos_, text_.end() - 1, text_.end());
  text_[static_cast<size_t>(pos_)] = ' ';
  changed_ = true;
  return EditOutcome::Stay;
}

// To the start of the word before the cursor (blanks separate words).
EditOutcome LineEditor::word_left() {
  int p = std::min(pos_, length());
  while (p > 0 && text_[static_cast<size_t>(p - 1)] == ' ') --p;
  while (p > 0 && text_[static_cast<size_t>(p - 1)] != ' ') --p;
  if (p == pos_) return EditOutcome::Beep;
  pos_ = p;
  return EditOutcome::Stay;
}

// To the start of the next word; beeps when no word follows.
EditOutcome LineEditor::word_right() {
  int p = pos_;
  while (p < length() && text_[static_cast<size_t>(p)] != ' ') ++p;
  while (p < length() && text_[static_cast<size_t>(p)] == ' ') ++p;
  if (p >= length()) return EditOutcome::Beep;
  pos_ = p;
  return EditOutcome::Stay;
}

EditOutcome LineEditor::flip_case() {
  if (options_.upper || pos_ >= length()) return EditOutcome::Beep;
  auto c = static_cast<uint8_t>(text_[static_cast<size_t>(pos_)]);
  uint8_t up = locale_.upper(c);
  // Lower case is tried when upper-casing changes nothing. A character without case stays as it
  // is, but the cursor still moves on.
  uint8_t flipped = up != c ? up : locale_.lower(c);
  if (flipped != c) {
    text_[static_cast<size_t>(pos_)] = static_cast<char>(flipped);
    changed_ = true;
  }
  return right();
}

EditOutcome LineEditor::escape() {
  if (!changed_) return EditOutcome::Backward;
  restore();
  return EditOutcome::Stay;
}

// Closes the gap from the right and blanks the last cell: removing position 1 of "abcd" gives "acd
// ". The position must be below the length.
void LineEditor::remove_at(int at) {
  std::copy(text_.begin() + at + 1, text_.end(), text_.begin() + at);
  text_.back() = ' ';
}

void LineEditor::restore() {
  text_.assign(original_);
  changed_ = false;
}

// Keeps the cursor's cell inside the window; a cursor just after the last
// character keeps that character in the window and sits right after it.
void LineEditor::follow_cursor() {
  // With 20 cells, a width of 10 and the cursor at 20, the shown cell is 19 and the window starts
  // at 10, so cursor_offset() is 10, one cell past the window.
  int shown = std::min(pos_, length() - 1);
  if (shown < window_) window_ = shown;
  if (shown >= window_ + options_.width) window_ = shown - options_.width + 1;
}

}  // namespace kestrel::screen
