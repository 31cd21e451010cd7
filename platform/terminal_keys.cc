#include "platform/terminal_keys.h"

#include <curses.h>

#include <cctype>
#include <exception>
#include <iterator>

#include "platform/cp437.h"

namespace kestrel::platform {

namespace {

std::optional<KeyStroke> named(const char* name) { return key_by_name(name); }

std::optional<KeyStroke> function_number(int n) {
  static const char* kPrefix[] = {"", "shift-", "ctrl-", "ctrl-shift-", "alt-"};
  if (n < 1 || n > 60) return std::nullopt;
  int group = (n - 1) / 12;
  return key_by_name(std::string(kPrefix[group]) + "f" + std::to_string((n - 1) % 12 + 1));
}

}  // namespace

std::optional<KeyStroke> decode_function_key(int code, const std::string& name) {
  switch (code) {
    case KEY_UP: return named("up");
    case KEY_DOWN: return named("down");
    case KEY_LEFT: return named("left");
    case KEY_RIGHT: return named("right");
    case KEY_HOME: return named("home");
    case KEY_END: return named("end");
    case KEY_PPAGE: return named("pgup");
    case KEY_NPAGE: return named("pgdn");
    case KEY_IC: return named("ins");
    case KEY_DC: return named("del");
    case KEY_BACKSPACE: return named("backspace");
    case KEY_ENTER: return named("kpenter");
    case KEY_BTAB: return named("shift-tab");
    default: break;
  }
  if (code >= KEY_F(1) && code <= KEY_F(60)) return function_number(code - KEY_F(0));
  static const char* const kCtrlNames[][2] = {
      {"kLFT5", "ctrl-left"}, {"kRIT5", "ctrl-right"}, {"kHOM5", "ctrl-home"},
      {"kEND5", "ctrl-end"},  {"kPRV5", "ctrl-pgup"},  {"kNXT5", "ctrl-pgdn"},
  };
  for (auto& n : kCtrlNames)
    if (name == n[0]) return named(n[1]);
  return std::nullopt;
}

std::optional<KeyStroke> decode_character(char32_t ch) {
  switch (ch) {
    case 0x0D: return named("enter");
    case 0x0A: return named("ctrl-enter");
    case 0x09: return named("tab");
    case 0x08:
    case 0x7F: return named("backspace");
    case 0x1B: return named("esc");
    case 0x00: return named("ctrl-2");
    case 0x1C: return named("ctrl-\\");
    case 0x1D: return named("ctrl-]");
    case 0x1E: return named("ctrl-6");
    case 0x1F: return named("ctrl--");
    default: break;
  }
  if (ch >= 0x01 && ch <= 0x1A) return key_by_name(std::string("ctrl-") + static_cast<char>('a' + ch - 1));
  std::string utf8;
  append_utf8(utf8, ch);
  int replaced = 0;
  std::string cp = utf8_to_cp437(utf8, &replaced);
  if (replaced != 0 || cp.size() != 1) return std::nullopt;
  return key_for_char(static_cast<uint8_t>(cp[0]));
}

std::optional<KeyStroke> decode_alt(char32_t ch) {
  if (ch >= 0x80) return std::nullopt;
  char c = static_cast<char>(std::tolower(static_cast<int>(ch)));
  if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '=') return key_by_name(std::string("alt-") + c);
  return std::nullopt;
}

std::optional<KeyStroke> decode_escape_sequence(const std::string& seq) {
  if (seq.size() < 2 || (seq[0] != '[' && seq[0] != 'O')) return std::nullopt;
  char final = seq.back();
  std::string params = seq.substr(1, seq.size() - 2);
  int number = 0, modifier = 1;
  size_t semi = params.find(';');
  try {
    if (!params.empty() && semi != 0) number = std::stoi(params.substr(0, semi));
    if (semi != std::string::npos) modifier = std::stoi(params.substr(semi + 1));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::string base;
  switch (final) {
    case 'A': base = "up"; break;
    case 'B': base = "down"; break;
    case 'C': base = "right"; break;
    case 'D': base = "left"; break;
    case 'H': base = "home"; break;
    case 'F': base = "end"; break;
    case 'Z': return named("shift-tab");
    case 'P': base = "f1"; break;
    case 'Q': base = "f2"; break;
    case 'R': base = "f3"; break;
    case 'S': base = "f4"; break;
    case '~': {
      static const char* const kTilde[] = {nullptr, "home", "ins",  "del",  "end",  "pgup", "pgdn", "home", "end",
                                           nullptr, nullptr, "f1",  "f2",   "f3",   "f4",   "f5",   nullptr, "f6",
                                           "f7",   "f8",   "f9",    "f10",  nullptr, "f11", "f12"};
      if (number < 1 || number >= static_cast<int>(std::size(kTilde)) || kTilde[number] == nullptr) return std::nullopt;
      base = kTilde[number];
      break;
    }
    default:
      return std::nullopt;
  }
  static const char* const kModifier[] = {"", "", "shift-", "alt-", "", "ctrl-"};
  if (modifier < 1 || modifier > 5 || modifier == 4) return std::nullopt;
  return key_by_name(kModifier[modifier] + base);
}

}  // namespace kestrel::platform
