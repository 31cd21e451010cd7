#include "runtime/files/crc32.h"

#include <array>

#include "runtime/values/storage.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KESTREL_CRC_FOLDING 1
#endif

namespace kestrel::files {

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

// The tables, for eight bytes a step: table 0 is the remainder of each byte
// value; table k is table 0 carried on by k zero bytes.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

CrcTables make_crc_tables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int b = 0; b < 8; ++b) c = (c & 1) ? kPolynomial ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

// The register carried on over `length` bytes (no XOR before or after).
uint32_t crc_tables(const uint8_t* bytes, size_t length, uint32_t crc) {
  static const CrcTables t = make_crc_tables();
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    const uint32_t low = crc ^ values::get_u32(bytes + i);
    const uint32_t high = values::get_u32(bytes + i + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; i < length; ++i) crc = t[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

#ifdef KESTREL_CRC_FOLDING

// Folding. Sixteen bytes loaded little-endian into a 128-bit register are a
// polynomial of degree below 128 whose bit k is the coefficient of x^(127-k)
// (the first byte's lowest bit is the highest power, as the CRC reads them).
// A register R = H x^64 + L (H in the low half) that stands D bits before
// the data still to come is moved up to it by R x^D mod P, which is
// H (x^(D+64) mod P) + L (x^D mod P). A carry-less product of a 64-bit half
// and a constant c whose bit i stands for x^(32-i) lands in the register
// multiplied by x^32 more, so the constant for a shift of E bits is
// x^(E-32) mod P. What stays is one register that leaves the same remainder
// as all the bytes before it; its sixteen bytes are finished by the tables.

// x^n mod P, with bit i standing for x^(32-i) (the CRC register's order
// moved up one bit).
constexpr uint64_t power_of_x(unsigned n) {
  uint32_t r = 0x80000000u;  // x^0
  for (unsigned i = 0; i < n; ++i) r = (r & 1) ? (r >> 1) ^ kPolynomial : r >> 1;
  return uint64_t{r} << 1;
}

// Shifts of four registers (512 bits) and of one (128 bits): the constant
// for the low half first.
constexpr uint64_t kFold512Low = power_of_x(512 + 64 - 32), kFold512High = power_of_x(512 - 32);
constexpr uint64_t kFold128Low = power_of_x(128 + 64 - 32), kFold128High = power_of_x(128 - 32);

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i r, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(r, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(r, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Carries the register over the first length / 16 * 16 bytes (length at
// least 64) and returns how many bytes it took.
__attribute__((target("pclmul,sse4.1"))) size_t crc_folded(const uint8_t* bytes, size_t length, uint32_t& crc) {
  const __m128i by512 = _mm_set_epi64x(static_cast<int64_t>(kFold512High), static_cast<int64_t>(kFold512Low));
  const __m128i by128 = _mm_set_epi64x(static_cast<int64_t>(kFold128High), static_cast<int64_t>(kFold128Low));
  __m128i r0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i r1 = load(bytes + 16), r2 = load(bytes + 32), r3 = load(bytes + 48);
  size_t at = 64;
  for (; at + 64 <= length; at += 64) {
    r0 = fold(r0, by512, load(bytes + at));
    r1 = fold(r1, by512, load(bytes + at + 16));
    r2 = fold(r2, by512, load(bytes + at + 32));
    r3 = fold(r3, by512, load(bytes + at + 48));
  }
  __m128i r = fold(fold(fold(r0, by128, r1), by128, r2), by128, r3);
  for (; at + 16 <= length; at += 16) r = fold(r, by128, load(bytes + at));
  alignas(16) uint8_t last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), r);
  crc = crc_tables(last, sizeof last, 0);
  return at;
}

bool can_fold() {
  static const bool yes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return yes;
}

#endif

}  // namespace

uint32_t crc32(const uint8_t* bytes, size_t length, uint32_t crc) {
  crc = ~crc;
#ifdef KESTREL_CRC_FOLDING
  if (length >= 64 && can_fold()) {
    const size_t done = crc_folded(bytes, length, crc);
    bytes += done;
    length -= done;
  }
#endif
  return ~crc_tables(bytes, length, crc);
}

}  // namespace kestrel::files
