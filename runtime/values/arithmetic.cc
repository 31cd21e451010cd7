/*
 * Adds, subtracts and joins operand values in place. The operand-number functions resolve their
 * operands to descriptors and pass them to the descriptor forms, which read both values, compute
 * in the destination's type and store through write_value. Stack operands are popped by reading,
 * so the order of the reads decides which operand gets the top value.
 */
#include <cstdint>
#include <string>

#include "runtime/values/assign.h"
#include "runtime/values/assign_internal.h"
#include "runtime/values/conversions.h"
#include "runtime/values/resolve.h"

namespace kestrel::values {

namespace {

using internal::Value;

// dst := dst + sign x src in the destination's arithmetic.
void combine(Machine& m, OperandDesc& src, OperandDesc& dst, int sign) {
  // The destination is read first: with both on one stack, it takes the top value.
  const Value d = internal::read_value(m, dst);
  const Value s = internal::read_value(m, src);
  const int code = static_cast<int>(dst.kind);
  // The ranges test enumerator values, so reordering OperandKind would change the arithmetic
  // chosen.
  if (code >= 5 && code <= 7) {
    // Unsigned arithmetic makes overflow wrap: 2147483647 + 1 gives -2147483648.
    const auto a = static_cast<uint32_t>(internal::as_int32(m, d));
    const auto b = static_cast<uint32_t>(internal::as_int32(m, s));
    internal::write_value(m, dst, internal::int32_value_of(static_cast<int32_t>(sign > 0 ? a + b : a - b)));
  } else if (code >= 8 && code <= 11) {
    const auto a = static_cast<uint16_t>(internal::as_int16(m, d));
    const auto b = static_cast<uint16_t>(internal::as_int16(m, s));
    // A UInt8 destination is narrowed again on writing: 255 + 1 is 256 here and is stored as 0.
    const auto r = static_cast<uint16_t>(sign > 0 ? a + b : a - b);
    internal::write_value(m, dst, internal::int16_value_of(static_cast<int16_t>(r)));
  } else {
    const double a = internal::as_float64(m, d);
    const double b = internal::as_float64(m, s);
    // Follows the conversions, which do their own checks, so the flags now cover the sum alone.
    internal::begin_float(m);
    const double r = internal::end_float(m, sign > 0 ? a + b : a - b);
    internal::write_value(m, dst, internal::float64_value_of(r));
  }
}

void combine(Machine& m, OperandDesc&& src, OperandNumber dst, int sign) {
  OperandDesc d = resolve(m, dst, Access::Write);
  combine(m, src, d, sign);
}

}  // namespace

void add_desc(Machine& m, OperandDesc& src, OperandDesc& dst) { combine(m, src, dst, +1); }
void subtract_desc(Machine& m, OperandDesc& src, OperandDesc& dst) { combine(m, src, dst, -1); }

void add(Machine& m, OperandNumber src, OperandNumber dst) { combine(m, resolve(m, src, Access::Read), dst, +1); }
void subtract(Machine& m, OperandNumber src, OperandNumber dst) {
  combine(m, resolve(m, src, Access::Read), dst, -1);
}
void increment(Machine& m, OperandNumber op) { combine(m, held_int16(1), op, +1); }
void decrement(Machine& m, OperandNumber op) { combine(m, held_int16(1), op, -1); }

void concatenate_desc(Machine& m, OperandDesc& src, OperandDesc& dst) {
  // Here the source is popped first, unlike in combine.
  const std::string tail = internal::as_text(m, internal::read_value(m, src));
  std::string text = internal::as_text(m, internal::read_value(m, dst)) + tail;
  if (text.size() > kTextValueLimit) text.resize(kTextValueLimit);
  internal::write_value(m, dst, internal::text_value_of(std::move(text)));
}

void concatenate(Machine& m, OperandNumber src, OperandNumber dst) {
  OperandDesc s = resolve(m, src, Access::Read);
  OperandDesc d = resolve(m, dst, Access::Write);
  concatenate_desc(m, s, d);
}

}  // namespace kestrel::values
