/*
 * Turns a picture's notation into record bytes: a header, then a character and a role for each
 * display position. The class letter picks the route. Numeric, exponent and pattern notations have
 * their options read first, because the decimal comma changes how the template is parsed into a
 * Layout; date and time formats fill a Layout from a fixed table instead. Both routes meet in
 * record_from, after which the fields special to the class are added, while a string picture is a
 * header alone. Faults travel up as a failed Layout or absent Options and end as an empty vector.
 */
#include "runtime/values/picture_notation.h"

#include <cctype>
#include <optional>

#include "runtime/values/picture_record.h"

namespace kestrel::values {
namespace {

struct Position {
  uint8_t ch;
  // A role from kRoleMask, with flags such as kRoleBlankZero added, so comparisons must mask it
  // first.
  uint8_t role;
};

// What a template parse collects besides the positions.
struct Layout {
  std::vector<Position> pos;
  // Mantissa digits only; exponent digits are left out. Without a point, all of them count as
  // integer digits.
  int int_digits = 0, frac_digits = 0;
  // Indexes into pos, -1 while the symbol has not been met. Once mark is set, further digits
  // belong to the exponent.
  int point = -1, lead = -1, trail = -1, mark = -1;
  uint8_t lead_char = 0, trail_char = 0;
  std::string currency;
  bool failed = false;
};

struct Options {
  // At most one of fill, fixed and keep may be set.
  bool blank = false, fill = false, fixed = false, keep = false, comma = false;
  uint8_t fill_char = 0;
};

// The cast is needed because isalpha is undefined for negative char values other than EOF.
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int count_digits(const Layout& l) {
  int n = 0;
  for (const auto& p : l.pos) n += is_digit_role(p.role & kRoleMask);
  return n;
}

// Options after a template; only blank-when-zero unless `numeric`.
std::optional<Options> parse_options(const std::string& text, bool numeric) {
  Options o;
  // f takes the next character whatever it is, so "fx" fills with x and does not ask for fixed
  // symbols. An f at the very end has nothing to take and makes the options invalid.
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == 'b') o.blank = true;
    else if (numeric && c == 'f' && i + 1 < text.size()) o.fill = true, o.fill_char = text[++i];
    else if (numeric && c == 'x') o.fixed = true;
    else if (numeric && c == 'k') o.keep = true;
    else if (numeric && c == 'c') o.comma = true;
    else return std::nullopt;
  }
  // These three each settle where sign and currency go, so a pair such as "xk" adds up to 2 and is
  // refused; b and c combine with any of them.
  if (o.fixed + o.keep + o.fill > 1) return std::nullopt;
  return o;
}

void add(Layout& l, uint8_t ch, uint8_t role) { l.pos.push_back({ch, role}); }
// For the symbol parser: the character was taken (as a position, or as a fault).
bool taken(Layout& l, uint8_t ch, uint8_t role) {
  add(l, ch, role);
  return true;
}
bool fault(Layout& l) {
  // Returning true stops parse_template from also adding the character as a literal.
  l.failed = true;
  return true;
}

void add_digit(Layout& l, bool blank_zero) {
  uint8_t role = l.mark >= 0 ? kRoleExpDigit : kRoleDigit;
  // A z in the exponent loses its blanking flag and acts like #, as exponents are shown
  // zero-filled.
  add(l, ' ', static_cast<uint8_t>(role | (blank_zero && l.mark < 0 ? kRoleBlankZero : 0)));
  if (l.mark >= 0) return;
  (l.point >= 0 ? l.frac_digits : l.int_digits)++;
}

// A group separator is blanked left of the number when the digit before it is.
void add_separator(Layout& l, char ch) {
  // Stays 0 when no digit comes before the separator. In zzz,zz# the nearest digit is a z, so the
  // comma can blank; in ###,### it always shows.
  uint8_t extra = 0;
  for (auto it = l.pos.rbegin(); it != l.pos.rend(); ++it)
    if ((it->role & kRoleMask) == kRoleDigit) {
      extra = it->role & kRoleBlankZero;
      break;
    }
  add(l, static_cast<uint8_t>(ch), static_cast<uint8_t>(kRoleSeparator | extra));
}

