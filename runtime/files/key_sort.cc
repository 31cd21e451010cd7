#include "runtime/files/key_sort.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime/values/storage.h"

namespace kestrel::files {
namespace {

// Buckets this small are sorted by comparison.
constexpr size_t kSmallBucket = 48;

// Bytes [depth, depth + 8) of an entry's key form, most significant first;
// bytes past the key form count as zero.
uint64_t prefix_at(const uint8_t* entry, uint32_t depth, uint16_t key_length) {
  const uint8_t* p = entry + 4 + depth;
  if (depth + 8 <= key_length) {
    return uint64_t{p[0]} << 56 | uint64_t{p[1]} << 48 | uint64_t{p[2]} << 40 | uint64_t{p[3]} << 32 |
           uint64_t{p[4]} << 24 | uint64_t{p[5]} << 16 | uint64_t{p[6]} << 8 | uint64_t{p[7]};
  }
  uint64_t v = 0;
  for (uint32_t i = 0; i < 8; ++i) v = v << 8 | (depth + i < key_length ? p[i] : 0u);
  return v;
}

uint32_t record_of(const SortItem& x) { return values::get_u32(x.entry); }

// A range of items whose key forms share their first depth + byte bytes;
// the prefixes hold the bytes from `depth`.
struct Bucket {
  size_t lo, hi;
  uint32_t depth;
  uint32_t byte;  // 0..8 within the prefix
};

class Sorter {
 public:
  Sorter(std::vector<SortItem>& items, uint16_t key_length) : a_(items), key_length_(key_length) {}

  void run() {
    for (SortItem& x : a_) x.prefix = prefix_at(x.entry, 0, key_length_);
    std::vector<Bucket> pending{{0, a_.size(), 0, 0}};
    while (!pending.empty()) {
      const Bucket b = pending.back();
      pending.pop_back();
      split(b, pending);
    }
  }

 private:
  // Key forms equal from `depth` + 8 on are ordered by record number.
  bool less(const SortItem& x, const SortItem& y, uint32_t depth) const {
    if (x.prefix != y.prefix) return x.prefix < y.prefix;
    const uint32_t from = depth + 8;
    if (from < key_length_) {
      const int c = std::memcmp(x.entry + 4 + from, y.entry + 4 + from, key_length_ - from);
      if (c != 0) return c < 0;
    }
    return record_of(x) < record_of(y);
  }

  // Equal key forms: by record number (already so when the records came in
  // slot order).
  void by_record(size_t lo, size_t hi) {
    const auto first = a_.begin() + static_cast<std::ptrdiff_t>(lo), last = a_.begin() + static_cast<std::ptrdiff_t>(hi);
    const auto order = [](const SortItem& x, const SortItem& y) { return record_of(x) < record_of(y); };
    if (!std::is_sorted(first, last, order)) std::sort(first, last, order);
  }

  // Sorts a bucket, or splits it by its next byte and queues the parts.
  void split(Bucket b, std::vector<Bucket>& pending) {
    for (;;) {
      const size_t n = b.hi - b.lo;
      if (n < 2) return;
      if (b.depth + b.byte >= key_length_) return by_record(b.lo, b.hi);
      if (n <= kSmallBucket) {
        const uint32_t depth = b.depth;
        std::sort(a_.begin() + static_cast<std::ptrdiff_t>(b.lo), a_.begin() + static_cast<std::ptrdiff_t>(b.hi),
                  [this, depth](const SortItem& x, const SortItem& y) { return less(x, y, depth); });
        return;
      }
      if (b.byte == 8) {
        b.depth += 8;
        b.byte = 0;
        for (size_t i = b.lo; i < b.hi; ++i) a_[i].prefix = prefix_at(a_[i].entry, b.depth, key_length_);
      }
      // Bytes common to the whole bucket are passed over at once.
      uint64_t differ = 0;
      const uint64_t first = a_[b.lo].prefix;
      for (size_t i = b.lo + 1; i < b.hi; ++i) differ |= a_[i].prefix ^ first;
      if (differ == 0) {
        b.byte = 8;
        continue;
      }
      b.byte = std::max<uint32_t>(b.byte, static_cast<uint32_t>(std::countl_zero(differ)) / 8);
      const unsigned shift = 56 - 8 * b.byte;
      size_t count[256] = {};
      for (size_t i = b.lo; i < b.hi; ++i) ++count[(a_[i].prefix >> shift) & 0xFF];
      size_t start[257], next[256];
      start[0] = b.lo;
      for (int k = 0; k < 256; ++k) start[k + 1] = start[k] + count[k];
      std::copy(start, start + 256, next);
      // Each item moves straight to its bucket, the one it displaces on.
      for (unsigned k = 0; k < 256; ++k) {
        while (next[k] < start[k + 1]) {
          SortItem x = a_[next[k]];
          unsigned d = static_cast<unsigned>((x.prefix >> shift) & 0xFF);
          while (d != k) {
            std::swap(x, a_[next[d]++]);
            d = static_cast<unsigned>((x.prefix >> shift) & 0xFF);
          }
          a_[next[k]++] = x;
        }
      }
      for (int k = 0; k < 256; ++k)
        if (count[k] > 1) pending.push_back({start[k], start[k + 1], b.depth, b.byte + 1});
      return;
    }
  }

  std::vector<SortItem>& a_;
  uint16_t key_length_;
};

}  // namespace

void sort_entries(std::vector<SortItem>& items, uint16_t key_length) { Sorter(items, key_length).run(); }

}  // namespace kestrel::files
