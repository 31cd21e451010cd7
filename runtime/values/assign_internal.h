// Internals shared by the assignment table, comparison, arithmetic and
// clearing: the value a source is read as, its conversions to each storage
// type, and the Float64 exception rule.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/values/machine.h"
#include "runtime/values/operand.h"

namespace kestrel::values::internal {

// A source value on its way through the table.
struct Value {
  enum class Type : uint8_t { Decimal, Float64, Int32, Int16, UInt8, Text };
  Type type = Type::Int16;
  double f64 = 0;
  int32_t i = 0;  // Int32, Int16 (sign-extended) and UInt8 (zero-extended)
  // Decimal: the packed bytes, in the descriptor or the storage it was read
  // from (a Value is used before that descriptor goes), and the digit counts.
  const uint8_t* packed = nullptr;
  uint8_t d = 0, f = 0;
  std::string text;
  // A pictured source: read as a number through this picture.
  const uint8_t* picture = nullptr;

  bool is_text() const { return type == Type::Text; }
};

Value float64_value_of(double v);
Value int32_value_of(int32_t v);
Value int16_value_of(int16_t v);
Value text_value_of(std::string text);

// Reads the operand (popping a stack kind, reading the console for a live
// screen field).
Value read_value(Machine& m, OperandDesc& d);
// Writes `v` converted to the destination's type (pushing, storing or
// showing it).
void write_value(Machine& m, OperandDesc& d, const Value& v);

// The value converted by the table's rules.
double as_float64(Machine& m, const Value& v);
int32_t as_int32(Machine& m, const Value& v);
int16_t as_int16(Machine& m, const Value& v);
uint8_t as_uint8(Machine& m, const Value& v);
std::string as_text(Machine& m, const Value& v);

// The Float64 exception rule around one step: clear the platform's flags
// before it; after it, an exception (a flag raised, or a non-finite
// result) raises error 26 when switch M is Y or blank, else the result is 0.
void begin_float(Machine& m);
double end_float(Machine& m, double result);

// The digit counts of a Decimal descriptor: as declared for storage, bounded
// for a held one to what its 16 bytes carry.
void decimal_digits(const OperandDesc& d, int& digits, int& fraction);

// True when the screen field of `d` may be read and written now.
bool screen_live(Machine& m, const OperandDesc& d);

}  // namespace kestrel::values::internal
