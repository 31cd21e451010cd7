// The screen statements and functions the application calls: opening and
// closing screens, colours, writing outside fields, the current area, and
// the field loop with its companions. Operands are operand numbers of the
// current module (kNoOperand = omitted); screens are type-49 declarations,
// possibly reached through a reference parameter.
//
// Statements that need an open screen and find none do nothing (AREAROW and
// friends then give the current area); ACCEPT without one is error 58.
#pragma once

#include <cstdint>

#include "runtime/screen/screen_engine.h"
#include "runtime/values/operand.h"

namespace kestrel::screen {

// --- Screens and painting ----------------------------------------------------
void OPENSCREEN(ScreenEngine& e, OperandNumber screen);
void CLOSESCREEN(ScreenEngine& e, OperandNumber screen);
void COLORS(ScreenEngine& e, OperandNumber foreground = kNoOperand, OperandNumber background = kNoOperand,
            OperandNumber border = kNoOperand);
void COLORMAP(ScreenEngine& e, OperandNumber text = kNoOperand);
void CURSORAT(ScreenEngine& e, OperandNumber row = kNoOperand, OperandNumber col = kNoOperand);
void PUTTEXT(ScreenEngine& e, OperandNumber row, OperandNumber col, OperandNumber text,
             OperandNumber picture = kNoOperand);
void CLEARAREA(ScreenEngine& e, OperandNumber row = kNoOperand, OperandNumber col = kNoOperand,
               OperandNumber rows = kNoOperand, OperandNumber cols = kNoOperand);
void SCROLLAREA(ScreenEngine& e, OperandNumber row, OperandNumber col, OperandNumber rows, OperandNumber cols,
                OperandNumber count = kNoOperand);
int32_t AREAROW(ScreenEngine& e, OperandNumber what = kNoOperand);
int32_t AREACOL(ScreenEngine& e, OperandNumber what = kNoOperand);
int32_t AREAROWS(ScreenEngine& e, OperandNumber what = kNoOperand);
int32_t AREACOLS(ScreenEngine& e, OperandNumber what = kNoOperand);
// The statement form of the refusal tone (switch B silences it).
void BEEP(ScreenEngine& e);

// --- Fields and keys ---------------------------------------------------------
// Returns the completed field number (also LASTFIELD).
int32_t ACCEPT(ScreenEngine& e);
void GOTOFIELD(ScreenEngine& e, OperandNumber field = kNoOperand);
int32_t LASTFIELD(ScreenEngine& e);
int32_t PICKED(ScreenEngine& e);
int32_t LASTKEY(ScreenEngine& e);
void EXITKEY(ScreenEngine& e, OperandNumber low = kNoOperand, OperandNumber high = kNoOperand);
int32_t ASK(ScreenEngine& e);
bool KEYWAITING(ScreenEngine& e);
void SHOWFIELDS(ScreenEngine& e, OperandNumber first = kNoOperand, OperandNumber last = kNoOperand);
void TAKEFIELDS(ScreenEngine& e, OperandNumber first = kNoOperand, OperandNumber last = kNoOperand);
void CLEARFIELDS(ScreenEngine& e, OperandNumber first = kNoOperand, OperandNumber last = kNoOperand);

// Relative field numbers, for GOTOFIELD and the field ranges: n < 0 names
// field n + kRelativeBase + the last field handled, so kCurrentField
// (0xC000) is the last field handled itself, kPreviousField the one before
// it and kNextField the one after it.
constexpr int kRelativeBase = 16384;
constexpr int16_t kCurrentField = -kRelativeBase;
constexpr int16_t kPreviousField = kCurrentField - 1;
constexpr int16_t kNextField = kCurrentField + 1;

// A field number operand's value resolved against the last field handled
// (n > 0 itself, 0 the last field handled, n < 0 relative), cut to the list.
int resolve_field_number(const ScreenState& s, int value);

}  // namespace kestrel::screen