// The symbols of numeric and exponent templates; false when `c` is none.
bool add_number_symbol(Layout& l, const std::string& body, size_t& i, const Options& o, bool exponent) {
  char c = body[i];
  // Decides the meaning of a minus: a leading sign place before the first digit, a trailing one
  // after it.
  bool before_digits = count_digits(l) == 0;
  char point = o.comma ? ',' : '.', group = o.comma ? '.' : ',';
  int here = static_cast<int>(l.pos.size());
  if (l.mark >= 0) {  // after the exponent mark: only its sign and digits
    // The sign is accepted only directly after the mark; later on it is a fault.
    if ((c == '+' || c == '-') && here == l.mark + 1) return taken(l, static_cast<uint8_t>(c), kRoleExpSign);
    return fault(l);
  }
  if (exponent && c == 'E') {
    if (before_digits) return fault(l);
    l.mark = here;
    return taken(l, 'E', kRoleExpMark);
  }
  if (c == point) {
    if (l.point >= 0) return fault(l);
    l.point = here;
    return taken(l, static_cast<uint8_t>(c), kRolePoint);
  }
  if (c == group) {
    add_separator(l, c);
    return true;
  }
  if ((c == '-' || c == '(') && before_digits) {
    if (l.lead >= 0) return fault(l);
    l.lead = here, l.lead_char = static_cast<uint8_t>(c);
    // The place holds a blank in the template, and lead_char keeps the character that a negative
    // value shows there.
    return taken(l, ' ', kRoleLeadSign);
  }
  // In (zz#) the closing bracket becomes the trailing sign place. In the exponent class these
  // characters fall through and become literals.
  if ((c == '-' || c == ')') && !before_digits && !exponent) {
    if (l.trail >= 0) return fault(l);
    l.trail = here, l.trail_char = static_cast<uint8_t>(c);
    return taken(l, ' ', kRoleTrailSign);
  }
  if (c == '$' && before_digits) {
    l.currency += '$';
    return taken(l, '$', kRoleCurrency);
  }
  if (c == '[' && before_digits) {
    size_t end = body.find(']', i + 1);
    if (end == std::string::npos || end == i + 1) return fault(l);
    // Each character between the brackets takes a display position; the brackets take none.
    for (size_t k = i + 1; k < end; ++k) l.currency += body[k], add(l, static_cast<uint8_t>(body[k]), kRoleCurrency);
    // Leaves i on the closing bracket, which the caller's loop then steps over.
    i = end;
    return true;
  }
  return false;
}

Layout parse_template(const std::string& body, int cls, const Options& o) {
  Layout l;
  bool number = cls == kNumericPicture || cls == kExponentPicture;
  for (size_t i = 0; i < body.size() && !l.failed; ++i) {
    char c = body[i];
    if (c == '\\') {
      if (i + 1 == body.size()) l.failed = true;
      else add(l, static_cast<uint8_t>(body[++i]), kRoleLiteral);
    } else if (c == '#' || c == 'z') {
      // No digit may follow a trailing sign, so ##-## is not a valid numeric template.
      if (l.trail >= 0) l.failed = true;
      else add_digit(l, c == 'z');
    } else if (!number || !add_number_symbol(l, body, i, o, cls == kExponentPicture)) {
      if (l.mark >= 0) l.failed = true;
      else add(l, static_cast<uint8_t>(c), kRoleLiteral);
    }
  }
  // An exponent template needs the mark, its sign and at least one more position: in #.###E+# the
  // mark is at 5 and the size is 8. The size test comes first so that the role lookup stays within
  // pos.
  if (cls == kExponentPicture &&
      (l.mark < 0 || l.pos.size() < static_cast<size_t>(l.mark) + 3 || l.pos[l.mark + 1].role != kRoleExpSign))
    l.failed = true;
  // A currency text must not read as part of the number.
  if (l.currency.size() > static_cast<size_t>(kPicCurrencyMax) || l.currency.find_first_of("-(0123456789") != std::string::npos)
    l.failed = true;
  return l;
}

