// Internals shared by the picture formatter and deformatter: the reading of a
// value's text as a decimal number, its rounding, and the per-class entries.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/values/locale.h"

namespace kestrel::values::picture_detail {

// A number read from text: value = 0.digits x 10^point, sign apart.
struct DecimalValue {
  bool readable = false;
  bool negative = false;
  std::string digits;  // significant digits, no leading or trailing zeros; empty for 0
  int point = 0;
  bool zero() const { return digits.empty(); }
};

// Reads an optional minus sign, digits, an optional point and digits and an
// optional exponent (E or e, optional sign, digits), blanks trimmed around.
// Text that does not read this way gives an unreadable zero.
DecimalValue read_decimal(const std::string& text);

// A value cut to `fraction` digits after the point with rounding half up.
struct FixedDigits {
  bool zero = true;        // no non-zero digit is left
  bool too_big = false;    // more than max_int integer digits
  int int_digits = 0;
  std::string digits;      // int_digits + fraction digits
};
FixedDigits round_fixed(const DecimalValue& v, int fraction, int max_int);

// The whole part of a value, saturated to the Int32 range.
int32_t whole_number(const DecimalValue& v);

std::string format_numeric(const uint8_t* picture, const std::string& value);
std::string format_exponent(const uint8_t* picture, const std::string& value);
std::string format_pattern(const uint8_t* picture, const std::string& value);
std::string format_date(const Locale& locale, const uint8_t* picture, const std::string& value);
std::string format_time(const Locale& locale, const uint8_t* picture, const std::string& value);

std::string deformat_number(const uint8_t* picture, const std::string& shown);  // numeric, exponent
std::string deformat_pattern(const uint8_t* picture, const std::string& shown);
std::string deformat_string(const std::string& shown);
std::string deformat_date(const Locale& locale, const uint8_t* picture, const std::string& shown);
std::string deformat_time(const Locale& locale, const uint8_t* picture, const std::string& shown);

// The template as the output starts: digit positions blank, others their character.
std::string template_start(const uint8_t* picture);

}  // namespace kestrel::values::picture_detail
