// The journal's check value against its definition, bit by bit, over every
// length up to a few hundred bytes from each start within sixteen bytes (so
// every mix of folded blocks and table steps is met) and over long runs cut
// anywhere between calls.
#include "runtime/files/crc32.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrel::test {
namespace {

uint32_t bitwise(const uint8_t* b, size_t n, uint32_t crc = 0) {
  uint32_t c = ~crc;
  for (size_t i = 0; i < n; ++i) {
    c ^= b[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

std::vector<uint8_t> noise(size_t n) {
  std::vector<uint8_t> b(n);
  uint32_t x = 0x12345678u;
  for (auto& v : b) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(x >> 24);
  }
  return b;
}

TEST(Crc32, EveryShortLengthFromEveryStart) {
  const std::vector<uint8_t> b = noise(320);
  for (size_t start = 0; start < 16; ++start)
    for (size_t n = 0; start + n <= 316; ++n)
      ASSERT_EQ(files::crc32(b.data() + start, n), bitwise(b.data() + start, n)) << start << " " << n;
}

TEST(Crc32, LongRunsAndRunsCarriedAcrossCalls) {
  const std::vector<uint8_t> b = noise((size_t{1} << 20) + 64);
  const struct {
    size_t start, length;
  } runs[] = {{0, 4096}, {1, 4095}, {7, 65537}, {3, size_t{1} << 20}, {13, 1000003}};
  for (const auto& r : runs) {
    const uint32_t want = bitwise(b.data() + r.start, r.length);
    EXPECT_EQ(files::crc32(b.data() + r.start, r.length), want) << r.start << " " << r.length;
    for (size_t cut : {size_t{1}, size_t{15}, size_t{64}, size_t{100}, r.length / 3, r.length - 70}) {
      const uint32_t first = files::crc32(b.data() + r.start, cut);
      EXPECT_EQ(files::crc32(b.data() + r.start + cut, r.length - cut, first), want) << r.length << " " << cut;
    }
  }
  // A register carried in that is not the initial one, on a folded run.
  EXPECT_EQ(files::crc32(b.data(), 200, 0xDEADBEEFu), bitwise(b.data(), 200, 0xDEADBEEFu));
}

}  // namespace
}  // namespace kestrel::test