// The header fields every class with a template shares.
std::vector<uint8_t> record_from(const Layout& l, int cls, bool blank) {
  // Callers must pass 1 to 255 positions with at least one digit among them: the width is one
  // byte, and the writes after the loop rely on a last position and a first digit.
  int w = static_cast<int>(l.pos.size());
  std::vector<uint8_t> r(kPicHeaderSize + 2 * w, 0);
  r[kPicWidth] = static_cast<uint8_t>(w);
  r[kPicFlags] = static_cast<uint8_t>(cls | kPicAlwaysSet | (blank ? kPicBlankWhenZero : 0));
  int first = -1, last = -1, entry = -1;
  for (int i = 0; i < w; ++i) {
    r[kPicHeaderSize + 2 * i] = l.pos[i].ch;
    r[kPicHeaderSize + 2 * i + 1] = l.pos[i].role;
    if (!is_digit_role(l.pos[i].role & kRoleMask)) continue;
    if (first < 0) first = i;
    last = i;
    // Ends on the last mantissa digit before the point: zz#.## gives first 0, last 5 and entry 2.
    // With no such digit, as in .##, entry falls back to last.
    if ((l.pos[i].role & kRoleMask) == kRoleDigit && (l.point < 0 || i < l.point)) entry = i;
  }
  r[kPicHeaderSize + 2 * (w - 1) + 1] |= kRoleLast;
  r[kPicFirstInput] = static_cast<uint8_t>(first);
  r[kPicLastInput] = static_cast<uint8_t>(last);
  r[kPicEntryPos] = static_cast<uint8_t>(entry >= 0 ? entry : last);
  return r;
}

void fill_number_fields(std::vector<uint8_t>& r, const Layout& l, int cls, const Options& o) {
  r[kPicIntDigits] = static_cast<uint8_t>(l.int_digits);
  r[kPicFracDigits] = static_cast<uint8_t>(l.frac_digits);
  if (l.lead >= 0) r[kPicLeadSignPos] = static_cast<uint8_t>(l.lead);
  if (cls == kExponentPicture) {
    // The exponent class uses this byte for the position of the mark, where format_exponent looks
    // for it. The remaining fields are numeric only, hence the early return.
    r[kPicLeadSign] = static_cast<uint8_t>(l.mark);
    return;
  }
  if (l.point >= 0) r[kPicPointPos] = static_cast<uint8_t>(l.point), r[kPicPointChar] = o.comma ? ',' : '.';
  r[kPicLeadSign] = l.lead_char;
  if (l.trail >= 0) r[kPicTrailSignPos] = static_cast<uint8_t>(l.trail), r[kPicTrailSign] = l.trail_char;
  if (o.fill) r[kPicFill] = o.fill_char;
  for (size_t i = 0; i < l.currency.size(); ++i) r[kPicCurrency + i] = static_cast<uint8_t>(l.currency[i]);
  // The currency length itself is the start of the option byte and the flags are added on top, so
  // it must stay within kPicCurrencyMax, which parse_template checks.
  uint8_t opt = static_cast<uint8_t>(l.currency.size());
  if (!l.currency.empty()) opt |= kOptCurrency;
  if (l.lead >= 0) opt |= kOptLeadSign;
  if (l.trail >= 0) opt |= kOptTrailSign;
  if (o.fill) opt |= kOptFill;
  // Fixed symbols keep this flag too; place_symbols tells the two apart by kPicFixed.
  if (!o.fill && !o.keep) opt |= kOptFloating;
  r[kPicOptions] = opt;
  if (o.fixed) r[kPicFixed] = kFixedSymbols;
}

std::vector<uint8_t> compile_template_class(const std::string& n, int cls) {
  size_t close = n.rfind(n[0]);
  // The class letter was not found a second time, so the template is never closed.
  if (close == 0) return {};
  auto o = parse_options(n.substr(close + 1), cls == kNumericPicture);
  if (!o) return {};
  Layout l = parse_template(n.substr(1, close - 1), cls, *o);
  // Establishes what record_from requires; 255 is the most a one-byte width can hold.
  if (l.failed || l.pos.empty() || l.pos.size() > 255 || count_digits(l) == 0) return {};
  auto r = record_from(l, cls, o->blank);
  if (cls == kPatternPicture) r[kPicPatternDigits] = static_cast<uint8_t>(count_digits(l));
  else fill_number_fields(r, l, cls, *o);
  return r;
}

