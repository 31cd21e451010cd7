/*
 * Turns a key script into a queue of steps and plays it back as a keyboard. Parser builds the
 * steps; ScriptKeyboard takes them from the front, with read() delivering keys and
 * take_waiting_steps() carrying out what stands between them. key_waiting() and peek() look ahead
 * and remove only breaks at the very front. They share pause_ with read(), which sets it after
 * certain shifted keys so that the next look reports no key.
 */
#include "platform/script_keyboard.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/key_names.h"
#include "platform/transliteration.h"

namespace kestrel::platform {

namespace {

using Kind = ScriptStep::Kind;

// The code page 437 characters that typing `utf8` enters, one character at a
// time as a person types: a character code page 437 lacks as its
// transliteration. False for text that is not UTF-8 or holds a character
// with no transliteration.
bool typed_characters(const std::string& utf8, std::string& out) {
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length of the sequence: 0xC3 means 2 bytes. Anything that is no 1, 2
    // or 3 byte lead counts as 4.
    const size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    const std::string one = utf8.substr(i, n);
    int replaced = 0;
    std::string code = utf8_to_cp437(one, &replaced);
    if (replaced != 0) {
      // A size other than n means the text ended inside a sequence.
      if (one.size() != n || code.size() != 1) return false;  // not UTF-8
      code = to_cp437_text(one).bytes;
      if (code.empty()) return false;
    }
    out += code;
    i += n;
  }
  return true;
}

// Holds a reference to the script, so the text must outlive the parser. `pos` and `line` move
// forward together through all the methods.
struct Parser {
  const std::string& text;
  size_t pos = 0;
  int line = 1;
  ScriptParse result;

  // Returns false so that callers can fail in one statement, and drops the steps already parsed so
  // that an error never comes with half a script.
  bool fail(const std::string& message) {
    result.steps.clear();
    result.error = "line " + std::to_string(line) + ": " + message;
    return false;
  }

  void add(Kind kind, KeyStroke stroke = {}) { result.steps.push_back({kind, stroke.key, stroke.shift, line}); }

  void skip_space_and_comments() {
    while (pos < text.size()) {
      char c = text[pos];
      if (c == '\n') {
        // Lines are counted only here: quoted text may not contain a line end and a word stops
        // before one.
        ++line;
        ++pos;
      } else if (c == '#') {
        while (pos < text.size() && text[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos;
      } else {
        break;
      }
    }
  }

  bool quoted() {
    ++pos;  // the opening quote
    std::string utf8;
    for (;;) {
      if (pos >= text.size() || text[pos] == '\n') return fail("text without its closing quote");
      char c = text[pos++];
      if (c == '"') break;
      if (c == '\\') {
        if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\\'))
          return fail("unknown escape in text (only \\\" and \\\\)");
        // The escaped character is taken here, past the test for the closing quote, so \" does not
        // end the text.
        c = text[pos++];
      }
      utf8 += c;
    }
    std::string chars;
    if (!typed_characters(utf8, chars)) return fail("text holds a character that types no key");
    for (char ch : chars) {
      auto stroke = key_for_char(static_cast<uint8_t>(ch));
      if (!stroke) return fail("text holds a control character");
      add(Kind::Key, *stroke);
    }
    return true;
  }

  // "idle:S": S whole seconds (1..86400) at 18.2065 ticks a second.
  bool idle(const std::string& seconds) {
    // Five digits are enough for 86400, and the limit keeps the conversion from overflowing.
    const bool digits = !seconds.empty() && seconds.size() <= 5 &&
                        std::all_of(seconds.begin(), seconds.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
    const unsigned long s = digits ? std::strtoul(seconds.c_str(), nullptr, 10) : 0;
    if (s < 1 || s > 86400) return fail("idle wants whole seconds from 1 to 86400: idle:" + seconds);
    add(Kind::Idle);
    // Fractions of a tick are dropped: idle:10 gives 1820650 / 10000 = 182 ticks.
    result.steps.back().ticks = static_cast<uint32_t>(s * 182065 / 10000);
    return true;
  }

  // The token is never empty, since run() calls this only at a character that starts a word;
  // token[0] relies on that.
  bool word(const std::string& token) {
    if (token == "|") {
      add(Kind::Hold);
    } else if (token == "snap") {
      add(Kind::Snap);
    } else if (token == "break") {
      add(Kind::Break);
    } else if (token.rfind("idle:", 0) == 0) {
      return idle(token.substr(5));
    } else if (std::isdigit(static_cast<unsigned char>(token[0]))) {
      // Hexadecimal with "0x", else decimal (a leading zero is no octal).
      const bool hex = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
      const std::string digits = token.substr(hex ? 2 : 0);
      const bool digits_only = std::all_of(digits.begin(), digits.end(), [hex](char c) {
        return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : std::isdigit(static_cast<unsigned char>(c)) != 0;
      });
      // Bad or overlong digits become ~0, which the range test below refuses before the value is
      // narrowed to 16 bits. Both 0x10F and 271 arrive as 271.
      unsigned long code = digits_only && digits.size() <= 8 ? std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10) : ~0ul;
      auto stroke = code <= 0xFFFF ? key_by_code(static_cast<uint16_t>(code)) : std::nullopt;
      if (!stroke) return fail("no key gives the key code " + token);
      add(Kind::Key, *stroke);
    } else if (auto stroke = key_by_name(token)) {
      add(Kind::Key, *stroke);
    } else {
      return fail("unknown key name " + token);
    }
    return true;
  }

  ScriptParse run() {
    for (;;) {
      skip_space_and_comments();
      if (pos >= text.size()) break;
      if (text[pos] == '"') {
        if (!quoted()) break;
        continue;
      }
      size_t start = pos;
      while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])) && text[pos] != '#') ++pos;
      // On failure the loop ends and `result` already carries the message.
      if (!word(text.substr(start, pos - start))) break;
    }
    return result;
  }
};

