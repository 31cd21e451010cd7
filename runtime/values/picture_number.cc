// The decimal reading and rounding behind every numeric picture class.
#include <algorithm>
#include <climits>

#include "runtime/values/picture_internal.h"

namespace kestrel::values::picture_detail {
namespace {

// Clamping at every step also protects the parsing loop: e never exceeds 100000, so e * 10 plus a
// digit stays near one million.
constexpr int kExponentLimit = 100000;  // far beyond any width; keeps sums in range

bool digit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at `i` into `out`, returning how many there were.
int take_digits(const std::string& t, size_t& i, std::string& out) {
  size_t start = i;
  while (i < t.size() && digit(t[i])) out += t[i++];
  return static_cast<int>(i - start);
}

// A missing exponent succeeds and leaves `exponent` as the caller set it. A lone "E", an "E+"
// without digits or anything after the digits fails.
bool read_exponent(const std::string& t, size_t& i, int& exponent) {
  if (i == t.size()) return true;
  if (t[i] != 'E' && t[i] != 'e') return false;
  ++i;
  bool minus = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) minus = t[i++] == '-';
  if (i == t.size() || !digit(t[i])) return false;
  int e = 0;
  while (i < t.size() && digit(t[i])) e = std::min(e * 10 + (t[i++] - '0'), kExponentLimit);
  exponent = minus ? -e : e;
  return i == t.size();
}

}  // namespace

// The result stands for 0.digits times 10 to the power `point`. "0012.50" gives int_count 4 and
// lead 2, so digits "125" and point 2; "0.005" gives digits "5" and point -2.
DecimalValue read_decimal(const std::string& text) {
  size_t b = text.find_first_not_of(' ');
  size_t e = text.find_last_not_of(' ');
  std::string t = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
  DecimalValue v;
  size_t i = 0;
  bool minus = i < t.size() && t[i] == '-';
  if (minus) ++i;
  std::string all;
  int int_count = take_digits(t, i, all);
  int frac_count = 0;
  if (i < t.size() && t[i] == '.') ++i, frac_count = take_digits(t, i, all);
  int exponent = 0;
  if (int_count + frac_count == 0 || !read_exponent(t, i, exponent)) return v;
  v.readable = true;
  size_t lead = all.find_first_not_of('0');
  // Zero is readable but has no digits, and the minus is dropped, so "-0" is not negative.
  if (lead == std::string::npos) return v;
  size_t last = all.find_last_not_of('0');
  v.negative = minus;
  v.digits = all.substr(lead, last - lead + 1);
  v.point = std::clamp(int_count - static_cast<int>(lead) + exponent, -kExponentLimit, kExponentLimit);
  return v;
}

// Rounds halves away from zero on the digit string. With one fraction digit 9.96 keeps "99", the 6
// carries through both nines, and "100" with point 2 reads as 10.0.
FixedDigits round_fixed(const DecimalValue& v, int fraction, int max_int) {
  FixedDigits r;
  if (v.zero()) return r;
  int point = v.point;
  int keep = point + fraction;  // significant digits that stay
  // With keep at 0 the first digit can still round up, as 0.5 becomes 1 without fraction; below 0
  // nothing can.
  if (keep < 0) return r;
  std::string kept = v.digits.substr(0, std::min<size_t>(keep, v.digits.size()));
  if (static_cast<size_t>(keep) < v.digits.size() && v.digits[keep] >= '5') {
    int k = static_cast<int>(kept.size()) - 1;
    while (k >= 0 && kept[k] == '9') kept[k--] = '0';
    if (k >= 0) ++kept[k];
    else kept.insert(kept.begin(), '1'), ++point;
  }
  if (kept.find_first_not_of('0') == std::string::npos) return r;
  r.zero = false;
  r.int_digits = std::max(point, 0);
  if (r.int_digits > max_int) return r.too_big = true, r;
  r.digits.assign(r.int_digits + fraction, '0');
  // For 0.05 with two fraction digits the point is -1, so shift is 1 and the result "05".
  int shift = r.int_digits - point;  // zeros between the point and the first kept digit
  for (size_t i = 0; i < kept.size() && shift + i < r.digits.size(); ++i) r.digits[shift + i] = kept[i];
  return r;
}

// Drops the fraction without rounding. Ten digits fit int64_t, and the final clamp saturates them;
// longer values saturate at once.
int32_t whole_number(const DecimalValue& v) {
  if (v.zero() || v.point <= 0) return 0;
  if (v.point > 10) return v.negative ? INT32_MIN : INT32_MAX;
  int64_t n = 0;
  for (int i = 0; i < v.point; ++i) n = n * 10 + (i < static_cast<int>(v.digits.size()) ? v.digits[i] - '0' : 0);
  if (v.negative) n = -n;
  return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

}  // namespace kestrel::values::picture_detail
