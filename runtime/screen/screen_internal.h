// Internals shared by the screen engine's files.
#pragma once

#include <string>

#include "runtime/screen/screen_engine.h"
#include "runtime/values/module_scope.h"

namespace kestrel::screen {

// Makes the screen's module current while its operands are resolved.
using ContextScope = values::ModuleScope;

// An operand the statement was given (not -1 or -6).
inline bool given(OperandNumber op) { return op != kNoOperand && op != values::kNoOperandAlt; }

// True when KESVID asks for the monochrome mapping.
bool monochrome_option(const std::string& kesvid);

// The record an operand of the screen's module names (global bit honoured);
// fatal 1013 when it lies outside its table.
uint8_t* record_of(ScreenEngine& e, const ScreenState& s, OperandNumber op);

// Window placement from the reference row r, column q, column offset o
// and the window's rows h and columns w (pure).
struct WindowPlace {
  int row = 1, col = 1;
};
WindowPlace place_window(int r, int q, int o, int h, int w);

// Runs the three passes of OPENSCREEN over an opened state (open_screen.cc).
void build_screen(ScreenEngine& e, ScreenState& s, const platform::CellGrid* copy);

// A descriptor that shows a value in the field on the screen (its current
// cell, through its picture); false when the field has no place to show.
bool field_on_screen(ScreenEngine& e, ScreenState& s, const FieldSlot& f, values::OperandDesc& out);

// Calls the editor of field n (accept.cc) and returns the next field number.
int edit_field(ScreenEngine& e, ScreenState& s, FieldSlot& f, int n);

}  // namespace kestrel::screen
