// The one-line edit buffer behind text `Entry` fields: a text of fixed
// length n (at least 1) shown through a window of w cells that scrolls
// sideways when n > w, a position v (0..n, n = just after the last
// character), insert or overwrite mode, and the field's upper-case,
// numeric and auto-advance options.
//
// key() takes one key code and says what the field should do next: stay,
// stay with a beep (the key was refused and changed nothing), or leave
// forwards or backwards. The buffer knows nothing of the screen; the text
// editor draws visible() at the field's place with the cursor at
// cursor_offset(). The text keeps its length: typing, deleting and
// shifting happen in place, so no key allocates once start() has run.
//
// Case conversion uses the locale's letter sets. Up restores the text as
// it was on entry (after upper-casing); Esc restores it and stays when it
// was changed, and leaves backwards when it was not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "runtime/values/locale.h"

namespace kestrel::screen {

enum class EditOutcome : uint8_t { Stay, Beep, Forward, Backward };

// The character a key types in the text editors: a printable key itself,
// keypad - and + as '-' and '+', Shift-Space as a blank; -1 for any other key.
int typed_character(uint16_t code);

struct LineOptions {
  int width = 1;             // cells on the screen (w)
  bool upper = false;        // typed letters and the loaded text upper-cased
  bool numeric = false;      // only 0-9 . - e E may be typed
  bool auto_advance = false; // passing the last character leaves forwards
};

class LineEditor {
 public:
  explicit LineEditor(const values::Locale& locale) : locale_(locale) {}

  // Starts an edit of `text` (an empty text is taken as one blank) with
  // the cursor at position 0.
  void start(std::string_view text, const LineOptions& options, bool insert);
  EditOutcome key(uint16_t code);

  const std::string& text() const { return text_; }
  int position() const { return pos_; }
  int window() const { return window_; }
  bool insert() const { return insert_; }
  // The text differs from the text on entry (set by every editing key,
  // cleared when Esc restores it).
  bool changed() const { return changed_; }
  // The characters the window shows (at most w) and the cursor's place in it.
  std::string_view visible() const;
  int cursor_offset() const { return pos_ - window_; }
  // Half in insert mode; in overwrite mode the insert shape in a numeric
  // field and the normal one otherwise.
  platform::CursorShape cursor_shape() const;

 private:
  int length() const { return static_cast<int>(text_.size()); }
  EditOutcome command(uint16_t code);
  EditOutcome type(uint8_t ch);
  EditOutcome right();
  EditOutcome home();
  EditOutcome end();
  EditOutcome tab();
  EditOutcome back_tab();
  EditOutcome backspace();
  EditOutcome del();
  EditOutcome insert_blank();
  EditOutcome word_left();
  EditOutcome word_right();
  EditOutcome flip_case();
  EditOutcome escape();
  void remove_at(int at);
  void restore();
  void follow_cursor();

  const values::Locale& locale_;
  std::string text_;
  std::string original_;
  LineOptions options_;
  int pos_ = 0;
  int window_ = 0;
  bool insert_ = false;
  bool changed_ = false;
};

}  // namespace kestrel::screen
