// Decoding of what an ncursesw terminal delivers into PC keys (raw key and
// shift state), kept apart from the terminal so it can be tested alone.
//
// Curses key codes: arrows, Home, End, PgUp, PgDn, Ins, Del, Backspace,
// keypad Enter, Shift-Tab (KEY_BTAB), F1..F12, F13..F24 as Shift-F1..F12,
// F25..F36 as Ctrl-F1..F12, F49..F60 as Alt-F1..F12 (the xterm numbering),
// and the extended names kLFT5, kRIT5, kHOM5, kEND5, kPRV5, kNXT5 as
// Ctrl-Left, Ctrl-Right, Ctrl-Home, Ctrl-End, Ctrl-PgUp, Ctrl-PgDn.
// Characters: CR is Enter, LF (Ctrl-J, which many terminals send for
// Ctrl-Enter) is Ctrl-Enter, Tab, DEL and BS are Backspace, ESC is Esc,
// other control characters are Ctrl-letters (and Ctrl-\ Ctrl-] Ctrl-6
// Ctrl-- Ctrl-2); printable characters are typed as themselves when code
// page 437 has them. An ESC followed at once by a letter, digit, '-' or '='
// is that key with Alt. Escape sequences that the terminal description does
// not name are decoded by decode_escape_sequence.
#pragma once

#include <optional>
#include <string>

#include "platform/key_names.h"

namespace kestrel::platform {

// A curses function-key code (get_wch's KEY_CODE_YES result) with its
// terminfo name (keyname()); nothing for keys that have no PC meaning.
std::optional<KeyStroke> decode_function_key(int code, const std::string& name);

// A character read from the terminal.
std::optional<KeyStroke> decode_character(char32_t ch);

// A character read right after an ESC: the Alt key, or nothing when ESC
// and the character are two keys.
std::optional<KeyStroke> decode_alt(char32_t ch);

// An escape sequence after its ESC: "[" or "O", parameters, a final byte
// (xterm and VT forms: "[A" Up, "[1;5C" Ctrl-Right, "[5~" PgUp, "[Z"
// Shift-Tab, "OP" F1, "[15~" F5, ...; modifiers 2 Shift, 3 Alt, 5 Ctrl).
// Nothing for a sequence without a PC key.
std::optional<KeyStroke> decode_escape_sequence(const std::string& seq);

}  // namespace kestrel::platform
