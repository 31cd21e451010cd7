// Decoding of one key as a terminal sends it into the PC key (raw key and
// shift state) that the keyboard delivers; terminal_input.h splits the
// byte stream into such keys.
//
// Characters: CR is Enter, Tab, DEL and BS are Backspace, ESC is Esc,
// other control characters are Ctrl-letters (and Ctrl-\ Ctrl-6 Ctrl-- and
// Ctrl-2 for NUL); printable characters are typed as themselves when code
// page 437 has them; a printable character it lacks is typed as its
// transliteration (transliteration.h: "ř" as "r", "Œ" as "O" "E"), and one
// with none (an emoji) is no key. Two control characters stand for keys that a terminal
// without an extended keyboard protocol cannot send: LF (Ctrl-J) is
// Ctrl-Enter and GS (Ctrl-]) is Ctrl-Esc. An ESC followed at once by a
// letter, digit, '-' or '=' is that key with Alt.
//
// Escape sequences, after their ESC: "[" (CSI) or "O" (SS3), parameters,
// a final byte. The xterm and VT220 forms of the cursor, editing and
// function keys with the xterm modifier parameter ("[1;5C" Ctrl-Right,
// "[5;2~" Shift-PgUp, "[1;3Q" Alt-F2; 2 Shift, 3 Alt, 5 Ctrl, sums for
// several), the Linux console's F1-F5 ("[[A".."[[E"), rxvt's modified
// editing keys ("[5^" Ctrl-PgUp, "[2$" Shift-Ins, "Oa" Ctrl-Up), the
// application keypad ("Oj" *, "Om" -, "Ok" +, "OM" Enter, "O2m" Shift -),
// xterm's modifyOtherKeys ("[27;5;13~" Ctrl-Enter) and the "CSI u" form
// ("[13;5u" Ctrl-Enter, "[27;2u" Shift-Esc, "[57412;2u" Shift-keypad -, and
// tmux 3.3's own numbers for the keypad, "[1106350;2u" Shift-keypad -).
// A modified key that a PC keyboard has no code for (Shift-Up) is the key
// with its shift state. Several modifiers: the PC's order, Alt before Ctrl
// before Shift, picks the key; the shift state holds them all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/key_names.h"

namespace kestrel::platform {

// A character read from the terminal; nothing for a character code page
// 437 lacks. Ctrl-C (the break key) is a key here too.
std::optional<KeyStroke> decode_character(char32_t ch);

// The keys a character read from the terminal types: decode_character's
// key, or the letters of the transliteration of a printable character code
// page 437 lacks; none for a character with neither.
std::vector<KeyStroke> decode_typed_character(char32_t ch);

// A character read right after an ESC: the Alt key, or nothing when ESC
// and the character are two keys.
std::optional<KeyStroke> decode_alt(char32_t ch);

// An escape sequence after its ESC; nothing for a sequence without a PC key.
std::optional<KeyStroke> decode_escape_sequence(const std::string& seq);

}  // namespace kestrel::platform
