// Reading a shown text back through the numeric, exponent, pattern and
// string classes.
#include "runtime/values/picture.h"
#include "runtime/values/picture_internal.h"

namespace kestrel::values::picture_detail {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
// A text shorter than the picture reads as if padded with blanks on the right, and deformat_number
// and deformat_pattern never look past the picture's width.
char shown_at(const std::string& shown, int i) { return i < static_cast<int>(shown.size()) ? shown[i] : ' '; }

// Fraction digits end at the exponent mark or the end: drop their trailing
// zeros, keeping one digit.
void trim_fraction(std::string& mantissa) {
  // The result is built with '.' even when the picture shows a comma, so this search holds for
  // both. 3.50 becomes 3.5 and 3.00 becomes 3.0.
  size_t point = mantissa.find('.');
  if (point == std::string::npos) return;
  while (mantissa.size() > point + 2 && mantissa.back() == '0') mantissa.pop_back();
}

// True when cell i, of the role given, shows the value negative: a minus or
// an opening parenthesis where a sign, a separator or a digit stands, the
// picture's own trailing sign, or a sign written over a literal or the
// currency by a floating sign.
bool shows_negative(const uint8_t* picture, int i, int role, char c) {
  const bool minus = c == '-' || c == '(';
  switch (role) {
    case kRoleSeparator:
    case kRoleLeadSign:
    case kRoleDigit:
    case kRoleExpDigit: return minus;
    case kRoleTrailSign: return minus || (c != ' ' && c == static_cast<char>(picture[kPicTrailSign]));
    case kRoleLiteral:
    case kRoleCurrency: return minus && c != static_cast<char>(template_char(picture, i));
    default: return false;
  }
}

// The digits of a numeric text as its cells are read: the mantissa with
// its point, then after the exponent mark the exponent with its sign.
class NumberDigits {
 public:
  void point() {
    if (in_exponent_) return;
    if (mantissa_.empty()) mantissa_ = "0";
    mantissa_ += '.';
    after_point_ = true;
  }
  void exponent_mark() { in_exponent_ = true; }
  void exponent_sign(char c) {
    if (c == '+' || c == '-') exponent_ += c;
  }
  // A digit cell: a blank reads as 0; leading zeros of the integer part
  // are dropped.
  void digit_cell(char c) {
    if (c == ' ') c = '0';
    if (!digit(c)) return;
    if (!in_exponent_) any_digit_ = true;
    if (c == '0' && !in_exponent_ && !after_point_ && mantissa_.empty()) return;
    (in_exponent_ ? exponent_ : mantissa_) += c;
  }
  std::string text(bool negative) {
    if (!any_digit_) return "0";
    if (mantissa_.empty()) mantissa_ = "0";
    trim_fraction(mantissa_);
    if (!exponent_.empty() && exponent_.find_first_of("0123456789") != std::string::npos) mantissa_ += "E" + exponent_;
    return negative ? "-" + mantissa_ : mantissa_;
  }

 private:
  std::string mantissa_, exponent_;
  bool any_digit_ = false, after_point_ = false, in_exponent_ = false;
};

}  // namespace

std::string deformat_number(const uint8_t* picture, const std::string& shown) {
  NumberDigits number;
  bool negative = false;
  for (int i = 0; i < picture_width(picture); ++i) {
    const char c = shown_at(shown, i);
    const int role = template_role(picture, i);
    if (shows_negative(picture, i, role, c)) negative = true;
    switch (role) {
      case kRolePoint: number.point(); break;
      case kRoleExpMark: number.exponent_mark(); break;
      case kRoleExpSign: number.exponent_sign(c); break;
      case kRoleDigit:
      case kRoleExpDigit: number.digit_cell(c); break;
      default: break;
    }
  }
  return number.text(negative);
}

std::string deformat_pattern(const uint8_t* picture, const std::string& shown) {
  std::string out;
  bool leading = true;
  for (int i = 0; i < picture_width(picture); ++i) {
    if (!is_digit_role(template_role(picture, i))) continue;
    // Anything but a digit counts as zero, so every digit place yields one character and the later
    // digits keep their places.
    char c = digit(shown_at(shown, i)) ? shown_at(shown, i) : '0';
    if (c != '0') leading = false;
    // Leading zeros survive at # places but turn blank at z places, to be trimmed below: "(000)
    // 123-4567" under (###) ###-#### gives 0001234567.
    out += leading && (template_role_byte(picture, i) & kRoleBlankZero) ? ' ' : c;
  }
  size_t b = out.find_first_not_of(' ');
  if (b == std::string::npos) return "0";
  return out.substr(b, out.find_last_not_of(' ') - b + 1);
}

// Works without a picture: keeps digits, the first point, a minus ahead of the number and one
// exponent mark, and skips other characters. "$1,234.50" gives 1234.50, with the trailing zero
// kept, and "12 EUR" gives 12 because the E gains no digits.
std::string deformat_string(const std::string& shown) {
  std::string out;
  bool any_digit = false, point = false, mark = false, int_digit = false;
  for (char c : shown) {
    if (c == '-' && !mark && !any_digit && !point && out.find('-') == std::string::npos) out += '-';
    else if (c == '-' && mark && out.back() == 'E') out += '-';
    else if (c == '.' && !point && !mark) {
      if (!int_digit) out += '0';
      out += '.', point = true;
    } else if (digit(c)) {
      // A leading zero is not written but still counts as a digit seen, so 007 gives 7 and 0.5
      // gets its zero back at the point.
      if (c == '0' && !int_digit && !point && !mark) {
        any_digit = true;
        continue;
      }
      any_digit = true, int_digit = int_digit || (!point && !mark);
      out += c;
    } else if ((c == 'E' || c == 'e') && any_digit && !mark) {
      // In 0E5 the zero was dropped as a leading one; it is put back so that the mark has a
      // mantissa before it.
      if (!int_digit && !point) out += '0';
      out += 'E', mark = true, int_digit = true;
    }
  }
  if (!any_digit) return "0";
  while (!out.empty() && (out.back() == 'E' || out.back() == '-')) out.pop_back();  // an exponent without digits
  // A text of zeros alone, such as 000, has left nothing in out.
  if (out.empty() || out == "-") return "0";
  return out;
}

}  // namespace kestrel::values::picture_detail
