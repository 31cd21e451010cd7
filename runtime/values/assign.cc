/*
 * Moves values between operands of any kind by way of a neutral Value. The operand numbers are
 * resolved to descriptors, read_value turns the source into a decimal, float, integer or text, and
 * write_value converts that with the as_ functions to what the destination holds. Stack operands
 * are popped by the read and pushed by the write, so a descriptor for one should be read once per
 * value wanted. Floating-point conversions are bracketed by begin_float and end_float, which share
 * the machine's exception flag.
 */
#include "runtime/values/assign.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "runtime/values/assign_internal.h"
#include "runtime/values/conversions.h"
#include "runtime/values/declarations.h"
#include "runtime/values/errors.h"
#include "runtime/values/picture.h"
#include "runtime/values/resolve.h"
#include "runtime/values/screen_layout.h"
#include "runtime/values/storage.h"

namespace kestrel::values {

namespace internal {

namespace {

std::string cut(std::string text) {
  if (text.size() > kTextValueLimit) text.resize(kTextValueLimit);
  return text;
}

std::string stored_text(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Text into fixed storage: cut to its length or padded with blanks.
void store_text(uint8_t* storage, size_t length, const std::string& text) {
  const size_t n = std::min(length, text.size());
  std::memcpy(storage, text.data(), n);
  std::memset(storage + n, ' ', length - n);
}

// The Value borrows the packed bytes instead of copying them, so the descriptor or storage behind
// them must outlive it and stay unchanged until the value is written.
Value decimal_value_of(const uint8_t* packed, const OperandDesc& d) {
  Value v;
  v.type = Value::Type::Decimal;
  int digits, fraction;
  decimal_digits(d, digits, fraction);
  v.d = static_cast<uint8_t>(digits);
  v.f = static_cast<uint8_t>(fraction);
  v.packed = packed;
  return v;
}

// A screen field covers one row of `length` cells, or, for a text box
// (declaration type 55), its rows of its column count each.
struct ScreenShape {
  int rows = 1;
  int width = 0;
};

// The width falls back to the operand's length when a text box declares no columns, and a box
// declaring no rows still counts as one row.
ScreenShape screen_shape(const OperandDesc& d) {
  ScreenShape s{1, d.length};
  if (d.decl && d.decl[0] == kScreenMultiRow) {
    const ItemRecord box(d.decl);
    s.rows = std::max<int>(1, box.box_rows());
    if (box.box_columns() != 0) s.width = box.box_columns();
  }
  return s;
}

std::string read_screen(Machine& m, const OperandDesc& d) {
  const ScreenShape s = screen_shape(d);
  // A field that is not live reads as blanks of its length, without touching the console.
  if (!screen_live(m, d)) return std::string(std::min<size_t>(d.length, kTextValueLimit), ' ');
  std::string text;
  // Stops reading rows once the limit of 255 characters is reached. If each row yields 80
  // characters, three rows give 240, a fourth gives 320, and the result is cut to 255.
  for (int r = 0; r < s.rows && text.size() < kTextValueLimit; ++r)
    text += m.platform.console.read(d.row + r, d.col, s.width);
  return cut(std::move(text));
}

void show_screen(Machine& m, const OperandDesc& d, const std::string& text) {
  if (!screen_live(m, d)) return;
  const ScreenShape s = screen_shape(d);
  const auto width = static_cast<size_t>(s.width);
  // The text is split purely by width: 12 characters in a box 10 wide put 10 on the first row and
  // 2 on the second. Rows past the end of the text are written as blanks, which erases what they
  // showed before.
  for (int r = 0; r < s.rows; ++r) {
    const size_t from = static_cast<size_t>(r) * width;
    // The test comes first because substr throws when its start lies beyond the end of the text.
    std::string line = from < text.size() ? text.substr(from, width) : std::string();
    line.resize(width, ' ');
    m.platform.console.write(d.row + r, d.col, line, d.attr);
  }
}

// The text a value is read from as a number: a pictured source through its
// picture.
std::string number_source(Machine& m, const Value& v) {
  return v.picture ? picture_deformat(m.locale, v.picture, v.text) : v.text;
}

// A Float64 or Decimal value as a checked double.
double checked_float64(Machine& m, const Value& v) {
  begin_float(m);
  // A Float64 is passed through the check as well, so a NaN or infinity in storage is caught here
  // before it is narrowed or turned into text.
  return end_float(m, v.type == Value::Type::Decimal ? decimal_to_double(v.packed, v.d, v.f) : v.f64);
}

// The text a pictured destination receives: texts as they are, numbers
// through the picture.
std::string pictured_text(Machine& m, const OperandDesc& d, const Value& v) {
  if (v.is_text() || !d.picture) return as_text(m, v);
  return picture_format(m.locale, d.picture, as_text(m, v));
}

void write_decimal(Machine& m, const OperandDesc& d, uint8_t* out, const Value& v) {
  int digits, fraction;
  decimal_digits(d, digits, fraction);
  // Equal digit counts allow the packed bytes to be copied exactly, with no detour through a
  // double. The copy is a memmove because source and destination may be the same storage.
  if (v.type == Value::Type::Decimal && v.d == digits && v.f == fraction) {
    std::memmove(out, v.packed, static_cast<size_t>(decimal_width(digits, fraction)));
    return;
  }
  double x = as_float64(m, v);
  // Checked again because as_float64 hands back a Float64 source unchecked, and a NaN or infinity
  // must not reach the packing.
  begin_float(m);
  x = end_float(m, x);
  pack_decimal(x, digits, fraction, out);
}

TextEntry text_entry(const std::string& text) {
  TextEntry e;
  // The length field is a single byte, so the text is limited before the cast; a longer one would
  // wrap the count.
  e.length = static_cast<uint8_t>(std::min(text.size(), kTextValueLimit));
  std::memcpy(e.chars, text.data(), e.length);
  return e;
}

}  // namespace

Value float64_value_of(double x) {
  Value v;
  v.type = Value::Type::Float64;
  v.f64 = x;
  return v;
}

Value int32_value_of(int32_t x) {
  Value v;
  v.type = Value::Type::Int32;
  v.i = x;
  return v;
}

Value int16_value_of(int16_t x) {
  Value v;
  v.type = Value::Type::Int16;
  v.i = x;
  return v;
}

Value text_value_of(std::string text) {
  Value v;
  v.type = Value::Type::Text;
  v.text = std::move(text);
  return v;
}

// Only held decimals are limited. Integer digits are served first and the fraction gets what they
// leave, so it drops to 0 when the integer digits alone reach the maximum. Reading and writing
// both use this, which keeps their idea of the packed width the same.
void decimal_digits(const OperandDesc& d, int& digits, int& fraction) {
  digits = d.int_digits;
  fraction = d.frac_digits;
  if (d.kind != OperandKind::DecimalHeld) return;
  digits = std::min(digits, kDecimalMaxDigits);
  fraction = std::min(fraction, kDecimalMaxDigits - digits);
}

// Clears any exception left by earlier work, so that end_float reports only what happened in
// between.
void begin_float(Machine& m) { m.platform.signals.clear_fp_exception(); }

double end_float(Machine& m, double result) {
  // The finite test catches a NaN or infinity that was produced or loaded without setting the
  // exception flag.
  if (!m.platform.signals.fp_exception() && std::isfinite(result)) return result;
  // Cleared before raising, so the flag does not linger into later work. Whether the failure
  // raises an error or quietly becomes 0.0 depends on switch M.
  m.platform.signals.clear_fp_exception();
  if (m.switches.yes_or_blank('M')) raise(m, "", kFloatingPointException);
  return 0.0;
}

bool screen_live(Machine& m, const OperandDesc& d) {
  // Row 0 means the operand has no place on the screen. The callback is tested before the call
  // because it may not be set.
  return d.row != 0 && m.screen.field_live && m.screen.field_live(d.module, d.decl);
}

// One case per source kind.
Value read_value(Machine& m, OperandDesc& d) {
  Value v;
  switch (d.kind) {
    case OperandKind::DecimalHeld: return decimal_value_of(d.packed, d);
    case OperandKind::DecimalRef: return decimal_value_of(d.storage, d);
    case OperandKind::Float64Held: return float64_value_of(d.f64);
    case OperandKind::Float64OnStack: return float64_value_of(m.float64_stack.pop());
    case OperandKind::Float64Ref: return float64_value_of(get_f64(d.storage));
    case OperandKind::Int32Held: return int32_value_of(d.i32);
    case OperandKind::Int32OnStack: return int32_value_of(m.int32_stack.pop());
    case OperandKind::Int32Ref: return int32_value_of(get_i32(d.storage));
    case OperandKind::Int16Held: return int16_value_of(d.i16);
    case OperandKind::Int16Ref: return int16_value_of(get_i16(d.storage));
    case OperandKind::UInt8Held:
    case OperandKind::UInt8Ref:
      v.type = Value::Type::UInt8;
      v.i = d.kind == OperandKind::UInt8Held ? d.u8 : d.storage[0];
      return v;
    case OperandKind::TextHeld: return text_value_of(cut(d.text));
    case OperandKind::TextOnStack: {
      const TextEntry e = m.text_stack.pop();
      return text_value_of(stored_text(e.chars, e.length));
    }
    case OperandKind::ScreenText: return text_value_of(read_screen(m, d));
    case OperandKind::TextRef: return text_value_of(stored_text(d.storage, std::min<size_t>(d.length, kTextValueLimit)));
    case OperandKind::ScreenPictured:
      v = text_value_of(read_screen(m, d));
      // The picture is attached only to a live field. One that is not live yields plain blanks,
      // which number_source then uses as they are.
      if (screen_live(m, d)) v.picture = d.picture;
      return v;
    case OperandKind::PicturedRef:
      v = text_value_of(stored_text(d.storage, std::min<size_t>(d.length, kTextValueLimit)));
      v.picture = d.picture;
      return v;
  }
  return v;
}

// One case per destination kind.
void write_value(Machine& m, OperandDesc& d, const Value& v) {
  switch (d.kind) {
    case OperandKind::DecimalHeld: write_decimal(m, d, d.packed, v); return;
    case OperandKind::DecimalRef: write_decimal(m, d, d.storage, v); return;
    case OperandKind::Float64Held: d.f64 = as_float64(m, v); return;
    case OperandKind::Float64OnStack: m.float64_stack.push(as_float64(m, v)); return;
    case OperandKind::Float64Ref: put_f64(d.storage, as_float64(m, v)); return;
    case OperandKind::Int32Held: d.i32 = as_int32(m, v); return;
    case OperandKind::Int32OnStack: m.int32_stack.push(as_int32(m, v)); return;
    case OperandKind::Int32Ref: put_u32(d.storage, static_cast<uint32_t>(as_int32(m, v))); return;
    case OperandKind::Int16Held: d.i16 = as_int16(m, v); return;
    case OperandKind::Int16Ref: put_u16(d.storage, static_cast<uint16_t>(as_int16(m, v))); return;
    case OperandKind::UInt8Held: d.u8 = as_uint8(m, v); return;
    case OperandKind::UInt8Ref: d.storage[0] = as_uint8(m, v); return;
    case OperandKind::TextHeld:
      d.text = cut(as_text(m, v));
      // The length follows the new text, since a held text has no fixed size to pad to.
      d.length = static_cast<uint16_t>(d.text.size());
      return;
    case OperandKind::TextOnStack: m.text_stack.push(text_entry(as_text(m, v))); return;
    case OperandKind::ScreenText: show_screen(m, d, as_text(m, v)); return;
    case OperandKind::TextRef: store_text(d.storage, d.length, as_text(m, v)); return;
    case OperandKind::ScreenPictured: show_screen(m, d, pictured_text(m, d, v)); return;
    case OperandKind::PicturedRef: store_text(d.storage, d.length, pictured_text(m, d, v)); return;
  }
}

double as_float64(Machine& m, const Value& v) {
  switch (v.type) {
    case Value::Type::Decimal: return checked_float64(m, v);
    case Value::Type::Float64: return v.f64;
    case Value::Type::Text: {
      const std::string text = number_source(m, v);
      begin_float(m);
      return end_float(m, text_to_double(text));
    }
    // The integer types share the field i, and a double represents each 32-bit value exactly.
    default: return v.i;
  }
}

int32_t as_int32(Machine& m, const Value& v) {
  switch (v.type) {
    case Value::Type::Decimal:
    case Value::Type::Float64: return narrow_to_int32(checked_float64(m, v));
    case Value::Type::Text: return text_to_int32(number_source(m, v));
    default: return v.i;
  }
}

int16_t as_int16(Machine& m, const Value& v) {
  switch (v.type) {
    case Value::Type::Decimal:
    case Value::Type::Float64: return narrow_to_int16(checked_float64(m, v));
    case Value::Type::Text: return int32_to_int16(text_to_int32(number_source(m, v)));
    // Only an Int32 can exceed 16 bits here, so it goes through the narrowing helper; the default
    // case holds Int16 and UInt8 values, which always fit.
    case Value::Type::Int32: return int32_to_int16(v.i);
    default: return static_cast<int16_t>(v.i);
  }
}

uint8_t as_uint8(Machine& m, const Value& v) {
  switch (v.type) {
    case Value::Type::Decimal:
    case Value::Type::Float64: return narrow_to_uint8(checked_float64(m, v));
    case Value::Type::Text: return static_cast<uint8_t>(text_to_int32(number_source(m, v)) & 0xFF);
    // Integers keep their low byte: 300 becomes 44 and -1 becomes 255. Decimals and floats take
    // the separate narrowing helper instead.
    default: return static_cast<uint8_t>(v.i & 0xFF);
  }
}

std::string as_text(Machine& m, const Value& v) {
  switch (v.type) {
    case Value::Type::Decimal: return decimal_to_text(v.packed, v.d, v.f);
    case Value::Type::Float64: return number_to_text(checked_float64(m, v));
    // The text is returned as stored, even when the value carries a picture; only the numeric
    // conversions go through number_source.
    case Value::Type::Text: return v.text;
    default: return int_to_text(v.i);
  }
}

}  // namespace internal

using internal::read_value;
using internal::write_value;

void assign_desc(Machine& m, OperandDesc& src, OperandDesc& dst) {
  // Storage to storage beyond the length of a value (one Composite into
  // another): every character is copied, so nothing after the 255th is lost.
  if (src.kind == OperandKind::TextRef && dst.kind == OperandKind::TextRef && src.length > kTextValueLimit) {
    // A 400-byte source fills a 300-byte destination with its first 300 bytes; into 500 bytes, all
    // 400 are copied and 100 blanks follow. The memmove allows the two areas to overlap.
    const size_t n = std::min(src.length, dst.length);
    std::memmove(dst.storage, src.storage, n);
    std::memset(dst.storage + n, ' ', dst.length - n);
    return;
  }
  write_value(m, dst, read_value(m, src));
}

void assign(Machine& m, OperandNumber src, OperandNumber dst) {
  // Both operands are resolved before assign_desc reads the source, so a stack source is popped by
  // read_value only after the destination is known.
  OperandDesc s = resolve(m, src, Access::Read);
  OperandDesc d = resolve(m, dst, Access::Write);
  assign_desc(m, s, d);
}

void assign_literal(Machine& m, int16_t literal, OperandNumber dst) {
  OperandDesc s = held_int16(literal);
  OperandDesc d = resolve(m, dst, Access::Write);
  assign_desc(m, s, d);
}

// The held_ functions build descriptors that carry their value inside them, with no storage or
// operand number, so constants can go through assign_desc like any other source.
OperandDesc held_int16(int16_t value) {
  OperandDesc d;
  d.kind = OperandKind::Int16Held;
  d.length = 2;
  d.i16 = value;
  return d;
}

OperandDesc held_int32(int32_t value) {
  OperandDesc d;
  d.kind = OperandKind::Int32Held;
  d.length = 4;
  d.i32 = value;
  return d;
}

OperandDesc held_uint8(uint8_t value) {
  OperandDesc d;
  d.kind = OperandKind::UInt8Held;
  d.length = 1;
  d.u8 = value;
  return d;
}

OperandDesc held_float64(double value) {
  OperandDesc d;
  d.kind = OperandKind::Float64Held;
  d.length = 8;
  d.f64 = value;
  return d;
}

OperandDesc held_text(std::string value) {
  OperandDesc d;
  d.kind = OperandKind::TextHeld;
  // Cut before the length is taken, so that length and text agree and the text fits a value.
  if (value.size() > kTextValueLimit) value.resize(kTextValueLimit);
  d.length = static_cast<uint16_t>(value.size());
  d.text = std::move(value);
  return d;
}

// These three read through read_value, so calling one on a stack descriptor consumes the value.
std::string desc_text(Machine& m, OperandDesc& d) { return internal::as_text(m, read_value(m, d)); }
int32_t desc_int32(Machine& m, OperandDesc& d) { return internal::as_int32(m, read_value(m, d)); }
double desc_float64(Machine& m, OperandDesc& d) { return internal::as_float64(m, read_value(m, d)); }

std::string text_value(Machine& m, OperandNumber op) {
  OperandDesc d = resolve(m, op, Access::Read);
  return desc_text(m, d);
}

// TABLEGET and TABLEADD read their position operand through this, so text, decimal or float
// operands are converted to an Int32 as well.
int32_t int32_value(Machine& m, OperandNumber op) {
  OperandDesc d = resolve(m, op, Access::Read);
  return desc_int32(m, d);
}

double float64_value(Machine& m, OperandNumber op) {
  OperandDesc d = resolve(m, op, Access::Read);
  return desc_float64(m, d);
}

}  // namespace kestrel::values
