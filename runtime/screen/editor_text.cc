/*
 * Edits a run of characters in place: after start() the text never changes length, so an insertion
 * uses up a blank and a deletion supplies one. key() sends a typed character to type() and other
 * keys to command(), then wraps words and last scrolls the view after the cursor. Lines are not
 * stored but follow from dividing the cursor position by the column count. The methods keep that
 * position between 0 and the last character.
 */
#include "runtime/screen/editor_text.h"

#include <algorithm>

#include "runtime/screen/key_codes.h"

namespace kestrel::screen {
namespace {

constexpr int kTabColumns = 10;

}  // namespace

void TextEditor::start(std::string_view text, const TextOptions& options, bool insert) {
  options_ = options;
  // The line arithmetic divides by cols, so neither size may be 0.
  options_.rows = std::max(options.rows, 1);
  options_.cols = std::max(options.cols, 1);
  // The single blank makes position 0 a real character even for an empty text.
  text_.assign(text.empty() ? std::string_view(" ") : text);
  std::replace(text_.begin(), text_.end(), '\0', ' ');
  original_.assign(text_);
  pos_ = top_ = 0;
  insert_ = insert;
  changed_ = false;
}

std::string TextEditor::view_line(int r) const {
  std::string cells(static_cast<size_t>(options_.cols), static_cast<char>(kBeyondText));
  int start = (top_ + r) * options_.cols;
  // With 8 characters in 5 columns the second line copies 3 and keeps the filler in 2.
  for (int c = 0; c < options_.cols && start + c < length(); ++c) cells[static_cast<size_t>(c)] = at(start + c);
  return cells;
}

// Finds the blank an insertion may use up, or -1 when there is none. In "ab cd  x" from 0, the
// blank at 2 is passed over because c follows it, and 5 is returned.
int TextEditor::paragraph_end(int from) const {
  for (int i = std::max(from, 0); i < length(); ++i)
    if (at(i) == ' ' && (i + 1 == length() || at(i + 1) == ' ')) return i;
  return -1;
}

bool TextEditor::only_blanks_from(int from) const {
  for (int i = from; i < length(); ++i)
    if (at(i) != ' ') return false;
  return true;
}

EditOutcome TextEditor::key(uint16_t code) {
  int ch = typed_character(code);
  EditOutcome out = ch >= 0 ? type(static_cast<uint8_t>(ch)) : command(code);
  // Wrapping after Del could undo it: in 5 columns, deleting a blank from "ab   cd " pulls c back
  // to the line's end, and wrapping would push it out again.
  bool deleting = code == kKeyDel || code == kKeyPadStar;
  if (!deleting && options_.word_wrap && options_.cols > 1) wrap_words();
  // Comes last because wrapping may have moved the cursor to another line.
  follow_cursor();
  return out;
}

// Every key that types nothing.
EditOutcome TextEditor::command(uint16_t code) {
  // Beep stands unless a case acts, as for Left at position 0 or Up on the first line.
  EditOutcome out = EditOutcome::Beep;
  switch (code) {
    case kKeyRight: out = right(); break;
    case kKeyLeft:
      if (pos_ > 0) {
        --pos_;
        out = EditOutcome::Stay;
      }
      break;
    case kKeyEnter: out = enter(); break;
    case kKeyDown: out = down(); break;
    case kKeyUp:
      if (line() > 0) {
        pos_ -= options_.cols;
        out = EditOutcome::Stay;
      }
      break;
    case kKeyTab: out = tab(); break;
    case kKeyShiftTab: out = back_tab(); break;
    case kKeyHome: out = home(); break;
    case kKeyEnd: out = end(); break;
    case kKeyPgUp: out = page(-1); break;
    case kKeyPgDn: out = page(1); break;
    case kKeyCtrlPgUp:
      pos_ = 0;
      out = EditOutcome::Stay;
      break;
    case kKeyCtrlPgDn: out = text_end(); break;
    case kKeyCtrlLeft: out = word_left(); break;
    case kKeyCtrlRight: out = word_right(); break;
    case kKeyBackspace: out = backspace(); break;
    case kKeyDel:
    case kKeyPadStar: out = del(); break;
    case kKeyCtrlEnd: out = blank_line_from(pos_); break;
    case kKeyCtrlHome:
      pos_ = line() * options_.cols;
      out = blank_line_from(pos_);
      break;
    case kKeyIns:
      insert_ = !insert_;
      out = EditOutcome::Stay;
      break;
    case ctrl_key('\\'): out = flip_case(); break;
    case kKeyEsc: out = escape(); break;
    default: break;
  }
  return out;
}

EditOutcome TextEditor::type(uint8_t ch) {
  if (options_.upper) ch = locale_.upper(ch);
  if (insert_) {
    int e = paragraph_end(pos_);
    if (e < 0) return EditOutcome::Beep;
    // Shifts the text before e over the blank at e: x typed at the start of "ab  " gives "xab ".
    // With no such blank nothing is changed.
    std::copy_backward(text_.begin() + pos_, text_.begin() + e, text_.begin() + e + 1);
  }
  text_[static_cast<size_t>(pos_)] = static_cast<char>(ch);
  changed_ = true;
  // In the last cell the character is already stored when right() leaves or beeps.
  return right();
}

EditOutcome TextEditor::right() {
  if (pos_ + 1 >= length()) return options_.auto_advance ? EditOutcome::Forward : EditOutcome::Beep;
  ++pos_;
  return EditOutcome::Stay;
}

EditOutcome TextEditor::enter() {
  int start = line() * options_.cols;
  // On the last line a first Enter goes to the line's start and a second one leaves.
  if (line() == lines() - 1) {
    if (pos_ == start) return EditOutcome::Forward;
    pos_ = start;
    return EditOutcome::Stay;
  }
  pos_ = start + options_.cols;
  return EditOutcome::Stay;
}

EditOutcome TextEditor::down() {
  if (line() == lines() - 1) return cursor_col() == 0 ? EditOutcome::Forward : EditOutcome::Beep;
  // The last line may be short: with 8 characters in 5 columns, position 4 would go to 9 and is
  // held at 7.
  pos_ = std::min(pos_ + options_.cols, length() - 1);
  return EditOutcome::Stay;
}

EditOutcome TextEditor::tab() {
  // Stops lie at columns 0, 10, 20 and so on: column 12 goes to 20, provided the line and the text
  // reach that far.
  int col = (cursor_col() / kTabColumns + 1) * kTabColumns;
  int p = line() * options_.cols + col;
  if (col >= options_.cols || p >= length()) return EditOutcome::Beep;
  pos_ = p;
  return EditOutcome::Stay;
}

EditOutcome TextEditor::back_tab() {
  if (cursor_col() == 0) return EditOutcome::Beep;
  // Subtracting 1 first makes a cursor on a stop go to the one before: column 20 gives 10, and so
  // does column 12.
  pos_ = line() * options_.cols + (cursor_col() - 1) / kTabColumns * kTabColumns;
  return EditOutcome::Stay;
}

// To the first non-blank character left of the cursor on its line, else
// to the line's first column.
EditOutcome TextEditor::home() {
  int start = line() * options_.cols;
  int p = start;
  while (p < pos_ && at(p) == ' ') ++p;
  // A cursor already on the first non-blank character goes to column 0, so a second Home gets
  // there.
  pos_ = p < pos_ ? p : start;
  return EditOutcome::Stay;
}

// After the line's last non-blank character (kept on the line).
EditOutcome TextEditor::end() {
  int start = line() * options_.cols;
  int last = std::min(start + options_.cols, length()) - 1;
  int p = last;
  while (p >= start && at(p) == ' ') --p;
  // On a blank line p ends at start - 1, which gives the line's start.
  pos_ = std::min(p + 1, last);
  return EditOutcome::Stay;
}

// The view moves by `rows` lines; the cursor keeps its place in the view.
EditOutcome TextEditor::page(int direction) {
  // The last page stays full: with 10 lines, 4 rows and top 3, PgDn asks for 7 and gets 6, so the
  // cursor moves 3 lines, not 4.
  int top = std::clamp(top_ + direction * options_.rows, 0, lines() - visible_rows());
  pos_ = std::min(pos_ + (top - top_) * options_.cols, length() - 1);
  top_ = top;
  return EditOutcome::Stay;
}

EditOutcome TextEditor::text_end() {
  int p = length() - 1;
  while (p >= 0 && at(p) == ' ') --p;
  pos_ = std::min(p + 1, length() - 1);
  return EditOutcome::Stay;
}

// Skips blanks, then the word before them, to stop on a word's first character or at 0. Only a
// cursor at 0 beeps.
EditOutcome TextEditor::word_left() {
  int p = pos_;
  while (p > 0 && at(p - 1) == ' ') --p;
  while (p > 0 && at(p - 1) != ' ') --p;
  if (p == pos_) return EditOutcome::Beep;
  pos_ = p;
  return EditOutcome::Stay;
}

EditOutcome TextEditor::word_right() {
  int p = pos_;
  while (p < length() && at(p) != ' ') ++p;
  while (p < length() && at(p) == ' ') ++p;
  // No further word begins before the end of the text, so the cursor stays put.
  if (p >= length()) return EditOutcome::Beep;
  pos_ = p;
  return EditOutcome::Stay;
}

EditOutcome TextEditor::backspace() {
  if (pos_ == 0) return EditOutcome::Beep;
  --pos_;
  text_[static_cast<size_t>(pos_)] = ' ';
  // Overwrite mode leaves the blank standing; insert mode closes the gap unless only blanks
  // follow.
  if (insert_ && !only_blanks_from(pos_)) remove_at(pos_);
  changed_ = true;
  return EditOutcome::Stay;
}

EditOutcome TextEditor::del() {
  if (only_blanks_from(pos_)) return EditOutcome::Beep;
  remove_at(pos_);
  changed_ = true;
  return EditOutcome::Stay;
}

// Removes the character at p: the text after it up to the end of the
// paragraph (looked for from the first non-blank at or after p) moves one
// place left and a blank fills the place it left. Without an end of the
// paragraph the rest of the text moves.
void TextEditor::remove_at(int p) {
  int q = p;
  while (q < length() && at(q) == ' ') ++q;
  int e = paragraph_end(q);
  if (e < 0) e = length() - 1;
  // In "ab cd  x" with p = 0, e is 5: the result is "b cd   x", and x keeps its place.
  std::copy(text_.begin() + p + 1, text_.begin() + e + 1, text_.begin() + p);
  text_[static_cast<size_t>(e)] = ' ';
}

EditOutcome TextEditor::blank_line_from(int from) {
  int end = std::min((line() + 1) * options_.cols, length());
  std::fill(text_.begin() + from, text_.begin() + end, ' ');
  changed_ = true;
  return EditOutcome::Stay;
}

EditOutcome TextEditor::flip_case() {
  if (options_.upper) return EditOutcome::Beep;
  auto c = static_cast<uint8_t>(at(pos_));
  uint8_t up = locale_.upper(c);
  // A character that upper() leaves alone is tried with lower(); if neither alters it, the text
  // does not count as changed.
  uint8_t flipped = up != c ? up : locale_.lower(c);
  if (flipped != c) {
    text_[static_cast<size_t>(pos_)] = static_cast<char>(flipped);
    changed_ = true;
  }
  return EditOutcome::Stay;
}

EditOutcome TextEditor::escape() {
  if (!changed_) return EditOutcome::Backward;
  // The copy has the same length, so the cursor position remains valid. A second Esc then leaves
  // backwards.
  text_.assign(original_);
  changed_ = false;
  return EditOutcome::Stay;
}

void TextEditor::wrap_words() {
  // Starts at the view's first line and goes down, since a pushed word can overfill the next line.
  // The last line has no line to push onto.
  for (int l = top_; (l + 1) * options_.cols < length(); ++l)
    if (!wrap_line(l)) return;
}

// Pushes the word that ends line l onto the next line; false when no end
// of the paragraph leaves room for it (wrapping stops there).
bool TextEditor::wrap_line(int l) {
  const int start = l * options_.cols, next = start + options_.cols;
  if (at(next - 1) == ' ') return true;
  int b = next - 2;
  while (b >= 0 && at(b) != ' ') --b;
  if (b < start) return true;  // no blank, or the word fills the whole line
  // Each pass puts one blank before the word until it starts at next. In 5 columns "ab cd   "
  // becomes "ab  cd  " and then "ab   cd ". Each blank needs its own paragraph end, as the last
  // one was used up.
  for (int word = b + 1; word < next; ++word) {
    int e = paragraph_end(word);
    if (e < 0) return false;
    std::copy_backward(text_.begin() + word, text_.begin() + e, text_.begin() + e + 1);
    text_[static_cast<size_t>(word)] = ' ';
    // Position e counts too, so a cursor just behind the word stays behind it.
    if (pos_ >= word && pos_ <= e) pos_ = std::min(pos_ + 1, length() - 1);
  }
  return true;
}

void TextEditor::follow_cursor() {
  int l = line();
  if (l < top_) top_ = l;
  if (l >= top_ + visible_rows()) top_ = l - visible_rows() + 1;
}

}  // namespace kestrel::screen
