/*
 * Draws the console grid on a terminal that is taken over only at its first use. The constructors
 * just look up the terminal type and set ready_ or error_; start() does the takeover, and refuses
 * it once end() has run. show() keeps a copy of the grid and cursor, so that check_events() can
 * repaint after a resize or suspension without the caller. Where the screen's contents become
 * unknown, output_ is reset so that the next frame starts afresh.
 */
#include "platform/terminal_display.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace kestrel::platform {

namespace {

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace

std::string enlarge_message(int rows, int cols) {
  std::string text = "Please enlarge the terminal to 80 x 25 (it is " + std::to_string(cols) + " x " +
                     std::to_string(rows) + ")";
  // A width of 0 means unknown and leaves the text whole; at 40 columns and 10 rows its 54
  // characters are cut to 40.
  if (cols > 0 && static_cast<int>(text.size()) > cols) text.resize(static_cast<size_t>(cols));
  return text;
}

TerminalDisplay::TerminalDisplay() : device_(STDIN_FILENO, STDOUT_FILENO) {
  // Only the character type: number formatting must stay "C".
  if (std::setlocale(LC_CTYPE, "") == nullptr) std::setlocale(LC_CTYPE, "C.UTF-8");
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    error_ = "cannot use this terminal (TERM is unset)";
    return;
  }
  // look_up() asks nl_langinfo() for the character set, which follows the current locale, so
  // setlocale() has to come first.
  look_up(term);
}

TerminalDisplay::TerminalDisplay(int in_fd, int out_fd, const std::string& term) : device_(in_fd, out_fd) {
  look_up(term);
}

void TerminalDisplay::look_up(const std::string& term) {
  caps_ = load_terminal_caps(term, locale_is_utf8());
  if (!caps_) {
    error_ = "cannot use this terminal (TERM \"" + term + "\" is unknown or cannot place the cursor)";
    return;
  }
  output_.emplace(*caps_);
  // Set only once caps_ and output_ both hold a value; start() relies on it to dereference them
  // unchecked.
  ready_ = true;
}

bool TerminalDisplay::start() {
  if (device_.taken()) return true;
  if (!ready_ || ended_) return false;
  if (!device_.take(caps_->enter, caps_->leave)) {
    ready_ = false;
    error_ = "cannot use this terminal";
    return false;
  }
  output_->reset();
  int rows = 0, cols = 0;
  device_.size(rows, cols);
  too_small_ = rows > 0 && cols > 0 && (rows < kRows || cols < kCols);
  cleared_ = false;
  return true;
}

void TerminalDisplay::end() {
  ended_ = true;
  device_.give_back();
}

void TerminalDisplay::check_events() {
  // Both flags are fetched before any test; a short-circuit would leave one pending and cause a
  // second redraw.
  const bool resized = TerminalDevice::resized();
  const bool continued = TerminalDevice::continued();
  if (!device_.taken() || (!resized && !continued)) return;
  int rows = 0, cols = 0;
  device_.size(rows, cols);
  too_small_ = rows > 0 && cols > 0 && (rows < kRows || cols < kCols);
  output_->reset();
  cleared_ = false;
  draw();
}

void TerminalDisplay::draw() {
  if (!have_grid_) return;
  const TerminalCaps& caps = output_->caps();
  if (blanked_ || too_small_) {
    // One clear is enough: further calls write nothing until cleared_ is dropped.
    if (cleared_) return;
    std::string out = caps.reset + caps.clear + caps.cursor_shape[static_cast<int>(CursorShape::Hidden)];
    if (!blanked_) {
      int rows = 0, cols = 0;
      device_.size(rows, cols);
      out += enlarge_message(rows, cols);
    }
    device_.write(out);
    output_->reset();
    cleared_ = true;
    return;
  }
  device_.write(output_->frame(grid_, cursor_row_, cursor_col_, shape_));
}

void TerminalDisplay::show(const CellGrid& grid, int cursor_row, int cursor_col, CursorShape shape) {
  if (!start()) return;
  check_events();
  grid_ = grid;
  cursor_row_ = cursor_row;
  cursor_col_ = cursor_col;
  shape_ = shape;
  have_grid_ = true;
  draw();
}

void TerminalDisplay::blank(bool on) {
  if (blanked_ == on) return;
  blanked_ = on;
  // Nothing is written here; the change reaches the terminal at the next draw().
  cleared_ = false;
  if (!on) output_->reset();
}

void TerminalDisplay::beep() {
  if (start()) device_.write("\a");
}

}  // namespace kestrel::platform
