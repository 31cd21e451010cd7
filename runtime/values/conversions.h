// The pure conversion rules between numbers and texts, the narrowing of
// numbers into smaller integer types, and packed decimals.
//
// Nothing here touches a machine: these functions are the arithmetic of the
// assignment table (assign.h), which adds the operand kinds, the stacks, the
// screen and the floating-point exception rule around them. A non-finite
// double is the caller's floating-point exception; the narrowing functions
// give 0 for one.
//
// Decimal (packed, d integer digits, f fraction digits, (d + f + 2) / 2
// bytes): a sequence of nibbles, two per byte, high nibble first.
//   NIBBLE        CONTENT
//   0             sign: 8 negative, 0 positive (readers test its top bit)
//   1 .. d        integer digits, most significant first, 0..9
//   d+1 .. d+f    fraction digits, 0..9
//   d+f+1         0, when the last byte would be half used
// Examples: d = 3, f = 0: -123 is 81 23, 45 is 00 45; d = 4, f = 2: 12.5 is
// 00 01 25 00.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel::values {

// At most this many leading characters of a text are read as a number.
constexpr size_t kNumberTextLimit = 32;
// The longest text value (a Composite read as a value is cut to this).
constexpr size_t kTextValueLimit = 255;
// The most digits a held Decimal carries (its 16 bytes: the sign nibble and
// 31 digits). Decimal storage may declare more.
constexpr int kDecimalMaxDigits = 31;

// A Float64 as text: the %g form with 14 significant digits ("0.25", "100",
// "1.5e+20").
std::string number_to_text(double value);
// An integer as its decimal digits, with a leading minus when negative.
std::string int_to_text(int32_t value);

// The first 32 characters of `text`, without leading and trailing blanks.
std::string_view number_text(std::string_view text);
// A text read as a floating-point literal (sign, digits, point, fraction,
// exponent) as far as it goes; 0 when nothing reads. A literal beyond the
// range of a double gives an infinity.
double text_to_double(std::string_view text);
// A text cut at its first point and read as a decimal integer (sign, then
// digits up to the first other character; 0 when none) in 32-bit
// arithmetic with wrap-around.
int32_t text_to_int32(std::string_view text);

// Doubles narrowed to integers: truncated toward zero, the low 32 (16) bits
// kept, and, when those bits are not all zero, the top bit replaced by the
// sign of the value (40000.0 -> 7232, -40000.0 -> -7232, 65536.0 -> 0).
int32_t narrow_to_int32(double value);
int16_t narrow_to_int16(double value);
// Truncated toward zero, the low 8 bits.
uint8_t narrow_to_uint8(double value);
// An Int32 into an Int16: the low 15 bits, bit 15 set when negative.
int16_t int32_to_int16(int32_t value);

// Packs `value` rounded to f fraction digits (decimal formatting of the
// double, as "%+#0*.*f" with width d + f + 2) into decimal_width(d, f)
// bytes at `out`. A value with more integer digits than d is stored as the
// largest value of its sign that d and f hold (all nines). A value that
// rounds to zero is stored positive.
void pack_decimal(double value, int d, int f, uint8_t* out);
// The packed value as sign, integer digits, a point and the fraction
// digits, the fraction dropped when it is all zeros ("-123", "0012.50").
// A digit nibble above 9 reads as 9.
std::string decimal_digits_text(const uint8_t* packed, int d, int f);
// The packed value as a double (its digit text read back, however long).
double decimal_to_double(const uint8_t* packed, int d, int f);
// The packed value as text by the %g rule of number_to_text.
std::string decimal_to_text(const uint8_t* packed, int d, int f);

}  // namespace kestrel::values
