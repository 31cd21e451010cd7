#include "platform/terminal_input.h"

#include <string>

#include "platform/terminal_keys.h"

namespace kestrel::platform {

namespace {

constexpr size_t kLongestSequence = 32;
constexpr size_t kIncomplete = 0;

// Length of the UTF-8 character that starts with `lead` (0: not a lead byte).
size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// Decodes the UTF-8 character at the start of `s` into *cp; its length,
// kIncomplete when its bytes have not all come, or -1 (as size_t) when it
// is not UTF-8 (one byte to drop).
constexpr size_t kInvalid = static_cast<size_t>(-1);
size_t utf8_character(std::string_view s, char32_t* cp) {
  const auto lead = static_cast<unsigned char>(s[0]);
  const size_t n = utf8_length(lead);
  if (n == 0) return kInvalid;
  char32_t value = n == 1 ? lead : lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if (i >= s.size()) return kIncomplete;
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return kInvalid;
    value = value << 6 | (b & 0x3F);
  }
  *cp = value;
  return n;
}

// The length of the escape sequence whose introducer ('[' or 'O') is s[1]:
// up to and including its final byte; kIncomplete while it goes on; kInvalid
// when a byte that cannot be part of it comes first (then ESC is a key).
size_t sequence_length(std::string_view s) {
  size_t i = 2;
  if (s[1] == '[' && i < s.size() && s[i] == '[') {  // the Linux console's F1-F5
    if (i + 1 >= s.size()) return kIncomplete;
    return s[i + 1] >= 'A' && s[i + 1] <= 'E' ? i + 2 : kInvalid;
  }
  for (; i < s.size() && i < kLongestSequence; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c >= 0x40 && c <= 0x7E) || (c == '$' && s[1] == '[')) return i + 1;  // '$': rxvt's Shift
    if (c < 0x20 || c > 0x3F) return kInvalid;
  }
  return i >= kLongestSequence ? kInvalid : kIncomplete;
}

struct Step {
  size_t used = 0;  // kIncomplete: wait for more
  std::optional<KeyStroke> key;
  std::vector<KeyStroke> typed;  // the keys of a character, when not `key`
  bool beep = false;             // a character that types no key
};

Step character(size_t used, char32_t cp) {
  Step step{used, std::nullopt, decode_typed_character(cp)};
  step.beep = step.typed.empty() && cp >= 0xA0;
  return step;
}

Step escape(std::string_view s, bool timed_out) {
  if (s.size() == 1) return timed_out ? Step{1, decode_character(0x1B)} : Step{};
  const char next = s[1];
  if (next == '[' || next == 'O') {
    const size_t n = sequence_length(s);
    if (n == kIncomplete && !timed_out) return Step{};
    if (n != kIncomplete && n != kInvalid) return Step{n, decode_escape_sequence(std::string(s.substr(1, n - 1)))};
    if (next == 'O' && s.size() == 2) return Step{2, decode_alt('O')};
    return Step{1, decode_character(0x1B)};
  }
  if (auto alt = decode_alt(static_cast<unsigned char>(next))) return Step{2, alt};
  return Step{1, decode_character(0x1B)};
}

Step one_key(std::string_view s, bool timed_out) {
  if (s[0] == '\x1b') return escape(s, timed_out);
  char32_t cp = 0;
  const size_t n = utf8_character(s, &cp);
  if (n == kInvalid) return Step{1, std::nullopt};
  if (n == kIncomplete) return timed_out ? Step{s.size(), std::nullopt} : Step{};
  return character(n, cp);
}

}  // namespace

DecodedInput decode_input(std::string_view bytes, int idle_ms) {
  DecodedInput out;
  const bool timed_out = idle_ms >= kEscapeDelayMs;
  while (out.used < bytes.size()) {
    Step step = one_key(bytes.substr(out.used), timed_out);
    if (step.used == kIncomplete) break;
    out.used += step.used;
    if (step.key) out.keys.push_back(*step.key);
    out.keys.insert(out.keys.end(), step.typed.begin(), step.typed.end());
    if (step.beep) ++out.beeps;
  }
  return out;
}

}  // namespace kestrel::platform
