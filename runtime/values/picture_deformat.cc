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

}  // namespace

// Walks the picture, not the text: the role of each position decides what the character there may
// mean. With template zz#.##- and * as fill, "**3.50-" skips the stars, collects 3.50, takes the
// minus from the trailing place and returns -3.5.
std::string deformat_number(const uint8_t* picture, const std::string& shown) {
  std::string mantissa, exponent;
  bool negative = false, any_digit = false, after_point = false, in_exponent = false;
  for (int i = 0; i < picture_width(picture); ++i) {
    char c = shown_at(shown, i);
    std::string& out = in_exponent ? exponent : mantissa;
    switch (template_role(picture, i)) {
      case kRoleSeparator:
      case kRoleLeadSign:
        if (c == '-' || c == '(') negative = true;
        break;
      case kRoleTrailSign:
        // The picture's own trailing character, such as ')', also marks a negative value; a blank
        // there never does.
        if (c == '-' || c == '(' || (c != ' ' && c == static_cast<char>(picture[kPicTrailSign]))) negative = true;
        break;
      case kRoleLiteral:
      case kRoleCurrency:  // a floating sign may have been written over these
        // A minus or bracket that the template itself shows at this place is plain text, so only
        // one that differs from the template counts as a sign.
        if ((c == '-' || c == '(') && c != static_cast<char>(template_char(picture, i))) negative = true;
        break;
      case kRolePoint:
        if (in_exponent) break;
        if (mantissa.empty()) mantissa = "0";
        mantissa += '.', after_point = true;
        break;
      case kRoleExpMark: in_exponent = true; break;
      case kRoleExpSign:
        if (c == '+' || c == '-') exponent += c;
        break;
      case kRoleDigit:
      case kRoleExpDigit:
        if (c == '-' || c == '(') negative = true;
        // Blanks in digit places stand for suppressed zeros. This must follow the sign test, since
        // a floating sign can sit in a digit place too.
        if (c == ' ') c = '0';
        if (!digit(c)) break;
        if (!in_exponent) any_digit = true;
        // Leading zeros are dropped up to the point, so 0012.5 gives 12.5; line order matters, as
        // any_digit must already be set for a field of zeros.
        if (c == '0' && !in_exponent && !after_point && mantissa.empty()) break;
        out += c;
        break;
      default: break;
    }
  }
  // A field of stars has no digit in it and reads as 0, whatever point was collected on the way.
  if (!any_digit) return "0";
  if (mantissa.empty()) mantissa = "0";
  trim_fraction(mantissa);
  if (!exponent.empty() && exponent.find_first_of("0123456789") != std::string::npos) mantissa += "E" + exponent;
  return negative ? "-" + mantissa : mantissa;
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
