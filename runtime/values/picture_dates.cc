// Formatting and reading back through the date and time classes.
#include <cstdio>
#include <vector>

#include "runtime/values/dates.h"
#include "runtime/values/picture.h"
#include "runtime/values/picture_internal.h"

namespace kestrel::values::picture_detail {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
// Bytes from 0x80 up, and characters whose case changes in the locale, count as letters too, so a
// month name with national letters is not split by Scanner::word.
bool letter(const Locale& locale, char c) {
  auto u = static_cast<uint8_t>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80 || locale.upper(u) != u || locale.lower(u) != u;
}

// A negative c means that the format takes two numbers. A leading %d is not padded: 3, 7 and 24
// through "%d%02d%02d" give "30724".
std::string digits_of(const char* format, int a, int b, int c = -1) {
  char buf[32];
  if (c < 0) std::snprintf(buf, sizeof buf, format, a, b);
  else std::snprintf(buf, sizeof buf, format, a, b, c);
  return buf;
}

// Writes `digits` right-aligned into the digit positions.
void write_digits(const uint8_t* picture, std::string& out, const std::string& digits) {
  std::vector<int> slots;
  for (int i = 0; i < picture_width(picture); ++i)
    if (is_digit_role(template_role(picture, i))) slots.push_back(i);
  // When the counts differ, the rightmost digits win: "30724" in six places leaves the first place
  // blank, and seven digits in six places lose their first.
  size_t n = std::min(digits.size(), slots.size());
  for (size_t i = 0; i < n; ++i) out[slots[slots.size() - n + i]] = digits[digits.size() - n + i];
}

// Stops at the room, the end of the text or the end of the field, whichever comes first, so the
// field keeps its width.
void write_text(std::string& out, int at, const std::string& text, int room) {
  for (int i = 0; i < room && i < static_cast<int>(text.size()) && at + i < static_cast<int>(out.size()); ++i)
    out[at + i] = text[i];
}

// Format 4: the blanks a short month name leaves before the first digit
// shrink to one; the rest of the field moves left.
void close_up(const uint8_t* picture, std::string& out, size_t name_length) {
  size_t first_digit = 0;
  while (first_digit < out.size() && !is_digit_role(template_role(picture, static_cast<int>(first_digit)))) ++first_digit;
  size_t gap_end = name_length;
  while (gap_end < first_digit && out[gap_end] == ' ') ++gap_end;
  if (gap_end - name_length <= 1) return;
  // With "May" and the first digit at place 10, the gap is 7 blanks and 6 are cut. The same 6 are
  // added at the end to keep the width.
  size_t cut = gap_end - name_length - 1;
  out.erase(name_length, cut);
  out.append(cut, ' ');
}

// A reader over a shown date or time.
struct Scanner {
  // Both members are references, so the locale and the text must outlive the scanner.
  const Locale& locale;
  const std::string& text;
  size_t i = 0;

