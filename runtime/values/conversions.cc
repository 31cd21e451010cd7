#include "runtime/values/conversions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "runtime/values/storage.h"

namespace kestrel::values {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t skip_digits(std::string_view s, size_t i) {
  while (i < s.size() && is_digit(s[i])) ++i;
  return i;
}

// The length of the floating-point literal at the start of `s` (without
// its sign), 0 when there is none.
size_t literal_length(std::string_view s) {
  size_t i = skip_digits(s, 0);
  size_t digits = i;
  if (i < s.size() && s[i] == '.') {
    size_t end = skip_digits(s, i + 1);
    digits += end - i - 1;
    i = end;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t end = skip_digits(s, j);
    if (end > j) i = end;
  }
  return i;
}

// Out of range: a literal whose first significant digit lies above the
// point overflows, any other underflows.
bool overflows(std::string_view literal) {
  long place = 0;  // decimal exponent of the first significant digit, + 1
  bool seen_point = false, found = false;
  size_t i = 0;
  for (; i < literal.size() && literal[i] != 'e' && literal[i] != 'E'; ++i) {
    char c = literal[i];
    if (c == '.') { seen_point = true; continue; }
    if (!found && c == '0') { if (seen_point) --place; continue; }
    if (!found) found = true;
    if (!seen_point) ++place;
  }
  long exponent = 0;
  if (i < literal.size()) {
    std::string_view e = literal.substr(i + 1);
    bool negative = !e.empty() && e[0] == '-';
    if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
    for (char c : e) exponent = std::min(exponent * 10 + (c - '0'), 100000L);
    if (negative) exponent = -exponent;
  }
  return found && place + exponent > 0;
}

// The low bits of an integral double modulo `modulus` (a power of two), as
// a non-negative integer; fmod is exact, so no bit is lost.
uint64_t low_bits(double integral, double modulus) {
  double r = std::fmod(integral, modulus);
  if (r < 0) r += modulus;
  return static_cast<uint64_t>(r);
}

int nibble(const uint8_t* p, int index) { return index % 2 == 0 ? p[index / 2] >> 4 : p[index / 2] & 0x0F; }

void set_nibble(uint8_t* p, int index, int value) {
  if (index % 2 == 0) p[index / 2] = static_cast<uint8_t>((p[index / 2] & 0x0F) | value << 4);
  else p[index / 2] = static_cast<uint8_t>((p[index / 2] & 0xF0) | value);
}

}  // namespace

std::string number_to_text(double value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14g", value);
  return buf;
}

std::string int_to_text(int32_t value) { return std::to_string(value); }

std::string_view number_text(std::string_view text) {
  text = text.substr(0, kNumberTextLimit);
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

namespace {

// The floating-point literal at the start of `s` (sign, digits, point,
// fraction, exponent), 0 when there is none.
double read_literal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  const size_t length = literal_length(s);
  if (length == 0) return 0.0;
  std::string_view literal = s.substr(0, length);
  double value = 0.0;
  auto result = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  if (result.ec == std::errc::result_out_of_range)
    value = overflows(literal) ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -value : value;
}

}  // namespace

double text_to_double(std::string_view text) { return read_literal(number_text(text)); }

int32_t text_to_int32(std::string_view text) {
  std::string_view s = number_text(text);
  s = s.substr(0, s.find('.'));
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  uint32_t value = 0;
  for (size_t i = 0; i < s.size() && is_digit(s[i]); ++i) value = value * 10u + static_cast<uint32_t>(s[i] - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

int32_t narrow_to_int32(double value) {
  if (!std::isfinite(value)) return 0;
  auto bits = static_cast<uint32_t>(low_bits(std::trunc(value), 4294967296.0));
  if (bits != 0) bits = (bits & 0x7FFFFFFFu) | (value < 0 ? 0x80000000u : 0u);
  return static_cast<int32_t>(bits);
}

int16_t narrow_to_int16(double value) {
  if (!std::isfinite(value)) return 0;
  auto bits = static_cast<uint16_t>(low_bits(std::trunc(value), 65536.0));
  if (bits != 0) bits = static_cast<uint16_t>((bits & 0x7FFF) | (value < 0 ? 0x8000 : 0));
  return static_cast<int16_t>(bits);
}

uint8_t narrow_to_uint8(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<uint8_t>(low_bits(std::trunc(value), 256.0));
}

int16_t int32_to_int16(int32_t value) {
  auto bits = static_cast<uint16_t>((static_cast<uint32_t>(value) & 0x7FFF) | (value < 0 ? 0x8000 : 0));
  return static_cast<int16_t>(bits);
}

namespace {

// The "%+#0*.*f" text of a value: sign, at least d integer digits, a point
// and f fraction digits.
std::string decimal_format(double value, int d, int f) {
  // At most 309 integer digits, a sign, a point and 255 fraction digits, or
  // the field width d + f + 2 <= 512: a fixed buffer always holds it.
  char buffer[1100];
  const int size = std::snprintf(buffer, sizeof buffer, "%+#0*.*f", d + f + 2, f, value);
  if (size <= 0 || static_cast<size_t>(size) >= sizeof buffer) return "+0.";
  return std::string(buffer, static_cast<size_t>(size));
}

}  // namespace

void pack_decimal(double value, int d, int f, uint8_t* out) {
  std::fill(out, out + decimal_width(d, f), 0);
  if (!std::isfinite(value)) return;
  const std::string s = decimal_format(value, d, f);
  const size_t point = s.find('.');
  std::string_view whole = std::string_view(s).substr(1, point - 1);
  const std::string_view fraction = std::string_view(s).substr(point + 1);
  whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
  // Too many integer digits: the largest value the digits hold.
  const std::string digits = whole.size() > static_cast<size_t>(d)
                                 ? std::string(static_cast<size_t>(d + f), '9')
                                 : std::string(static_cast<size_t>(d) - whole.size(), '0') + std::string(whole) +
                                       std::string(fraction.substr(0, static_cast<size_t>(f)));
  for (int i = 0; i < d + f; ++i) set_nibble(out, 1 + i, digits[static_cast<size_t>(i)] - '0');
  if (s[0] == '-' && digits.find_first_not_of('0') != std::string::npos) set_nibble(out, 0, 8);
}

std::string decimal_digits_text(const uint8_t* packed, int d, int f) {
  std::string s;
  if (packed[0] & 0x80) s += '-';
  for (int i = 1; i <= d; ++i) s += static_cast<char>('0' + std::min(nibble(packed, i), 9));
  bool fraction = false;
  for (int i = d + 1; i <= d + f; ++i) fraction |= nibble(packed, i) != 0;
  if (fraction) {
    s += '.';
    for (int i = d + 1; i <= d + f; ++i) s += static_cast<char>('0' + std::min(nibble(packed, i), 9));
  }
  if (d == 0 && !fraction) s += '0';
  return s;
}

double decimal_to_double(const uint8_t* packed, int d, int f) {
  return read_literal(decimal_digits_text(packed, d, f));
}

std::string decimal_to_text(const uint8_t* packed, int d, int f) {
  return number_to_text(decimal_to_double(packed, d, f));
}

}  // namespace kestrel::values