// The layouts of date and time formats: # digit, S separator, N name area.
const char* date_layout(int format) {
  static const char* const kLayouts[12] = {"##S##S##",    "##S##S####",         "NNN ##S####", "NNNNNNNNN ##S ####",
                                           "##S##S##",    "##S##S####",         "##SNNNS##",   "##SNNNS####",
                                           "##S##S##",    "####S##S##",         "######",      "########"};
  // The format must already be checked to lie in 1 to 12, as nothing here guards the index.
  return kLayouts[format - 1];
}
const char* time_layout(int format) {
  static const char* const kLayouts[4] = {"##S##", "####", "##S##NN", "##S##S##"};
  return kLayouts[format - 1];
}
char default_separator(int cls, int format) {
  if (cls == kTimePicture) return ':';
  if (format == 3 || format == 4) return ',';
  return format == 7 || format == 8 ? '-' : '/';
}

std::vector<uint8_t> compile_date_time(const std::string& n, int cls) {
  size_t i = 1;
  int format = 0;
  while (i < n.size() && is_digit(n[i]) && format < 100) format = format * 10 + (n[i++] - '0');
  // Reading stops once the number reaches 100, so a long run of digits cannot overflow and is
  // refused here.
  if (format < 1 || format > (cls == kDatePicture ? 12 : 4)) return {};
  std::string layout = cls == kDatePicture ? date_layout(format) : time_layout(format);
  bool takes_separator = layout.find('S') != std::string::npos;
  char sep = default_separator(cls, format);
  // A letter is left for the options, so d1b keeps the default slash and sets blank when zero,
  // while d1-b changes the separator first.
  if (i < n.size() && !is_letter(n[i]) && !is_digit(n[i])) {
    // Layouts of digits alone, such as date formats 11 and 12, have no place to show one.
    if (!takes_separator) return {};
    sep = n[i++];
  }
  auto o = parse_options(n.substr(i), false);
  if (!o) return {};
  Layout l;
  for (char c : layout) {
    if (c == '#') add_digit(l, false);
    else add(l, c == 'S' ? static_cast<uint8_t>(sep) : ' ', kRoleLiteral);
  }
  auto r = record_from(l, cls, o->blank);
  // Dates and times have no integer or fraction counts, so those bytes carry the format number
  // and, for dates with separators, the separator.
  r[kPicIntDigits] = static_cast<uint8_t>(format);
  if (cls == kDatePicture && takes_separator) r[kPicFracDigits] = static_cast<uint8_t>(sep);
  return r;
}

std::vector<uint8_t> compile_string(const std::string& n) {
  // One to three digits after the letter, which also keeps the sum below at 999 or less.
  if (n.size() < 2 || n.size() > 4) return {};
  int w = 0;
  for (size_t i = 1; i < n.size(); ++i) {
    if (!is_digit(n[i])) return {};
    w = w * 10 + (n[i] - '0');
  }
  if (w < 1 || w > 255) return {};
  // No position entries follow the header, since a string picture has only a width.
  std::vector<uint8_t> r(kPicHeaderSize, 0);
  r[kPicWidth] = static_cast<uint8_t>(w);
  r[kPicFlags] = kStringPicture | kPicAlwaysSet;
  return r;
}

}  // namespace

std::vector<uint8_t> compile_picture(const std::string& notation) {
  if (notation.empty()) return {};
  switch (notation[0]) {
    case 'n': return compile_template_class(notation, kNumericPicture);
    case 'e': return compile_template_class(notation, kExponentPicture);
    case 'p': return compile_template_class(notation, kPatternPicture);
    case 'd': return compile_date_time(notation, kDatePicture);
    case 't': return compile_date_time(notation, kTimePicture);
    case 's': return compile_string(notation);
    default: return {};
  }
}

}  // namespace kestrel::values