  // The next number after any non-digits; -1 when there is none.
  int number() {
    while (i < text.size() && !digit(text[i])) ++i;
    // -1 keeps a missing number apart from a 0 that was entered; read_date gives up on it, while
    // deformat_time takes it as 0.
    if (i == text.size()) return -1;
    long n = 0;
    while (i < text.size() && digit(text[i])) n = std::min(n * 10 + (text[i++] - '0'), 999999999L);
    return static_cast<int>(n);
  }
  void skip_to_letter() {
    while (i < text.size() && !letter(locale, text[i])) ++i;
  }
  // Returns an empty string when no letter is left, and same_letters matches that with nothing.
  std::string word() {
    skip_to_letter();
    size_t start = i;
    while (i < text.size() && letter(locale, text[i])) ++i;
    return text.substr(start, i - start);
  }
};

// Compares the locale weights of the upper-case forms, so case is ignored and letters of equal
// weight are the same. The lengths must agree.
bool same_letters(const Locale& locale, const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (locale.weight(locale.upper(static_cast<uint8_t>(a[k]))) != locale.weight(locale.upper(static_cast<uint8_t>(b[k]))))
      return false;
  return true;
}

// The month whose abbreviation starts `word` (names: the whole word); 0 for none.
int month_of(const Locale& locale, const std::string& word, bool names) {
  for (int m = 1; m <= 12; ++m) {
    std::string t = names ? locale.month_name(m) : locale.month_abbreviation(m);
    if (same_letters(locale, names ? word : word.substr(0, t.size()), t)) return m;
  }
  return 0;
}

int32_t read_date(const Locale& locale, int format, const std::string& shown) {
  Scanner s{locale, shown};
  while (s.i < shown.size() && (shown[s.i] == ' ' || shown[s.i] == '\t' || shown[s.i] == '\r' || shown[s.i] == '\n')) ++s.i;
  int y = -1, m = -1, d = -1;
  switch (format) {
    // The comma operator runs the reads from left to right, and each moves the scanner on, so the
    // parts must be listed in the order in which the format shows them.
    case 1: case 2: m = s.number(), d = s.number(), y = s.number(); break;
    case 5: case 6: d = s.number(), m = s.number(), y = s.number(); break;
    case 9: case 10: y = s.number(), m = s.number(), d = s.number(); break;
    case 11: case 12: {
      int n = s.number();
      // One run of digits holds all three parts: 20240307 splits into 2024, 3 and 7, and 240307
      // into 24, 3 and 7.
      if (n >= 0) y = n / 10000, m = n / 100 % 100, d = n % 100;
      break;
    }
    case 3: case 4: m = month_of(locale, s.word(), format == 4), d = s.number(), y = s.number(); break;
    case 7: case 8: d = s.number(), m = month_of(locale, s.word(), false), y = s.number(); break;
    default: return 0;
  }
  // Catches parts that are missing. An unknown month name gives 0, not -1, and goes on to
  // day_number.
  if (y < 0 || m < 0 || d < 0) return 0;
  return day_number(y, m, d);
}

}  // namespace

std::string format_date(const Locale& locale, const uint8_t* picture, const std::string& value) {
  int32_t n = whole_number(read_decimal(value));
  int w = picture_width(picture);
  if (n == 0 && (picture[kPicFlags] & kPicBlankWhenZero)) return std::string(w, ' ');
  std::string out = template_start(picture);
  int y, m, d;
  // A number that is no date shows the template's literals with its digit places blank.
  if (!date_of(n, y, m, d)) return out;
  int yy = y % 100;
  switch (picture[kPicIntDigits]) {
    case 1: write_digits(picture, out, digits_of("%d%02d%02d", m, d, yy)); break;
    case 2: write_digits(picture, out, digits_of("%d%02d%04d", m, d, y)); break;
    case 3: write_digits(picture, out, digits_of("%02d%04d", d, y)), write_text(out, 0, locale.month_abbreviation(m), 3); break;
    case 4: {
      std::string name = locale.month_name(m);
      int room = 0;
      while (room < w && !is_digit_role(template_role(picture, room))) ++room;
      room = room > 0 ? room - 1 : 0;  // the name area ends before the blank that precedes the day
      write_digits(picture, out, digits_of("%02d%04d", d, y));
      write_text(out, 0, name, room);
      // Must come last: the shift moves the digits away from the template places by which
      // write_digits finds them.
      close_up(picture, out, std::min<size_t>(name.size(), room));
      break;
    }
    case 5: write_digits(picture, out, digits_of("%d%02d%02d", d, m, yy)); break;
    case 6: write_digits(picture, out, digits_of("%d%02d%04d", d, m, y)); break;
    // The digits go wherever the template has digit places, but the month always starts at place
    // 3.
    case 7: write_digits(picture, out, digits_of("%d%02d", d, yy)), write_text(out, 3, locale.month_abbreviation(m), 3); break;
    case 8: write_digits(picture, out, digits_of("%d%04d", d, y)), write_text(out, 3, locale.month_abbreviation(m), 3); break;
    case 9: case 11: write_digits(picture, out, digits_of("%02d%02d%02d", yy, m, d)); break;
    case 10: case 12: write_digits(picture, out, digits_of("%04d%02d%02d", y, m, d)); break;
    default: break;
  }
  return out;
}

