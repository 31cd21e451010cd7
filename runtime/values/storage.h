// Storage types and their byte encodings: the encodings of variables in data
// areas and of fields inside data-file records.
//
// UInt8 1 byte; Int16, Int32 two's complement little-endian; Float64 IEEE-754
// little-endian; Decimal packed (sign nibble first: 8 negative, 0 positive,
// then d integer digits and f fraction digits, a trailing 0 nibble when the
// count is even); Text blank-padded, no terminator; PicturedText a Text in a
// picture's display form; Composite a group read and written as one Text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace kestrel::values {

enum class StorageType : uint8_t { Composite = 1, UInt8, Int16, Int32, Float64, Decimal, Text, PicturedText };

// Little-endian access to byte images (no alignment assumed).
inline uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline int16_t get_i16(const uint8_t* p) { return static_cast<int16_t>(get_u16(p)); }
inline int32_t get_i32(const uint8_t* p) { return static_cast<int32_t>(get_u32(p)); }
inline void put_u16(uint8_t* p, uint16_t v) { p[0] = v & 0xFF; p[1] = v >> 8; }
inline void put_u32(uint8_t* p, uint32_t v) {
  p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; p[2] = (v >> 16) & 0xFF; p[3] = v >> 24;
}
inline double get_f64(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}
inline void put_f64(uint8_t* p, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  for (int i = 0; i < 8; ++i) { p[i] = bits & 0xFF; bits >>= 8; }
}
// The three-byte data offset of declaration records: high 8 bits, then the
// low 16 bits little-endian (00 21 04 is 0x0421).
inline uint32_t get_offset24(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 16 | get_u16(p + 1); }
inline void put_offset24(uint8_t* p, uint32_t v) { p[0] = (v >> 16) & 0xFF; put_u16(p + 1, v & 0xFFFF); }

// Bytes of a Decimal of d integer and f fraction digits.
constexpr int decimal_width(int d, int f) { return (d + f + 2) / 2; }

}  // namespace kestrel::values
