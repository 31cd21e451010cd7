/*
 * Compares entries by one key and finds a key by binary search. compare_keys() picks the
 * comparison from the key's order, and search() treats the entry buffer as one more entry, so
 * stored and wanted keys go through the same code.
 */
#include "runtime/tables/table_key.h"

#include <algorithm>
#include <cstring>

namespace kestrel::tables {
namespace {

template <typename T>
int order(T a, T b) {
  // Uses only "less than", so a NaN on either side compares as equal.
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The key's bytes of an entry, blank-padded, little-endian read.
uint64_t unsigned_of(const TableKey& k, const EntryView& e) {
  uint64_t v = 0;
  // Starts at the last byte, the most significant one.
  for (int i = k.length - 1; i >= 0; --i) v = v << 8 | e.at(k.offset + static_cast<size_t>(i));
  return v;
}

int64_t signed_of(const TableKey& k, const EntryView& e) {
  const uint64_t v = unsigned_of(k, e);
  const int bits = 8 * k.length;
  if (bits >= 64) return static_cast<int64_t>(v);
  const uint64_t sign = uint64_t{1} << (bits - 1);
  // Extends the sign of a short key: bytes FE FF read as 0xFFFE, the XOR with 0x8000 gives 0x7FFE,
  // and subtracting 0x8000 gives -2. Eight-byte keys return earlier, as they fill the type
  // already.
  return static_cast<int64_t>((v ^ sign) - sign);
}

double float_of(const TableKey& k, const EntryView& e) {
  uint8_t b[8];
  for (size_t i = 0; i < 8; ++i) b[i] = e.at(k.offset + i);
  return values::get_f64(b);
}

// Nibble i of a packed decimal (0 = the sign nibble).
uint8_t nibble(const TableKey& k, const EntryView& e, int i) {
  const uint8_t byte = e.at(k.offset + static_cast<size_t>(i / 2));
  return i % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

int compare_decimals(const TableKey& k, const EntryView& a, const EntryView& b) {
  const int digits = k.digits + k.fraction;
  int magnitude = 0;
  bool a_zero = true, b_zero = true;
  for (int i = 1; i <= digits; ++i) {
    const uint8_t x = nibble(k, a, i), y = nibble(k, b, i);
    // The first differing digit settles the magnitude; the loop goes on because the zero tests
    // need every digit.
    if (magnitude == 0 && x != y) magnitude = x < y ? -1 : 1;
    a_zero = a_zero && x == 0;
    b_zero = b_zero && y == 0;
  }
  // A zero with a negative sign nibble counts as not negative, so it equals plain zero.
  const bool a_negative = !a_zero && (nibble(k, a, 0) & 0x8) != 0;
  const bool b_negative = !b_zero && (nibble(k, b, 0) & 0x8) != 0;
  if (a_negative != b_negative) return a_negative ? -1 : 1;
  // Between two negatives the larger magnitude is the smaller number: for -12 and -15 the digits
  // give -1, which is turned into 1.
  return a_negative ? -magnitude : magnitude;
}

int compare_texts(const TableKey& k, const EntryView& a, const EntryView& b) {
  const values::Locale& locale = *k.locale;
  size_t i = k.offset;
  const size_t end = i + k.length;
  if (!locale.from_options()) {
    // Plain byte order: the part both entries store compares at once.
    const size_t stored = std::min<size_t>(std::min(a.stored, b.stored), end);
    // Skipped when an entry's stored bytes end at or before the key; the loop below then compares
    // the rest with blanks standing in for what is not stored.
    if (stored > i) {
      const int c = std::memcmp(a.bytes + i, b.bytes + i, stored - i);
      if (c != 0) return c < 0 ? -1 : 1;
      i = stored;
    }
  }
  for (; i < end; ++i) {
    const uint8_t x = locale.weight(a.at(i)), y = locale.weight(b.at(i));
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace

int compare_keys(const TableKey& key, const EntryView& a, const EntryView& b) {
  switch (key.order) {
    case KeyOrder::Signed: return order(signed_of(key, a), signed_of(key, b));
    case KeyOrder::Unsigned: return order(unsigned_of(key, a), unsigned_of(key, b));
    case KeyOrder::Float: return order(float_of(key, a), float_of(key, b));
    case KeyOrder::Decimal: return compare_decimals(key, a, b);
    case KeyOrder::Text: return compare_texts(key, a, b);
  }
  return 0;
}

SearchResult search(EntryList& list, const TableKey& key, const uint8_t* buffer) {
  const uint32_t n = list.count();
  if (n == 0) return {};
  const EntryView wanted{buffer, list.entry_length()};
  uint32_t lo = 1, hi = n;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    // Moving hi down on equality leads to the first of equal keys. With 10, 20, 20, 30 and 20
    // wanted, mid 2 sets hi to 2, mid 1 sets lo to 2, and the result is Exact with index 1.
    if (compare_keys(key, wanted, list.entry(mid - 1)) <= 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  const int c = compare_keys(key, wanted, list.entry(lo - 1));
  // The loop never rules out the last entry by itself, so a wanted key above all entries is
  // detected here. Positions count from 1, the returned index from 0.
  if (c > 0) return {};
  return {c == 0 ? Found::Exact : Found::Above, lo - 1};
}

}  // namespace kestrel::tables
