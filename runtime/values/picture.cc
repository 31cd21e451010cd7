/*
 * Picks the formatter or reader for a picture's class and passes it the text to convert. Without a
 * picture, formatting hands the value text back unchanged, while reading treats it as a string.
 * template_start supplies the literals of a picture around blank digit places, which the date and
 * time formatters then fill.
 */
#include "runtime/values/picture.h"

#include "runtime/values/picture_internal.h"

namespace kestrel::values {

using namespace picture_detail;

std::string picture_detail::template_start(const uint8_t* picture) {
  int w = picture_width(picture);
  std::string out(w, ' ');
  for (int i = 0; i < w; ++i)
    if (!is_digit_role(template_role(picture, i))) out[i] = static_cast<char>(template_char(picture, i));
  return out;
}

std::string picture_format(const Locale& locale, const uint8_t* picture, const std::string& value_text) {
  if (picture == nullptr) return value_text;
  int w = picture_width(picture);
  switch (picture_class(picture)) {
    case kNumericPicture: return format_numeric(picture, value_text);
    case kExponentPicture: return format_exponent(picture, value_text);
    case kDatePicture: return format_date(locale, picture, value_text);
    case kTimePicture: return format_time(locale, picture, value_text);
    case kPatternPicture: return format_pattern(picture, value_text);
    default: {
      // Cut or padded on the right to the exact width: at width 5, "AB" gains three blanks and
      // "ABCDEFG" becomes "ABCDE".
      std::string out = value_text.substr(0, w);
      out.resize(w, ' ');
      return out;
    }
  }
}

std::string picture_deformat(const Locale& locale, const uint8_t* picture, const std::string& shown) {
  if (picture == nullptr) return deformat_string(shown);
  switch (picture_class(picture)) {
    case kNumericPicture:
    case kExponentPicture: return deformat_number(picture, shown);
    case kDatePicture: return deformat_date(locale, picture, shown);
    case kTimePicture: return deformat_time(locale, picture, shown);
    case kPatternPicture: return deformat_pattern(picture, shown);
    default: return deformat_string(shown);
  }
}

}  // namespace kestrel::values
