// The bytes a terminal sends, split into keys: a pure function of the
// bytes not yet decoded and the time since the last of them arrived.
//
// A sequence that may still be going on (an ESC alone, "ESC [ 1 ;", the
// first bytes of a UTF-8 character) is left undecoded until more bytes
// come or the escape delay has passed; then an ESC alone is Esc and ESC
// with one character the Alt key (terminal_keys.h), and the rest of a
// broken sequence is read as keys of its own. Sequences without a PC key,
// bytes that are not UTF-8 and characters without a key are dropped.
// A UTF-8 character code page 437 holds (an accented letter) arrives as
// its code page 437 character, one it lacks as the letters of its
// transliteration ("ř" as "r"); a printable character with neither (an
// emoji) is counted as one to beep for.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/key_names.h"

namespace kestrel::platform {

// How long an unfinished sequence waits for its next byte.
constexpr int kEscapeDelayMs = 25;

struct DecodedInput {
  std::vector<KeyStroke> keys;
  size_t used = 0;  // bytes decoded; the rest waits for more
  int beeps = 0;    // printable characters that type no key
};

// `idle_ms`: milliseconds since the last byte of `bytes` arrived.
DecodedInput decode_input(std::string_view bytes, int idle_ms);

}  // namespace kestrel::platform
