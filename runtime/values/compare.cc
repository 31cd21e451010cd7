/*
 * Compares two operands and leaves -1, 0 or 1 in m.compare_flag as the first is less, equal or
 * greater. compare() resolves both, then compare_desc() picks a common form from their kinds:
 * Float64 when either is in the float family or just one is text, Int32 or Int16 between integers,
 * and text order between two texts. The first operand is read before the second, which matters
 * when reading pops a stack.
 */
#include <string>

#include "runtime/values/assign.h"
#include "runtime/values/assign_internal.h"
#include "runtime/values/resolve.h"

namespace kestrel::values {

namespace {

using internal::Value;

// How the first operand's kind compares.
enum class Family { Float, Int32, Small, Text };

// Relies on the numeric order of OperandKind: a kind added in the middle shifts these limits, and
// those of clear_desc in clear.cc too.
Family family(OperandKind k) {
  const int code = static_cast<int>(k);
  if (code <= 4) return Family::Float;
  if (code <= 7) return Family::Int32;
  if (code <= 11) return Family::Small;
  return Family::Text;
}

template <typename T>
int8_t order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Text, PicturedText and Composite storage compares in place (a Composite
// over its whole length); the other text kinds through their text.
struct TextView {
  std::string text;
  const uint8_t* data = nullptr;
  size_t length = 0;
};

TextView text_view(Machine& m, OperandDesc& d) {
  TextView v;
  if (d.kind == OperandKind::TextRef || d.kind == OperandKind::PicturedRef) {
    v.data = d.storage;
    v.length = d.length;
    return v;
  }
  v.text = internal::read_value(m, d).text;
  v.data = reinterpret_cast<const uint8_t*>(v.text.data());
  v.length = v.text.size();
  return v;
}

// Keeps a non-finite value from reaching order(), where a NaN is neither less nor greater and
// would come out as equal.
double checked(Machine& m, double x) {
  internal::begin_float(m);
  return internal::end_float(m, x);
}

int8_t compare_float64(Machine& m, OperandDesc& a, OperandDesc& b) {
  const double x = checked(m, internal::as_float64(m, internal::read_value(m, a)));
  const double y = checked(m, internal::as_float64(m, internal::read_value(m, b)));
  return order(x, y);
}

int8_t compare_int32(Machine& m, OperandDesc& a, OperandDesc& b) {
  const int32_t x = internal::as_int32(m, internal::read_value(m, a));
  const int32_t y = internal::as_int32(m, internal::read_value(m, b));
  return order(x, y);
}

// UInt8 values are zero-extended when read, so 255 stays 255 here and is greater than an Int16 of
// -1.
int8_t compare_int16(Machine& m, OperandDesc& a, OperandDesc& b) {
  const int16_t x = internal::as_int16(m, internal::read_value(m, a));
  const int16_t y = internal::as_int16(m, internal::read_value(m, b));
  return order(x, y);
}

}  // namespace

int compare_texts(const Locale& locale, const uint8_t* a, size_t a_len, const uint8_t* b, size_t b_len) {
  const size_t common = a_len < b_len ? a_len : b_len;
  for (size_t i = 0; i < common; ++i) {
    const uint8_t wa = locale.weight(a[i]), wb = locale.weight(b[i]);
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  // The rest of the longer text: its first character that is not a blank
  // decides, by plain byte value against the blank.
  const bool a_longer = a_len > b_len;
  const uint8_t* rest = a_longer ? a : b;
  for (size_t i = common; i < (a_longer ? a_len : b_len); ++i) {
    if (rest[i] == ' ') continue;
    // A character above the blank makes the longer text the greater: "AB" against "AB!" gives -1,
    // but against "AB" and a tab it gives 1. If only blanks follow, the loop runs out and the
    // texts are equal.
    const int longer_side = rest[i] > ' ' ? 1 : -1;
    return a_longer ? longer_side : -longer_side;
  }
  return 0;
}

void compare_desc(Machine& m, OperandDesc& a, OperandDesc& b) {
  const Family fb = family(b.kind);
  switch (family(a.kind)) {
    case Family::Float:
      m.compare_flag = compare_float64(m, a, b);
      return;
    case Family::Int32:
      // A float or text partner moves the comparison to Float64, which keeps fractions: Int32 2
      // against Float64 2.5 gives -1.
      m.compare_flag = fb == Family::Int32 || fb == Family::Small ? compare_int32(m, a, b) : compare_float64(m, a, b);
      return;
    case Family::Small:
      if (fb == Family::Int32) m.compare_flag = compare_int32(m, a, b);
      else if (fb == Family::Small) m.compare_flag = compare_int16(m, a, b);
      else m.compare_flag = compare_float64(m, a, b);
      return;
    case Family::Text:
      if (fb != Family::Text) {
        m.compare_flag = compare_float64(m, a, b);
        return;
      }
      const TextView x = text_view(m, a);
      const TextView y = text_view(m, b);
      m.compare_flag = static_cast<int8_t>(compare_texts(m.locale, x.data, x.length, y.data, y.length));
      return;
  }
}

void compare(Machine& m, OperandNumber a, OperandNumber b) {
  OperandDesc x = resolve(m, a, Access::Read);
  OperandDesc y = resolve(m, b, Access::Read);
  compare_desc(m, x, y);
}

}  // namespace kestrel::values
