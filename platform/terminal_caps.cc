/*
 * Looks a terminal up in terminfo and builds the byte strings that drive it. load_terminal_caps()
 * makes the entry current, runs the loaders and puts the previous entry back. Order matters:
 * load_attributes() compares colour strings that load_colours() has filled, and load_modes() uses
 * the clear, reset and line-drawing strings, then lets load_cursor() add to the leave sequence.
 */
#include "platform/terminal_caps.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace kestrel::platform {

namespace {

// PC colour index -> the ANSI colour number of setaf and setab.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A string capability without its padding ("$<2>"), empty when absent.
std::string capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  // tigetstr gives null for an absent string and -1 for a name that is no string capability.
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
  std::string out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      while (*p != '\0' && *p != '>') ++p;
      // Padding without its closing > ends the string here; going on would step past the
      // terminator.
      if (*p == '\0') break;
      continue;
    }
    out += *p;
  }
  return out;
}

std::string with_parameter(const std::string& format, int value) {
  if (format.empty()) return "";
  char* s = tiparm(format.c_str(), value);
  return s == nullptr ? "" : s;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void load_colours(TerminalCaps& caps) {
  std::string setaf = capability("setaf"), setab = capability("setab");
  int count = tigetnum(const_cast<char*>("colors"));
  // Without both setters and at least 8 colours the terminal stays monochrome, with colours 0 and
  // empty sequences.
  if (setaf.empty() || setab.empty() || count < 8) return;
  caps.colours = count >= 16 ? 16 : 8;
  for (int i = 0; i < 16; ++i) {
    // Index 12, bright red, becomes 1 + 8 = 9 with 16 colours; with 8 it falls back to 1, the same
    // as index 4.
    int ansi = kAnsiColour[i & 7] + (i >= 8 ? 8 : 0);
    caps.foreground[i] = with_parameter(setaf, i < caps.colours ? ansi : kAnsiColour[i & 7]);
  }
  for (int i = 0; i < 8; ++i) caps.background[i] = with_parameter(setab, kAnsiColour[i]);
}

void load_acs(TerminalCaps& caps) {
  caps.acs_on = capability("smacs");
  caps.acs_off = capability("rmacs");
  std::string pairs = capability("acsc");
  if (caps.acs_on.empty() || caps.acs_off.empty()) return;
  // acsc holds pairs: the VT100 character, then the terminal's own. A last character without a
  // partner is ignored.
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    auto vt = static_cast<unsigned char>(pairs[i]);
    if (vt < 128) caps.acs[vt] = pairs[i + 1];
  }
}

bool prefix_of(const std::string& term, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (starts_with(term, n)) return true;
  return false;
}

// Cursor styles: DECSCUSR 3 blinking underline (normal), 1 blinking block
// (insert), 5 blinking bar (half: terminals have no half-height block);
// the Linux console draws the PC's own shapes (2 underline, 6 block,
// 4 lower half).
void load_cursor(TerminalCaps& caps) {
  std::string hide = capability("civis"), show = capability("cnorm"), strong = capability("cvvis");
  std::string style = capability("Ss"), style_end = capability("Se");
  const bool linux_console = starts_with(caps.name, "linux");
  if (style.empty() && !linux_console &&
      prefix_of(caps.name, {"xterm", "tmux", "rxvt", "foot", "alacritty", "kitty", "vte", "gnome", "konsole", "st-"}))
    style = "\x1b[%p1%d q";
  static constexpr int kStyle[3] = {3, 1, 5};
  static constexpr const char* kLinux[3] = {"\x1b[?2c", "\x1b[?6c", "\x1b[?4c"};
  for (int s = 0; s < 3; ++s) {
    // Without styles, insert and half share the strong cursor, or all three shapes look alike when
    // there is none either.
    std::string shape;
    if (linux_console)
      shape = "\x1b[?25h" + std::string(kLinux[s]);
    else if (!style.empty())
      shape = show + with_parameter(style, kStyle[s]);
    else
      shape = s == 0 || strong.empty() ? show : strong;
    caps.cursor_shape[s] = shape;
  }
  caps.cursor_shape[3] = hide;
  std::string reset = linux_console ? "\x1b[?0c" : !style_end.empty() ? style_end : !style.empty() ? "\x1b[0 q" : "";
  caps.leave += reset + show;
}

