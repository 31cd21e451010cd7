// Operand numbers, operand kinds and the operand descriptor.
//
// An operand number is 16 bits: -2, -3, -4 the tops of the Int32, Float64
// and Text stacks, -5 the array element selected by the last subscript, -1
// and -6 no operand; otherwise bit 15 picks the global declaration table and
// bits 0..14 are the byte offset of the declaration record in the table.
// resolve() (resolve.h) turns an operand number into an `OperandDesc` of one
// of eighteen kinds; the kind is the row and column of the assignment table.
// Descriptors live only for the operation that builds them.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel::values {

using OperandNumber = int16_t;

constexpr OperandNumber kNoOperand = -1;
constexpr OperandNumber kNoOperandAlt = -6;
constexpr OperandNumber kInt32Top = -2;
constexpr OperandNumber kFloat64Top = -3;
constexpr OperandNumber kTextTop = -4;
constexpr OperandNumber kElement = -5;
constexpr uint16_t kGlobalBit = 0x8000;

constexpr OperandNumber global_operand(uint16_t offset) { return static_cast<OperandNumber>(kGlobalBit | offset); }

enum class OperandKind : uint8_t {
  DecimalHeld = 0,
  DecimalRef = 1,
  Float64Held = 2,
  Float64OnStack = 3,
  Float64Ref = 4,
  Int32Held = 5,
  Int32OnStack = 6,
  Int32Ref = 7,
  Int16Held = 8,
  Int16Ref = 9,
  UInt8Held = 10,
  UInt8Ref = 11,
  TextHeld = 12,
  TextOnStack = 13,
  ScreenText = 14,
  TextRef = 15,
  ScreenPictured = 16,
  PicturedRef = 17,
};
constexpr int kOperandKinds = 18;

constexpr bool is_numeric_kind(OperandKind k) { return static_cast<int>(k) <= 11; }
constexpr bool is_text_kind(OperandKind k) { return static_cast<int>(k) >= 12; }
constexpr bool is_integer_kind(OperandKind k) { return static_cast<int>(k) >= 5 && static_cast<int>(k) <= 11; }

struct Module;

enum class Access : uint8_t { Read, Write };

// A resolved operand. For held kinds the value is in the descriptor; for the
// Ref kinds `storage` points into a data area (or a stack entry); screen
// kinds carry their absolute place and display attribute.
struct OperandDesc {
  OperandKind kind = OperandKind::Int16Held;
  const uint8_t* decl = nullptr;   // the declaration record (type byte first); null for specials
  Module* module = nullptr;        // owner of the declaration table and data area
  uint16_t length = 0;             // characters for text kinds, bytes for numbers
  const uint8_t* picture = nullptr;  // picture record from its display-width byte, or null
  uint8_t row = 0, col = 0;        // screen fields: absolute place on the console
  uint8_t reserved = 0;
  uint8_t attr = 0;                // screen fields: display attribute
  uint8_t int_digits = 0, frac_digits = 0;  // Decimal
  uint8_t* storage = nullptr;      // Ref kinds: the value's bytes

  // Held values.
  double f64 = 0;
  int32_t i32 = 0;
  int16_t i16 = 0;
  uint8_t u8 = 0;
  uint8_t packed[16] = {};  // DecimalHeld
  std::string text;         // TextHeld, up to 255 characters
};

}  // namespace kestrel::values
