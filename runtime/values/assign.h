// The assignment table, comparison, arithmetic, concatenation and clearing:
// every move of a value between operand kinds.
//
// assign_desc() is the 18 x 18 table. It is built from families: the source
// is read as one of six values (packed decimal, Float64, Int32, Int16,
// UInt8, text), and the destination converts that value to its own type:
//
//   SOURCE \ DEST  Decimal        Float64       Int32         Int16          UInt8     text kinds
//   Decimal        copy if same   via its text  truncate,     truncate,      truncate, %.14g
//                  digits, else   read back     low 32 bits,  low 16 bits,   low 8
//                  via Float64                  sign on top   sign on top    bits
//   Float64        "%+#0*.*f"     copy          (as above)    (as above)     (above)   %.14g
//   Int32          via Float64    exact         copy          low 15 + sign  low 8     digits
//   Int16, UInt8   via Float64    exact         extended      copy/extended  low 8     digits
//   text           via Float64    read literal  cut at point, read in 32 bits, then as Int32   copy
//
// Texts are read from their first 32 characters without surrounding blanks.
// Text destinations: Text and Composite storage cut or blank-padded to their
// length; held texts and the Text stack keep the length, cut to 255; a live
// screen field shows the text cut or padded to its length (declaration type
// 55 fills its rows one after another). Pictured destinations take texts as
// they are and numbers through their picture; pictured sources read as a
// number through their picture. Stack kinds pop when read and push when
// written. A screen field that is not live reads as blanks (0 as a number)
// and ignores writes. A Composite longer than 255 characters reads as its
// first 255, except when it is assigned to Text or Composite storage, which
// receives all its characters.
//
// Floating-point exceptions: the platform's flags are cleared before each
// Float64 step (a conversion from or to Float64 or Decimal, or Float64
// arithmetic) and tested after it; a non-finite result counts as one. On an
// exception the program ends with error 26 when switch M is Y or blank;
// otherwise the step's result is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/values/locale.h"
#include "runtime/values/machine.h"
#include "runtime/values/operand.h"

namespace kestrel::values {

// destination := source, through the table (source resolved for reading,
// then destination for writing).
void assign(Machine& m, OperandNumber src, OperandNumber dst);
void assign_desc(Machine& m, OperandDesc& src, OperandDesc& dst);
// destination := the 16-bit literal (an Int16Held).
void assign_literal(Machine& m, int16_t literal, OperandNumber dst);

// Held descriptors of values (a text is cut to 255 characters).
OperandDesc held_int16(int16_t value);
OperandDesc held_int32(int32_t value);
OperandDesc held_uint8(uint8_t value);
OperandDesc held_float64(double value);
OperandDesc held_text(std::string value);

// An operand's value converted by the table (the operand is resolved for
// reading; a stack operand is popped).
std::string text_value(Machine& m, OperandNumber op);
int32_t int32_value(Machine& m, OperandNumber op);
double float64_value(Machine& m, OperandNumber op);
std::string desc_text(Machine& m, OperandDesc& d);
int32_t desc_int32(Machine& m, OperandDesc& d);
double desc_float64(Machine& m, OperandDesc& d);

// Sets m.compare_flag to -1, 0 or +1 comparing a with b; the first
// operand's kind chooses how (Float64, 32-bit, 16-bit or texts). `a` is
// read before `b`.
void compare(Machine& m, OperandNumber a, OperandNumber b);
void compare_desc(Machine& m, OperandDesc& a, OperandDesc& b);
// Two texts: over the shorter length by collating weight, then the rest of
// the longer one decides by its first character that is not a blank. -1, 0, +1.
int compare_texts(const Locale& locale, const uint8_t* a, size_t a_len, const uint8_t* b, size_t b_len);

// dst := dst + src, dst - src in the destination's arithmetic: 32-bit for
// Int32 kinds, 16-bit for Int16 and UInt8 kinds (both wrap), Float64 for
// all others. dst is read first, then src; the result is written back
// through the table. `dst` is resolved once, for writing.
void add(Machine& m, OperandNumber src, OperandNumber dst);
void subtract(Machine& m, OperandNumber src, OperandNumber dst);
void add_desc(Machine& m, OperandDesc& src, OperandDesc& dst);
void subtract_desc(Machine& m, OperandDesc& src, OperandDesc& dst);
// add and subtract with the Int16 literal 1.
void increment(Machine& m, OperandNumber op);
void decrement(Machine& m, OperandNumber op);

// dst := dst's text followed by src's text, cut to 255 characters (src is
// read first).
void concatenate(Machine& m, OperandNumber src, OperandNumber dst);
void concatenate_desc(Machine& m, OperandDesc& src, OperandDesc& dst);

// Clears an operand by its declaration type: how = 0 blank, how < 0 the
// lowest value, how > 0 the highest (clear.cc has the table). Groups,
// files, memos and arrays are cleared member by member and element by
// element; constants and other structures are left unchanged.
void clear(Machine& m, OperandNumber op, int how);
void clear_desc(Machine& m, OperandDesc& d, int how);

}  // namespace kestrel::values
