// Formatting through the numeric, exponent and pattern classes.
#include <vector>

#include "runtime/values/picture.h"
#include "runtime/values/picture_internal.h"

namespace kestrel::values::picture_detail {
namespace {

std::string stars(const uint8_t* picture) { return std::string(picture_width(picture), '*'); }
std::string blanks(const uint8_t* picture) { return std::string(picture_width(picture), ' '); }

// The positions of one role family, left to right, below `end`.
std::vector<int> positions(const uint8_t* picture, bool (*wanted)(int role), int end) {
  std::vector<int> out;
  for (int i = 0; i < end; ++i)
    if (wanted(template_role(picture, i))) out.push_back(i);
  return out;
}
bool digit_role(int role) { return role == kRoleDigit; }
bool any_digit_role(int role) { return is_digit_role(role); }
bool exponent_digit_role(int role) { return role == kRoleExpDigit; }

// Writes `digits` right-aligned into `slots`; false when they do not fit.
bool write_right(std::string& out, const std::vector<int>& slots, const std::string& digits) {
  if (digits.size() > slots.size()) return false;
  size_t first = slots.size() - digits.size();
  for (size_t i = 0; i < digits.size(); ++i) out[slots[first + i]] = digits[i];
  return true;
}

int point_position(const uint8_t* picture) {
  for (int i = 0; i < picture_width(picture); ++i)
    if (template_role(picture, i) == kRolePoint) return i;
  return -1;
}

// The symbols of a numeric picture as the record gives them.
struct Symbols {
  bool lead, negative;
  char sign;  // what goes to the leading sign place
  int sign_pos;
  std::string currency;
};

Symbols symbols_of(const uint8_t* picture, bool negative) {
  uint8_t opt = picture[kPicOptions];
  Symbols s{(opt & kOptLeadSign) != 0, negative, negative ? static_cast<char>(picture[kPicLeadSign]) : ' ',
            picture[kPicLeadSignPos], ""};
  if (opt & kOptCurrency)
    for (int i = 0; i < (opt & kOptCurrencyLength); ++i) s.currency += static_cast<char>(picture[kPicCurrency + i]);
  return s;
}

void fill_leading(const uint8_t* picture, std::string& out, int start) {
  for (int i = 0; i < start; ++i)
    if (template_role(picture, i) == kRoleSeparator || (template_role(picture, i) == kRoleDigit && out[i] == ' '))
      out[i] = static_cast<char>(picture[kPicFill]);
}

// Sign, then currency, just left of the number; blanks further left.
bool float_symbols(std::string& out, int start, const Symbols& s) {
  int p = start - 1;
  if (s.lead && s.negative) {
    if (p < 0) return false;
    out[p--] = s.sign;
  }
  int c = p - static_cast<int>(s.currency.size()) + 1;
  if (c < 0) return false;
  out.replace(c, s.currency.size(), s.currency);
  for (int i = 0; i < c; ++i) out[i] = ' ';
  return true;
}

// Blanks left of the number, then the sign at its place and the currency at
// the field's first positions (after a sign place there).
bool fix_symbols(const uint8_t* picture, std::string& out, int start, const Symbols& s) {
  int c = 0;
  while (c < start && template_role(picture, c) != kRoleCurrency) ++c;
  if (c == start) c = 0;
  if (c + static_cast<int>(s.currency.size()) > start || (s.lead && s.sign_pos >= start)) return false;
  for (int i = 0; i < start; ++i) out[i] = ' ';
  if (s.lead) out[s.sign_pos] = s.sign;
  out.replace(c, s.currency.size(), s.currency);
  return true;
}

// Steps 6 to 8 of the numeric class: fill, the leading symbols, the trailing
// sign. `start` is the leftmost position of the number. False: no room.
bool place_symbols(const uint8_t* picture, std::string& out, int start, bool negative) {
  int w = picture_width(picture);
  uint8_t opt = picture[kPicOptions];
  Symbols s = symbols_of(picture, negative);
  if (opt & kOptFill) fill_leading(picture, out, start);
  if ((opt & kOptFloating) && !(picture[kPicFixed] & kFixedSymbols)) {
    if (!float_symbols(out, start, s)) return false;
  } else if (opt & kOptFloating) {
    if (!fix_symbols(picture, out, start, s)) return false;
  } else if (s.lead) {
    if (s.sign_pos >= w) return false;
    out[s.sign_pos] = s.sign;
  }
  if (opt & kOptTrailSign) {
    int pos = picture[kPicTrailSignPos];
    if (pos >= w) return false;
    out[pos] = negative ? static_cast<char>(picture[kPicTrailSign]) : ' ';
  }
  return true;
}

}  // namespace

std::string format_numeric(const uint8_t* picture, const std::string& value) {
  bool blank = picture[kPicFlags] & kPicBlankWhenZero;
  DecimalValue v = read_decimal(value);
  if (blank && v.zero()) return blanks(picture);
  int fraction = picture[kPicFracDigits];
  FixedDigits r = round_fixed(v, fraction, picture[kPicIntDigits]);
  if (r.too_big) return stars(picture);
  bool negative = v.negative && !r.zero;
  // A negative value in a picture without a sign place does not fit: shown
  // unsigned it would read back as a different number.
  if (negative && !(picture[kPicOptions] & (kOptLeadSign | kOptTrailSign))) return stars(picture);
  if (r.zero) {
    if (blank) return blanks(picture);
    r.int_digits = fraction > 0 ? 0 : 1;
    r.digits.assign(r.int_digits + fraction, '0');
  }
  std::string out = template_start(picture);
  auto slots = positions(picture, digit_role, picture_width(picture));
  if (!write_right(out, slots, r.digits)) return stars(picture);
  int start = slots[slots.size() - r.digits.size()];
  int point = point_position(picture);
  if (r.int_digits == 0 && point >= 0 && start == point + 1) {
    start = point;
    if (point > 0) out[--start] = '0';
  }
  for (int i = 0; i < start; ++i)
    if (template_role(picture, i) == kRoleSeparator && (template_role_byte(picture, i) & kRoleBlankZero)) out[i] = ' ';
  if (!place_symbols(picture, out, start, negative)) return stars(picture);
  return out;
}

namespace {

// The mantissa of v with `int_digits` integer digits, rounded to `fraction`
// digits, and the power of ten that goes with it.
FixedDigits exponent_mantissa(const DecimalValue& v, int int_digits, int fraction, int& exponent) {
  exponent = 0;
  FixedDigits r;
  if (!v.zero()) {
    exponent = v.point - int_digits;
    DecimalValue m = v;
    m.point = int_digits;
    r = round_fixed(m, fraction, int_digits);
    if (r.too_big) {  // rounding carried into a new digit: one more power of ten
      m.digits = "1", ++exponent;
      r = round_fixed(m, fraction, int_digits);
    }
  }
  if (r.zero) r.digits.assign(int_digits + fraction, '0');
  return r;
}

// Blanks the zeros and separators before the first significant mantissa
// digit, keeping position `keep` (the last integer digit); returns where the
// mantissa now starts.
int blank_leading_zeros(const uint8_t* picture, std::string& out, int mark, int keep) {
  int start = 0;
  for (; start < mark && start < keep; ++start) {
    int role = template_role(picture, start);
    if (role == kRolePoint || (role == kRoleDigit && out[start] != '0' && out[start] != ' ')) break;
    if (role == kRoleDigit || role == kRoleSeparator || role == kRoleLeadSign) out[start] = ' ';
  }
  return start;
}

// The exponent's digits, zero-filled, and its sign; false when it is too long.
bool write_exponent(const uint8_t* picture, std::string& out, int mark, int exponent) {
  int w = picture_width(picture);
  auto slots = positions(picture, exponent_digit_role, w);
  std::string e = std::to_string(exponent < 0 ? -exponent : exponent);
  if (e.size() > slots.size()) return false;
  e.insert(0, slots.size() - e.size(), '0');
  write_right(out, slots, e);
  for (int i = mark; i < w; ++i)
    if (template_role(picture, i) == kRoleExpSign) out[i] = exponent < 0 ? '-' : '+';
  return true;
}

}  // namespace

std::string format_exponent(const uint8_t* picture, const std::string& value) {
  DecimalValue v = read_decimal(value);
  if (!v.readable) return blanks(picture);
  int w = picture_width(picture);
  int int_digits = picture[kPicIntDigits], fraction = picture[kPicFracDigits];
  int mark = picture[kPicLeadSign] < w ? picture[kPicLeadSign] : w;
  int exponent;
  FixedDigits r = exponent_mantissa(v, int_digits, fraction, exponent);
  std::string out = template_start(picture);
  auto mantissa = positions(picture, digit_role, mark);
  if (!write_right(out, mantissa, r.digits)) return stars(picture);
  size_t int_slots = mantissa.size() > static_cast<size_t>(fraction) ? mantissa.size() - fraction : 0;
  int keep = int_digits > 0 && int_slots > 0 ? mantissa[int_slots - 1] : mark;
  int start = blank_leading_zeros(picture, out, mark, keep);
  if (v.negative && !r.zero) {
    if (start == 0) return stars(picture);
    out[start - 1] = '-';
  }
  if (!write_exponent(picture, out, mark, exponent)) return stars(picture);
  return out;
}

std::string format_pattern(const uint8_t* picture, const std::string& value) {
  DecimalValue v = read_decimal(value);
  int w = picture_width(picture);
  auto slots = positions(picture, any_digit_role, w);
  std::string digits;
  if (!v.zero() && v.point > 0) {
    if (v.point > w) return stars(picture);
    digits = v.digits.substr(0, v.point);
    digits.resize(v.point, '0');
  }
  if (digits.size() > static_cast<size_t>(picture[kPicPatternDigits]) || digits.size() > slots.size()) return stars(picture);
  bool nonzero = digits.find_first_not_of('0') != std::string::npos;
  if ((picture[kPicFlags] & kPicBlankWhenZero) && !nonzero) return blanks(picture);
  std::string out = template_start(picture);
  write_right(out, slots, digits);
  bool leading = true;
  for (int i = 0; i < w; ++i) {
    if (!is_digit_role(template_role(picture, i))) {
      leading = true;
      continue;
    }
    if (out[i] != ' ' && out[i] != '0') leading = false;
    else if (leading && (template_role_byte(picture, i) & kRoleBlankZero)) out[i] = ' ';
    else out[i] = '0';
  }
  return out;
}

}  // namespace kestrel::values::picture_detail