// Raw words whose meaning changes with Shift or Ctrl held.
bool shift_dependent(RawKey k) {
  switch (k.word()) {
    case 0x011B:  // Esc
    case 0x0E08:  // Backspace
    case 0x1C0D:  // Enter
    case 0xE00D:  // keypad Enter
    case 0x3920:  // Space
    case 0x4A2D:  // keypad -
    case 0x4E2B:  // keypad +
      return true;
    default:
      return false;
  }
}

}  // namespace

ScriptParse parse_key_script(const std::string& text) { return Parser{text}.run(); }

// Stops at the first step that is no break, so a break behind a snap waits until that snap is
// taken.
void ScriptKeyboard::raise_front_breaks() {
  while (!steps_.empty() && steps_.front().kind == Kind::Break) {
    steps_.pop_front();
    if (signals != nullptr) signals->raise_break();
  }
}

bool ScriptKeyboard::key_waiting() {
  raise_front_breaks();
  // The pause is spent by one call; the next call looks at the steps again.
  if (pause_) {
    pause_ = false;
    return false;
  }
  // Snaps are looked past but stay queued, because only a waiting program may trigger them.
  for (auto& step : steps_) {
    if (step.kind == Kind::Key) return true;
    if (step.kind != Kind::Snap) return false;  // a hold, or a break still to come
  }
  return false;
}

// The key key_waiting() reports, past the snaps before it.
WaitingKey ScriptKeyboard::peek() {
  // Goes through key_waiting(), so a peek also raises front breaks and uses up a pause.
  if (!key_waiting()) return {};
  for (const auto& step : steps_)
    if (step.kind == Kind::Key) return {true, step.key, step.shift};
  return {};
}

// Takes steps up to the next key, a second hold or an idle step. With hold, snap, hold, key in the
// queue, one call takes the first hold and the snap and leaves the rest. False means the queue ran
// out.
bool ScriptKeyboard::take_waiting_steps() {
  bool held = false;
  while (!steps_.empty() && steps_.front().kind != Kind::Key) {
    ScriptStep step = steps_.front();
    if (step.kind == Kind::Hold && held) break;
    steps_.pop_front();
    if (step.kind == Kind::Idle) {
      if (on_idle_time) on_idle_time(step.ticks);
      // True even when this was the last step: time has passed, so the script counts as exhausted
      // only at the next wait.
      return true;
    }
    if (step.kind == Kind::Snap && on_snap) on_snap();
    if (step.kind == Kind::Break && signals != nullptr) signals->raise_break();
    if (step.kind == Kind::Hold) held = true;
  }
  return !steps_.empty();
}

void ScriptKeyboard::exhausted() {
  if (on_exhausted) on_exhausted();
  // Reached when no callback is set or the callback returns, which keeps the [[noreturn]] promise.
  throw ScriptExhausted();
}

// Must deliver a key, so it passes as many holds and idle steps as stand before one, where idle()
// makes a single call to take_waiting_steps().
RawKey ScriptKeyboard::read() {
  pause_ = false;
  while (!steps_.empty() && steps_.front().kind != Kind::Key) take_waiting_steps();
  if (steps_.empty()) exhausted();
  ScriptStep step = steps_.front();
  steps_.pop_front();
  // Stays in force until the next read(), so shift_state() called after this one gives the shift
  // held with the key.
  shift_ = step.shift;
  // Enter with Shift sets the pause, even if more keys are typed ahead; Enter alone does not.
  pause_ = shift_dependent(step.key) && (step.shift & (kLeftShift | kRightShift | kCtrl)) != 0;
  if (on_key_read) on_key_read();
  return step.key;
}

void ScriptKeyboard::idle() {
  // The steps and the pause stay untouched until the program clears the break.
  if (signals != nullptr && signals->break_pending()) return;
  pause_ = false;
  if (!take_waiting_steps()) exhausted();
}

// Drops only keys before the first hold; other steps keep their order. Key, snap, key, hold, key
// becomes snap, hold, key.
void ScriptKeyboard::flush() {
  pause_ = false;
  std::deque<ScriptStep> kept;
  bool ahead = true;
  for (auto& step : steps_) {
    if (step.kind == Kind::Hold) ahead = false;
    if (!ahead || step.kind != Kind::Key) kept.push_back(step);
  }
  steps_.swap(kept);
}

}  // namespace kestrel::platform
