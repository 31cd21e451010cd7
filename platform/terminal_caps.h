// What a terminal can do, as the byte strings the display sends: looked up
// once in the terminal's description (terminfo) so that drawing is plain
// string work that tests can check byte for byte.
//
// Colours: `colours` is 0 (monochrome), 8 (intensity shown as bold) or 16
// (intensity as the bright colours); `foreground` and `background` hold the
// sequence for each PC colour index (the PC order: black, blue, green,
// cyan, red, magenta, brown, white). `ansi_sgr` says the terminal takes the
// usual "ESC [ ... m" forms, so one style change is one sequence.
// Characters: in a UTF-8 locale every code page 437 character is sent as
// its Unicode glyph; otherwise box and block characters go through the
// alternate character set when the terminal has one, anything else as the
// nearest ASCII character.
// Cursor: one sequence per shape (normal, insert, half, hidden), from the
// terminal's cursor-style capability (Ss), the DECSCUSR sequences that
// xterm-compatible terminals accept, the Linux console's own, or only
// visibility. `enter` and `leave` take the terminal over and give it back
// (alternate screen, application keypad, the extended keyboard protocols).
#pragma once

#include <array>
#include <optional>
#include <string>

namespace kestrel::platform {

struct TerminalCaps {
  std::string name;
  bool utf8 = true;
  int colours = 0;
  bool ansi_sgr = false;
  std::array<std::string, 16> foreground;
  std::array<std::string, 8> background;
  std::string reset, bold, blink, reverse, underline;
  // The alternate character set: on, off, and the terminal's character for
  // each line-drawing character (indexed by the VT100 character, 0 = none).
  std::string acs_on, acs_off;
  std::array<char, 128> acs{};
  // Cursor address: "ESC [ row ; col H" when `cup_ansi`, else `cup` through
  // the terminal's parameter language.
  bool cup_ansi = true;
  std::string cup;
  std::string clear;
  std::array<std::string, 4> cursor_shape;  // indexed by CursorShape
  std::string enter, leave;
  bool monochrome() const { return colours == 0; }
};

// The description of terminal `term` (TERM's value); nothing when the
// terminal is unknown or cannot address the cursor. `utf8` is whether the
// locale's character set is UTF-8.
std::optional<TerminalCaps> load_terminal_caps(const std::string& term, bool utf8);

// The cursor address sequence `cup` for row and column counted from 0.
std::string cup_sequence(const std::string& cup, int row, int col);

// The keyboard protocols turned on at start and off at the end: xterm's
// modifyOtherKeys level 2 and the "CSI u" protocol (its first level, which
// reports modified keys unambiguously).
inline constexpr const char* kExtendedKeysOn = "\x1b[>4;2m\x1b[>1u";
inline constexpr const char* kExtendedKeysOff = "\x1b[<u\x1b[>4;0m";

}  // namespace kestrel::platform
