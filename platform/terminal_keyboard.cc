#include "platform/terminal_keyboard.h"

#include <curses.h>

#include "platform/terminal_keys.h"

namespace kestrel::platform {

namespace {

constexpr int kTickMs = 55;
constexpr int kAltWaitMs = 25;

}  // namespace

void TerminalKeyboard::read_escape_sequence(char intro) {
  std::string seq(1, intro);
  for (int i = 0; i < 16; ++i) {
    wint_t c = 0;
    if (get_wch(&c) != OK) break;
    seq += static_cast<char>(c);
    if (c >= 0x40 && c <= 0x7E) break;  // the final byte
  }
  // "ESC [" or "ESC O" alone are Alt keys that have no PC code: dropped.
  if (auto k = decode_escape_sequence(seq)) queue_.push_back(*k);
}

void TerminalKeyboard::poll(int wait_ms) {
  if (!display_.start()) return;
  timeout(wait_ms);
  wint_t ch = 0;
  int kind = get_wch(&ch);
  if (kind == ERR) return;
  if (kind == KEY_CODE_YES) {
    if (ch == KEY_RESIZE) {
      display_.repaint();
      return;
    }
    const char* name = keyname(static_cast<int>(ch));
    if (auto k = decode_function_key(static_cast<int>(ch), name ? name : "")) queue_.push_back(*k);
    return;
  }
  if (ch == 0x03) {
    signals_.raise_break();
    return;
  }
  if (ch == 0x1B) {
    timeout(kAltWaitMs);
    wint_t next = 0;
    int next_kind = get_wch(&next);
    if (next_kind == OK && (next == '[' || next == 'O')) {
      read_escape_sequence(static_cast<char>(next));
      return;
    }
    if (next_kind == OK) {
      if (auto alt = decode_alt(next)) {
        queue_.push_back(*alt);
        return;
      }
      if (auto esc = decode_character(0x1B)) queue_.push_back(*esc);
      if (auto k = decode_character(next)) queue_.push_back(*k);
      return;
    }
    if (next_kind == KEY_CODE_YES) {
      // Esc, then a function key (Alt with a function key has no PC code)
      if (auto esc = decode_character(0x1B)) queue_.push_back(*esc);
      const char* name = keyname(static_cast<int>(next));
      if (auto k = decode_function_key(static_cast<int>(next), name ? name : "")) queue_.push_back(*k);
      return;
    }
  }
  if (auto k = decode_character(ch)) queue_.push_back(*k);
}

bool TerminalKeyboard::key_waiting() {
  if (queue_.empty()) poll(0);
  return !queue_.empty();
}

RawKey TerminalKeyboard::read() {
  while (queue_.empty() && display_.start()) poll(kTickMs * 4);
  if (queue_.empty()) return RawKey{0x01, 0x1B};  // no terminal left: Esc ends whatever waits
  KeyStroke k = queue_.front();
  queue_.pop_front();
  shift_ = k.shift;
  return k.key;
}

void TerminalKeyboard::flush() {
  queue_.clear();
  if (display_.started()) flushinp();
}

void TerminalKeyboard::idle() {
  if (queue_.empty()) poll(kTickMs);
}

}  // namespace kestrel::platform
