// The Program Stop screen: the pause that Ctrl-Break polling, the `stop`
// statement and the record-file engine's long operations show.
//
// A framed window (50 x 7 at row 10, column 16, titled "Program Stop  "
// and the version) shows the message and "Press Esc to quit program, Enter
// to continue", and waits: Esc or Ctrl+Q ends the program (exit code 0, the
// current error code kept as the reason), Enter or Ctrl+Enter puts the area
// back and returns, a break during the wait ends the program with reason 70,
// any other key beeps. With switch C set (Y or blank) nothing is shown and
// the caller continues at once.
#pragma once

#include <string>

namespace kestrel::values {

class Machine;

// Shows `message` (its first 46 characters, trimmed) and waits as above.
void stop_screen(Machine& m, const std::string& message);

// The `stop` statement: the operand's text between apostrophes (without them
// when it is longer than 251 characters), or "NO REASON GIVEN" when there is
// no operand (`text` null).
void stop(Machine& m, const std::string* text);

// Ctrl-Break polling (branch operations, the keyboard wait, the record-file
// engine's long operations): when the break flag is set, clears it, discards
// the keys typed ahead and shows the Program Stop screen with "Ctrl-Break".
// Returns whether the flag was set (the caller then goes on where it was).
// A machine with a break hook (machine.h) calls it instead of the screen.
bool poll_break(Machine& m);

}  // namespace kestrel::values
