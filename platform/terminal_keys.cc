/*
 * Maps characters and escape sequences to PC keys, mostly by building a key name such as "ctrl-up"
 * and looking it up with key_by_name(). decode_escape_sequence() splits a sequence into parameters
 * and a final byte, then hands them to decode_csi() or decode_ss3() according to the introducer.
 * Both turn modifiers into shift bits and let modified() choose the key. Plain characters go
 * through decode_character(), which the sequence decoders also use for keys that type a character.
 */
#include "platform/terminal_keys.h"

#include <cctype>
#include <iterator>
#include <vector>

#include "platform/cp437.h"
#include "platform/transliteration.h"

namespace kestrel::platform {

namespace {

std::optional<KeyStroke> named(const char* name) { return key_by_name(name); }

// The xterm modifier parameter (1 + 1 Shift, 2 Alt, 4 Ctrl, 8 Meta) as
// shift bits; Meta counts as Alt.
uint8_t shift_bits(int modifier) {
  // Modifier 6 gives 5, that is 1 + 4: Shift and Ctrl. The mask drops higher bits, so 65 counts as
  // no modifier.
  const int m = modifier > 0 ? (modifier - 1) & 0x0F : 0;
  uint8_t bits = 0;
  if (m & 1) bits |= kLeftShift;
  if (m & (2 | 8)) bits |= kAlt;
  if (m & 4) bits |= kCtrl;
  return bits;
}

// `base` ("up", "f1", "enter") with the modifiers held: the PC key of the
// strongest modifier that has one, else the key itself.
std::optional<KeyStroke> modified(const std::string& base, uint8_t bits) {
  // The order is the priority. For "up" with Ctrl and Shift held, "ctrl-up" is tried first and
  // "shift-up" only if that name has no key.
  static const std::pair<uint8_t, const char*> kOrder[] = {{kAlt, "alt-"}, {kCtrl, "ctrl-"}, {kLeftShift, "shift-"}};
  for (auto [bit, prefix] : kOrder) {
    if ((bits & bit) == 0) continue;
    if (auto k = key_by_name(prefix + base)) {
      // The prefix names one modifier, but the stroke reports all that are held.
      k->shift = bits;
      return k;
    }
  }
  auto k = key_by_name(base);
  if (k) k->shift = static_cast<uint8_t>(k->shift | bits);
  return k;
}

std::optional<KeyStroke> with_bits(std::optional<KeyStroke> k, uint8_t bits) {
  if (k) k->shift = static_cast<uint8_t>(k->shift | bits);
  return k;
}

// The parameters of a sequence: numbers separated by ';' (an empty one is
// 0; a ':' sub-parameter is ignored). False for private parameters.
bool parse_parameters(const std::string& text, std::vector<int>& out) {
  // One entry is there from the start, so callers may read p[0] even for a sequence without
  // parameters. "1;5" gives {1, 5}, ";5" gives {0, 5} and "97:65;5" gives {97, 5}.
  out.assign(1, 0);
  bool sub = false;
  for (char c : text) {
    if (c == ';') {
      out.push_back(0);
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9') {
      // Digits are ignored once the value reaches 1000000, so it never exceeds 9999999 and cannot
      // overflow int.
      if (!sub && out.back() < 1000000) out.back() = out.back() * 10 + (c - '0');
    } else {
      return false;
    }
  }
  return true;
}

// A parameter that is missing, empty or 0 gives the fallback.
int parameter(const std::vector<int>& p, size_t i, int fallback) {
  return i < p.size() && p[i] != 0 ? p[i] : fallback;
}

// The keys of "ESC [ n ~" (VT220 and xterm numbering).
const char* tilde_key(int number) {
  // Indexed by the sequence's number, with null for numbers that have no key: 15 is f5, 16 is
  // nothing and 17 is f6.
  static const char* const kTilde[] = {nullptr, "home", "ins",  "del",  "end",  "pgup", "pgdn", "home", "end",
                                       nullptr, nullptr, "f1",  "f2",   "f3",   "f4",   "f5",   nullptr, "f6",
                                       "f7",   "f8",   "f9",    "f10",  nullptr, "f11", "f12"};
  if (number < 1 || number >= static_cast<int>(std::size(kTilde))) return nullptr;
  return kTilde[number];
}

const char* letter_key(char final) {
  switch (final) {
    case 'A': return "up";
    case 'B': return "down";
    case 'C': return "right";
    case 'D': return "left";
    case 'H': return "home";
    case 'F': return "end";
    case 'P': return "f1";
    case 'Q': return "f2";
    case 'R': return "f3";
    case 'S': return "f4";
    default: return nullptr;
  }
}

// These lower-case finals carry no modifier parameter; the introducer tells it. decode_csi() takes
// them as Shift, decode_ss3() as Ctrl.
const char* rxvt_arrow(char final) {
  switch (final) {
    case 'a': return "up";
    case 'b': return "down";
    case 'c': return "right";
    case 'd': return "left";
    default: return nullptr;
  }
}

// The application keypad's SS3 finals.
std::optional<KeyStroke> keypad_key(char final, uint8_t bits) {
  switch (final) {
    case 'j': return modified("kp*", bits);
    case 'm': return modified("kp-", bits);
    case 'k': return modified("kp+", bits);
    case 'M': return modified("kpenter", bits);
    case 'o': return with_bits(decode_character('/'), bits);
    case 'n': return with_bits(decode_character('.'), bits);
    case 'X': return with_bits(decode_character('='), bits);
    default: break;
  }
  // The finals p to y stand for the digits 0 to 9: 's' is three after 'p' and gives '3'.
  if (final >= 'p' && final <= 'y') return with_bits(decode_character(static_cast<char32_t>('0' + final - 'p')), bits);
  return std::nullopt;
}

// Case is folded first, and pairs such as '2' and '@' share one key. A character with no Ctrl name
// here, such as '5', gives its ordinary key with the shift bits added.
std::optional<KeyStroke> ctrl_character(char32_t code, uint8_t bits) {
  char c = static_cast<char>(std::tolower(static_cast<int>(code)));
  std::string name;
  if (c >= 'a' && c <= 'z') name = std::string("ctrl-") + c;
  if (c == '2' || c == '@') name = "ctrl-2";
  if (c == '6' || c == '^') name = "ctrl-6";
  if (c == '-' || c == '_') name = "ctrl--";
  if (c == '[' || c == '\\' || c == ']') name = std::string("ctrl-") + c;
  if (name.empty()) return with_bits(decode_character(code), bits);
  auto k = key_by_name(name);
  if (k) k->shift = bits;
  return k;
}

constexpr int kTmuxKeypadBase = 0x10E000 + 428;

// A key given by its Unicode code point and modifiers ("CSI u", and xterm's
// "CSI 27 ; modifier ; code ~"), with the keypad codes of the "CSI u" protocol.
std::optional<KeyStroke> code_point_key(int code, int modifier) {
  const uint8_t bits = shift_bits(modifier);
  // These codes go by name rather than as characters, so that modifiers can choose the key: 13
  // with modifier 5 looks for "ctrl-enter" before "enter".
  switch (code) {
    case 13: return modified("enter", bits);
    case 27: return modified("esc", bits);
    case 8:
    case 127: return modified("backspace", bits);
    case 9: return modified("tab", bits);
    case 32: return modified("space", bits);
    case 57411: return modified("kp*", bits);
    case 57412: return modified("kp-", bits);
    case 57413: return modified("kp+", bits);
    case 57414: return modified("kpenter", bits);
    default: break;
  }
  // tmux 3.3 reports modified keypad keys by its own key numbers.
  static constexpr const char* kTmuxKeypad[] = {"/", "kp*", "kp-", "7", "8", "9", "kp+", "4",
                                                "5", "6",   "1",   "2", "3", "kpenter", "0", "."};
  if (code >= kTmuxKeypadBase && code < kTmuxKeypadBase + 16) {
    const char* key = kTmuxKeypad[code - kTmuxKeypadBase];
    // A one-character entry is a character to type; a longer one is a key name that can take a
    // modifier prefix.
    if (key[1] == '\0') return with_bits(decode_character(static_cast<char32_t>(key[0])), bits);
    return modified(key, bits);
  }
  static constexpr char kKeypad[] = "0123456789./";  // 57399 .. 57410
  if (code >= 57399 && code <= 57410) return with_bits(decode_character(static_cast<char32_t>(kKeypad[code - 57399])), bits);
  if (code == 57415) return with_bits(decode_character('='), bits);
  // The keypad codes 57399 to 57415 lie inside the range rejected here (57344 to 63743), so they
  // must be handled above.
  if (code < 0x20 || code >= 0x110000 || (code >= 0xE000 && code <= 0xF8FF)) return std::nullopt;
  const auto ch = static_cast<char32_t>(code);
  // Alt goes before Ctrl, as in modified(). A character without an Alt key falls through and keeps
  // the Alt bit in its shift state.
  if (bits & kAlt) {
    if (auto alt = decode_alt(ch)) return with_bits(alt, bits);
  }
  if (bits & kCtrl) return ctrl_character(ch, bits);
  char32_t typed = ch;
  // A shifted letter may be reported by its unshifted code: 97 with modifier 2 becomes 'A'. This
  // covers ASCII letters only; other characters are taken as sent.
  if ((bits & kLeftShift) && ch < 0x80 && std::islower(static_cast<int>(ch))) typed = std::toupper(static_cast<int>(ch));
  return with_bits(decode_character(typed), bits);
}

std::optional<KeyStroke> decode_csi(const std::vector<int>& p, char final) {
  // For "ESC [ 1 ; 5 A" the parameters are {1, 5}, so modifier 5 means Ctrl and the key is looked
  // up as "ctrl-up". Without a second parameter the modifier is 1, none held.
  const int modifier = parameter(p, 1, 1);
  if (const char* base = letter_key(final)) return modified(base, shift_bits(modifier));
  if (const char* base = rxvt_arrow(final)) return modified(base, kLeftShift);
  switch (final) {
    case 'Z': return named("shift-tab");
    case 'u': return code_point_key(p[0], modifier);
    case '~':
      // Here the key's code is the third parameter: "27;5;13~" is code 13, Enter, with modifier 5,
      // Ctrl.
      if (p[0] == 27) return code_point_key(parameter(p, 2, 0), modifier);
      if (const char* base = tilde_key(p[0])) return modified(base, shift_bits(modifier));
      return std::nullopt;
    case '^':
    case '$':
    case '@': {
      // In these forms the final byte is the modifier and the number is the key: "5^" is pgup with
      // Ctrl, "5$" pgup with Shift and "5@" pgup with both.
      const char* base = tilde_key(p[0]);
      if (base == nullptr) return std::nullopt;
      uint8_t bits = final == '^' ? kCtrl : final == '$' ? kLeftShift : kCtrl | kLeftShift;
      return modified(base, bits);
    }
    default: return std::nullopt;
  }
}

std::optional<KeyStroke> decode_ss3(const std::vector<int>& p, char final) {
  // The modifier is the last parameter, so "O5P" and "O1;5P" both give Ctrl with f1. A bare "OP"
  // parses to {0}, which falls back to 1.
  const uint8_t bits = shift_bits(parameter(p, p.size() - 1, 1));
  if (const char* base = letter_key(final)) return modified(base, bits);
  if (const char* base = rxvt_arrow(final)) return modified(base, kCtrl);
  return keypad_key(final, bits);
}

}  // namespace

std::optional<KeyStroke> decode_character(char32_t ch) {
  // These cases must precede the Ctrl-letter range below, which also covers 0x08, 0x09, 0x0A and
  // 0x0D: Tab would otherwise come out as "ctrl-i".
  switch (ch) {
    case 0x0D: return named("enter");
    case 0x0A: return named("ctrl-enter");
    case 0x09: return named("tab");
    case 0x08:
    case 0x7F: return named("backspace");
    case 0x1B: return named("esc");
    case 0x00: return named("ctrl-2");
    case 0x1C: return named("ctrl-\\");
    case 0x1D: return named("ctrl-esc");
    case 0x1E: return named("ctrl-6");
    case 0x1F: return named("ctrl--");
    default: break;
  }
  // 0x01 gives "ctrl-a" and 0x1A gives "ctrl-z".
  if (ch >= 0x01 && ch <= 0x1A) return key_by_name(std::string("ctrl-") + static_cast<char>('a' + ch - 1));
  std::string utf8;
  append_utf8(utf8, ch);
  int replaced = 0;
  std::string cp = utf8_to_cp437(utf8, &replaced);
  // Requires one code page 437 byte with nothing replaced, so a character outside the code page
  // gives no key here; decode_typed_character() then tries its transliteration.
  if (replaced != 0 || cp.size() != 1) return std::nullopt;
  return key_for_char(static_cast<uint8_t>(cp[0]));
}

std::vector<KeyStroke> decode_typed_character(char32_t ch) {
  if (auto k = decode_character(ch)) return {*k};
  std::vector<KeyStroke> keys;
  if (ch < 0xA0) return keys;  // a control character without a key
  std::string utf8;
  append_utf8(utf8, ch);
  for (char c : to_cp437_text(utf8).bytes)
    if (auto k = key_for_char(static_cast<uint8_t>(c))) keys.push_back(*k);
  return keys;
}

std::optional<KeyStroke> decode_alt(char32_t ch) {
  // Keeps the argument of tolower() and isalnum() within ASCII.
  if (ch >= 0x80) return std::nullopt;
  char c = static_cast<char>(std::tolower(static_cast<int>(ch)));
  // The character was lowered above, so ESC with 'A' and ESC with 'a' both give "alt-a".
  if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '=') return key_by_name(std::string("alt-") + c);
  return std::nullopt;
}

std::optional<KeyStroke> decode_escape_sequence(const std::string& seq) {
  if (seq.size() < 2 || (seq[0] != '[' && seq[0] != 'O')) return std::nullopt;
  // Must come before parameter parsing, which would refuse the second '[' and lose the key.
  if (seq.size() == 3 && seq[0] == '[' && seq[1] == '[' && seq[2] >= 'A' && seq[2] <= 'E') {
    static const char* const kLinuxF[] = {"f1", "f2", "f3", "f4", "f5"};
    return named(kLinuxF[seq[2] - 'A']);
  }
  std::vector<int> p;
  // The text between introducer and final byte holds the parameters: "[1;5A" passes "1;5", and
  // "[A" passes an empty string, which parses to {0}.
  if (!parse_parameters(seq.substr(1, seq.size() - 2), p)) return std::nullopt;
  return seq[0] == '[' ? decode_csi(p, seq.back()) : decode_ss3(p, seq.back());
}

}  // namespace kestrel::platform
