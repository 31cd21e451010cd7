// The multi-line edit buffer behind `TextBox` fields: one run of n
// characters (the variable's length) that a view of `rows` lines of `cols`
// cells cuts into lines. The last line's cells beyond the text show 0xB1
// and take no typing. The cursor is a position in the text; the view
// scrolls to keep it visible.
//
// A paragraph ends at the first blank that is followed by another blank or
// is the text's last character: typing in insert mode pushes the text up
// to the end of the paragraph one place right (using that blank up), and
// deleting pulls it back. With word wrap, after every key but Del and
// keypad *, a word that runs over the end of a line (from the view's
// first line on) is pushed to the start of the next line by blanks
// inserted before it, and the cursor moves with the text it sits in.
//
// key() returns what the field should do next, as the one-line buffer does
// (editor_line.h). Up at the top beeps; Esc restores a changed text and
// stays, and leaves backwards when nothing was changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "runtime/screen/editor_line.h"
#include "runtime/values/locale.h"

namespace kestrel::screen {

constexpr uint8_t kBeyondText = 0xB1;

struct TextOptions {
  int rows = 1, cols = 1;
  bool upper = false;
  bool word_wrap = false;     // only in fields wider than one column
  bool auto_advance = false;  // moving past the end of the text leaves forwards
};

class TextEditor {
 public:
  explicit TextEditor(const values::Locale& locale) : locale_(locale) {}

  // Starts an edit of `text` (0 characters become blanks; an empty text is
  // one blank) with the cursor at the start.
  void start(std::string_view text, const TextOptions& options, bool insert);
  EditOutcome key(uint16_t code);

  const std::string& text() const { return text_; }
  int lines() const { return (length() + options_.cols - 1) / options_.cols; }
  int visible_rows() const { return lines() < options_.rows ? lines() : options_.rows; }
  int top() const { return top_; }
  int position() const { return pos_; }
  int cursor_row() const { return pos_ / options_.cols - top_; }  // in the view, from 0
  int cursor_col() const { return pos_ % options_.cols; }
  // The cells of view row r (from 0): `cols` characters, 0xB1 beyond the text.
  std::string view_line(int r) const;
  bool insert() const { return insert_; }
  bool changed() const { return changed_; }
  platform::CursorShape cursor_shape() const {
    return insert_ ? platform::CursorShape::Half : platform::CursorShape::Normal;
  }
  // The view back at the start of the text, the cursor on its first cell.
  void reset_view() { pos_ = top_ = 0; }

 private:
  int length() const { return static_cast<int>(text_.size()); }
  int line() const { return pos_ / options_.cols; }
  char at(int i) const { return text_[static_cast<size_t>(i)]; }
  int paragraph_end(int from) const;
  EditOutcome command(uint16_t code);
  bool only_blanks_from(int from) const;
  EditOutcome type(uint8_t ch);
  EditOutcome right();
  EditOutcome enter();
  EditOutcome down();
  EditOutcome tab();
  EditOutcome back_tab();
  EditOutcome home();
  EditOutcome end();
  EditOutcome page(int direction);
  EditOutcome text_end();
  EditOutcome word_left();
  EditOutcome word_right();
  EditOutcome backspace();
  EditOutcome del();
  EditOutcome blank_line_from(int from);
  EditOutcome flip_case();
  EditOutcome escape();
  void remove_at(int p);
  void wrap_words();
  bool wrap_line(int line);
  void follow_cursor();

  const values::Locale& locale_;
  std::string text_;
  std::string original_;
  TextOptions options_;
  int pos_ = 0;
  int top_ = 0;
  bool insert_ = false;
  bool changed_ = false;
};

}  // namespace kestrel::screen
