/*
 * Pauses the program in a modal window until a key decides whether it ends or goes on. Both `stop`
 * and `poll_break` end in `stop_screen`, which returns only when the caller is to continue.
 */
#include "runtime/values/stop_screen.h"

#include "runtime/values/beep.h"
#include "runtime/values/errors.h"
#include "runtime/values/keyboard_wait.h"
#include "runtime/values/machine.h"
#include "runtime/values/program_end.h"
#include "runtime/values/window_frame.h"

namespace kestrel::values {
namespace {

// The text area leaves the frame and one blank free on either side: 16 + 2 = 18, 50 - 4 = 46.
constexpr int kRow = 10, kCol = 16, kHeight = 7, kWidth = 50;
constexpr int kTextCol = 18, kTextWidth = 46;
constexpr int kMessageRow = 13, kPromptRow = 15;
constexpr uint8_t kAttr = 0x1F;  // bright white on blue
constexpr size_t kMaxQuoted = 251;

// Raw characters of the keys the screen answers to.
constexpr uint8_t kEscChar = 0x1B, kCtrlQChar = 0x11, kEnterChar = 0x0D, kCtrlEnterChar = 0x0A;

std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  // An all-blank string must leave here, since substr would throw on a start of npos.
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

void stop_screen(Machine& m, const std::string& message) {
  if (m.switches.yes_or_blank('C')) return;
  platform::Console& c = m.platform.console;
  const platform::CursorShape shape = c.cursor_shape();
  FramedWindow window(m, kRow, kCol, kHeight, kWidth, "Program Stop  " + m.version, kAttr);
  // Cutting comes before trimming, so leading blanks use up part of the 46 characters.
  write_centred(c, kMessageRow, kTextCol, kTextWidth, trimmed(message.substr(0, kTextWidth)), kAttr);
  write_centred(c, kPromptRow, kTextCol, kTextWidth, "Press Esc to quit program, Enter to continue", kAttr);
  c.set_cursor_shape(platform::CursorShape::Hidden);
  c.present();
  for (;;) {
    const uint8_t ch = wait_for_key(m, BreakPolicy::EndProgram).ch;
    if (ch == kEscChar || ch == kCtrlQChar || ch == kEnterChar || ch == kCtrlEnterChar) {
      // Cursor and screen are restored before either outcome, so end_program also starts from the
      // caller's display.
      c.set_cursor_shape(shape);
      window.close();
      if (ch == kEscChar || ch == kCtrlQChar) end_program(m, 0, m.error_code);
      return;
    }
    beep(m);
  }
}

bool poll_break(Machine& m) {
  m.platform.signals.poll_ending();
  if (!m.platform.signals.break_pending()) return false;
  m.platform.signals.clear_break();
  // Otherwise an Enter typed ahead could answer the prompt unseen.
  m.platform.keyboard.flush();
  if (m.break_hook) {
    m.break_hook();
    return true;
  }
  stop_screen(m, "Ctrl-Break");
  return true;
}

void stop(Machine& m, const std::string* text) {
  if (text == nullptr) return stop_screen(m, "NO REASON GIVEN");
  // With the 46-character cut, 44 characters of text fit with both apostrophes.
  stop_screen(m, text->size() > kMaxQuoted ? *text : "'" + *text + "'");
}

}  // namespace kestrel::values