void load_attributes(TerminalCaps& caps) {
  caps.reset = capability("sgr0");
  caps.bold = capability("bold");
  caps.blink = capability("blink");
  caps.reverse = capability("rev");
  caps.underline = capability("smul");
  // Each sequence must be exactly the usual one: PC red, index 4, as 31 and 41, and with 16
  // colours index 12 as 91. A missing blink or underline does not count against it, nor does a
  // monochrome terminal.
  caps.ansi_sgr = (caps.reset == "\x1b[m" || caps.reset == "\x1b[0m" || starts_with(caps.reset, "\x1b(B\x1b[m") ||
                   starts_with(caps.reset, "\x1b[m\x0f") || starts_with(caps.reset, "\x1b[0m\x0f")) &&
                  caps.bold == "\x1b[1m" && caps.reverse == "\x1b[7m" &&
                  (caps.blink.empty() || caps.blink == "\x1b[5m") &&
                  (caps.underline.empty() || caps.underline == "\x1b[4m") &&
                  (caps.colours == 0 || (caps.foreground[4] == "\x1b[31m" && caps.background[4] == "\x1b[41m")) &&
                  (caps.colours < 16 || caps.foreground[12] == "\x1b[91m");
}

// The start and end sequences: the alternate screen (or a clear at the
// end), the line-drawing set, the application keypad, the extended
// keyboard protocols (not for the Linux console, which has none), the
// cursor back to the terminal's own.
void load_modes(TerminalCaps& caps) {
  std::string keypad_on = capability("smkx"), keypad_off = capability("rmkx");
  const bool linux_console = starts_with(caps.name, "linux");
  if (keypad_on.empty() && linux_console) {  // the console takes the VT100 keypad modes
    keypad_on = "\x1b=";
    keypad_off = "\x1b>";
  }
  std::string alternate_off = capability("rmcup");
  if (alternate_off.empty()) alternate_off = caps.clear;  // leave no console behind
  const std::string keys_on = linux_console ? "" : kExtendedKeysOn, keys_off = linux_console ? "" : kExtendedKeysOff;
  caps.enter = capability("smcup") + capability("enacs") + keypad_on + keys_on;
  // The leave sequence ends with the alternate screen, so styles, cursor and keyboard are given
  // back before the screen changes.
  caps.leave = caps.acs_off + caps.reset;
  load_cursor(caps);
  caps.leave += keys_off + keypad_off + alternate_off;
}

}  // namespace

std::string cup_sequence(const std::string& cup, int row, int col) {
  if (cup.empty()) return "";
  char* s = tiparm(cup.c_str(), row, col);
  return s == nullptr ? "" : s;
}

std::optional<TerminalCaps> load_terminal_caps(const std::string& term, bool utf8) {
  int status = 0;
  TERMINAL* previous = cur_term;
  // With a status pointer, setupterm returns an error for an unknown terminal instead of ending
  // the program.
  if (setupterm(term.c_str(), STDOUT_FILENO, &status) != OK) return std::nullopt;
  TerminalCaps caps;
  caps.name = term;
  caps.utf8 = utf8;
  caps.cup = capability("cup");
  caps.clear = capability("clear");
  load_colours(caps);
  load_attributes(caps);
  if (!utf8) load_acs(caps);
  // Row 11 and column 33 count from 0 and the sequence from 1, so 12;34 shows both the form and
  // the order of the two.
  caps.cup_ansi = cup_sequence(caps.cup, 11, 33) == "\x1b[12;34H";
  load_modes(caps);
  // The strings are copies, so the entry can be freed; the test for cup waits until the previous
  // entry is current again.
  del_curterm(cur_term);
  set_curterm(previous);
  if (caps.cup.empty()) return std::nullopt;
  return caps;
}

}  // namespace kestrel::platform
