// The entry list and its sort, without a machine: entries of 6 bytes whose
// first two are the key (text), the rest saying where each entry came from.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/tables/table_key.h"
#include "runtime/tables/table_list.h"

namespace kestrel::tables {
namespace {

// The list counts its work in steps, which the search test clears and reads back. Members are
// built in the order written, so locale, budget and steps must stand before list and key, which
// take them.
struct ListRig {
  values::Locale locale;
  Budget budget;
  uint64_t steps = 0;
  EntryList list{6, budget, steps};
  TableKey key{KeyOrder::Text, 0, 2, 0, 0, &locale};

  // Inserts at index count(), so entries stand in the order they were added. Only a pointer is
  // passed: the text must have the full 6 characters.
  void add(const std::string& entry) { ASSERT_TRUE(list.insert(list.count(), reinterpret_cast<const uint8_t*>(entry.data()))); }
  std::vector<std::string> entries() {
    std::vector<std::string> out;
    std::string e(6, ' ');
    for (uint32_t i = 0; i < list.count(); ++i) {
      list.read(i, reinterpret_cast<uint8_t*>(e.data()));
      out.push_back(e);
    }
    return out;
  }
};

// Key 0..99 and origin 0..9999 as "KKOOOO".
std::string entry(int key, int origin) {
  // Adding 100 and 10000 fixes the number of digits, and substr(1) drops the leading 1: key 7 and
  // origin 42 give "107" and "10042", hence "070042".
  std::string k = std::to_string(100 + key % 100), o = std::to_string(10000 + origin % 10000);
  return k.substr(1) + o.substr(1);
}

// Sizes around the insertion run, and orders that take every path of the
// partition sort: random with many equal keys, already in order, reversed,
// all equal, and in order but for the last entry.
TEST(TableSort, OrdersByKeyAndKeepsTheOrderOfEqualKeys) {
  std::mt19937 random(11);
  enum Shape { Random, Ordered, Reversed, AllEqual, LastOutOfPlace };
  for (int n : {0, 1, 2, 50, 51, 52, 300, 4000}) {
    for (Shape shape : {Random, Ordered, Reversed, AllEqual, LastOutOfPlace}) {
      ListRig r;
      std::vector<std::string> expected;
      for (int i = 0; i < n; ++i) {
        int key = 0;
        switch (shape) {
          case Random: key = static_cast<int>(random() % 30); break;
          case Ordered: key = i * 99 / std::max(n, 1); break;
          case Reversed: key = 99 - i * 99 / std::max(n, 1); break;
          case AllEqual: key = 7; break;
          // The last entry alone gets key 0 and must travel to the front. With n 300 the others
          // run from 1 to 98.
          case LastOutOfPlace: key = i + 1 == n ? 0 : 1 + i * 98 / std::max(n, 1); break;
        }
        expected.push_back(entry(key, i));
        r.add(expected.back());
      }
      // Compares the key characters alone, so equal keys keep their origins rising. Origins differ
      // within a list, so the comparison of whole entries below shows a swap of equal keys.
      std::stable_sort(expected.begin(), expected.end(),
                       [](const std::string& a, const std::string& b) { return a.substr(0, 2) < b.substr(0, 2); });
      sort_entries(r.list, r.key);
      EXPECT_EQ(r.entries(), expected) << "n " << n << " shape " << shape;
    }
  }
}

TEST(TableSort, TheSearchFindsTheFirstOfEqualKeys) {
  ListRig r;
  for (int i = 0; i < 1000; ++i) r.add(entry(2 * (i / 20), i));  // even keys 0..98, twenty of each
  // An even key k begins at index 10 * k, so 50 is at 500. The odd key 3 lands on the first 4, at
  // 40. Nothing exceeds 98, so the index given for 99 is not checked.
  struct Case {
    int key;
    Found found;
    uint32_t index;
  } cases[] = {{0, Found::Exact, 0}, {2, Found::Exact, 20}, {3, Found::Above, 40},
               {50, Found::Exact, 500}, {98, Found::Exact, 980}, {99, Found::None, 0}};
  for (const Case& c : cases) {
    const std::string wanted = entry(c.key, 0);
    // Leaves out what the additions and earlier searches counted, so the limit below applies to
    // one search.
    r.steps = 0;
    const SearchResult got = search(r.list, r.key, reinterpret_cast<const uint8_t*>(wanted.data()));
    EXPECT_EQ(got.found, c.found) << c.key;
    if (c.found != Found::None) {
      EXPECT_EQ(got.index, c.index) << c.key;
    }
    EXPECT_LE(r.steps, 11u) << c.key;  // log2(1000) probes and the last look
  }
}

TEST(TableKeys, NumbersCompareByTheirKind) {
  values::Locale locale;
  struct Case {
    KeyOrder order;
    std::vector<uint8_t> a, b;
    uint8_t digits, fraction;
    int expected;
  } cases[] = {
      {KeyOrder::Unsigned, {200}, {100}, 0, 0, 1},
      {KeyOrder::Signed, {0xFF, 0xFF}, {0x01, 0x00}, 0, 0, -1},  // -1 < 1
      {KeyOrder::Signed, {0x00, 0x00, 0x00, 0x80}, {0xFF, 0xFF, 0xFF, 0x7F}, 0, 0, -1},
      {KeyOrder::Float, {0, 0, 0, 0, 0, 0, 0xF0, 0xBF}, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, -1},  // -1.0 < 0
      {KeyOrder::Decimal, {0x81, 0x23}, {0x00, 0x45}, 3, 0, -1},  // -123 < 45
      {KeyOrder::Decimal, {0x81, 0x23}, {0x80, 0x45}, 3, 0, -1},  // -123 < -45
      {KeyOrder::Decimal, {0x00, 0x45}, {0x00, 0x12}, 3, 0, 1},
      {KeyOrder::Decimal, {0x80, 0x00}, {0x00, 0x00}, 3, 0, 0},  // -0 = 0
      {KeyOrder::Text, {'a', 'b'}, {'a', 'c'}, 0, 0, -1},
  };
  for (const Case& c : cases) {
    TableKey key{c.order, 0, static_cast<uint16_t>(c.a.size()), c.digits, c.fraction, &locale};
    const EntryView a{c.a.data(), static_cast<uint16_t>(c.a.size())}, b{c.b.data(), static_cast<uint16_t>(c.b.size())};
    // Each pair is compared both ways round, and the result must be exactly -1, 0 or 1, not merely
    // of the right sign.
    EXPECT_EQ(compare_keys(key, a, b), c.expected) << &c - cases;
    EXPECT_EQ(compare_keys(key, b, a), -c.expected) << &c - cases;
  }
}

}  // namespace
}  // namespace kestrel::tables