std::string deformat_date(const Locale& locale, const uint8_t* picture, const std::string& shown) {
  // A text that lacks a part comes back as "0", the number a blank-when-zero picture shows as
  // blanks.
  return std::to_string(read_date(locale, picture[kPicIntDigits], shown));
}

std::string format_time(const Locale& locale, const uint8_t* picture, const std::string& value) {
  int32_t t = whole_number(read_decimal(value));
  int w = picture_width(picture);
  if (t == 0 && (picture[kPicFlags] & kPicBlankWhenZero)) return std::string(w, ' ');
  std::string out = template_start(picture);
  if (!is_time(t)) return out;
  int h, m, s, hs;
  time_of(t, h, m, s, hs);
  int format = picture[kPicIntDigits];
  // Midnight is shown with hour 24, except in format 3. Format 4 shows seconds, so half a minute
  // past midnight keeps hour 0 there, while formats without seconds still show 24.
  bool midnight = h == 0 && m == 0 && (format != 4 || s == 0);
  if (format == 3) {
    // The half of the day is taken from the 24-hour value, so this comes before the hour is
    // reduced: 0 becomes 12, 12 stays and 13 becomes 1.
    write_text(out, 5, h < 12 ? locale.am() : locale.pm(), 2);
    h = h == 0 ? 12 : (h > 12 ? h - 12 : h);
  } else if (midnight) {
    h = 24;
  }
  if (format == 2) write_digits(picture, out, digits_of("%02d%02d", h, m));
  else if (format == 4) write_digits(picture, out, digits_of("%d%02d%02d", h, m, s));
  else write_digits(picture, out, digits_of("%d%02d", h, m));
  // Zero filling: blank digit positions after the first become 0.
  bool first = true;
  for (int i = 0; i < w; ++i) {
    if (!is_digit_role(template_role(picture, i))) continue;
    // The first digit place may stay blank, so five past nine keeps a blank before the 9.
    if (!first && out[i] == ' ') out[i] = '0';
    first = false;
  }
  return out;
}

std::string deformat_time(const Locale& locale, const uint8_t* picture, const std::string& shown) {
  Scanner s{locale, shown};
  int format = picture[kPicIntDigits];
  int h = 0, m = 0, sec = 0;
  if (format == 2) {
    int n = s.number();
    // The digits are one number, so 1430 gives 14 and 30; no digits at all leave both parts 0.
    if (n > 0) h = n / 100, m = n % 100;
  } else {
    h = s.number(), m = s.number();
    if (format == 4) sec = s.number();
    // A missing part counts as 0, so "14" alone is read as 14:00.
    h = h < 0 ? 0 : h, m = m < 0 ? 0 : m, sec = sec < 0 ? 0 : sec;
  }
  // Blank or all-zero text ends here. This test precedes the change of 24 to 0, so a shown
  // midnight of 24:00 still goes through time_number.
  if (h == 0 && m == 0 && sec == 0) return "0";
  if (h == 24) h = 0;
  if (format == 3) {
    std::string word = s.word();
    std::string pm = locale.pm();
    // The first letter decides, so "p" is enough where the locale's text is "PM". 3:00 then
    // becomes 15:00 and 12:15 stays. Without a matching word the time is in the morning, and 12:15
    // becomes 0:15.
    bool afternoon = !word.empty() && !pm.empty() && same_letters(locale, word.substr(0, 1), pm.substr(0, 1));
    if (afternoon && h < 12) h += 12;
    else if (!afternoon && h == 12) h = 0;
  }
  return std::to_string(time_number(h, m, sec, 0));
}

}  // namespace kestrel::values::picture_detail
