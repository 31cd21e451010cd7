// Internals shared by the screen engine's files.
#pragma once

#include <string>

#include "runtime/files/file_engine.h"
#include "runtime/screen/screen_engine.h"

namespace kestrel::screen {

// Makes the screen's module current while its operands are resolved.
using ContextScope = files::ModuleScope;

// True when KESVID asks for the monochrome mapping.
bool monochrome_option(const std::string& kesvid);

// The record an operand of the screen's module names (global bit honoured);
// fatal 1013 when it lies outside its table.
uint8_t* record_of(ScreenEngine& e, const ScreenState& s, OperandNumber op);

// Runs the three passes of OPENSCREEN over an opened state (open_screen.cc).
void build_screen(ScreenEngine& e, ScreenState& s, const platform::CellGrid* copy);

// Calls the editor of field n (accept.cc) and returns the next field number.
int edit_field(ScreenEngine& e, ScreenState& s, FieldSlot& f, int n);

}  // namespace kestrel::screen
