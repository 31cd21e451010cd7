// Teletype output on the console: how bytes sent to the device "CON" show.
//
// Bytes are written from the cursor as the PC's BIOS writes them: CR moves
// to column 1, LF one row down, BS one column back (never past column 1),
// BEL beeps; every other byte is put as its character, keeping the cell's
// attribute, and the cursor moves on, to column 1 of the next row after
// column 80. Going down from row 25 scrolls the whole console up one row;
// the new bottom row is blank in the attribute of the cell under the
// cursor. Nothing is translated (LF alone does not return to column 1).
// The console is shown afterwards.
#pragma once

#include <string>

#include "platform/console.h"

namespace kestrel::platform {

void teletype(Console& console, const std::string& bytes);

}  // namespace kestrel::platform
