// Keys of memory tables: how an entry compares by one member (or by the
// whole entry), the binary search that finds a key, and the sort.
//
// A key is the bytes of a member inside the entry (its offset and length)
// and the order of the member's kind: Int16, Int32 and Float64 members
// compare as signed numbers, Decimal members as signed packed decimals,
// UInt8 members as unsigned numbers, text and pictured members (and the
// whole entry) byte by byte over their length through the collating
// sequence, which is the plain byte order unless the locale came from the
// options file.
//
// search() is the binary search of the tables: lo := 1, hi := n; while
// lo < hi, mid := lo + (hi - lo) / 2, and hi := mid when the wanted key is
// less than or equal to entry mid's, else lo := mid + 1; then entry lo
// decides: equal is Exact, greater than the wanted key is Above, smaller
// (or an empty list) is None. Among equal keys it finds the first, when
// the entries are in ascending order of the key.
//
// sort_entries() orders the entries by (key, tie-break number), the tie
// numbers being assigned 1, 2, ... in the present order first, so equal
// keys keep their order. It is a partition sort: a run already in order is
// left alone, otherwise the middle entry of the run is the pivot; runs of at
// most 50 entries are finished by straight insertion. It works in place on
// the list's array and needs no memory.
#pragma once

#include <cstdint>

#include "runtime/tables/table_list.h"
#include "runtime/values/locale.h"
#include "runtime/values/storage.h"

namespace kestrel::tables {

enum class KeyOrder : uint8_t { Signed, Unsigned, Float, Decimal, Text };

struct TableKey {
  KeyOrder order = KeyOrder::Text;
  uint16_t offset = 0;  // inside the entry
  uint16_t length = 0;  // bytes
  uint8_t digits = 0, fraction = 0;  // Decimal
  const values::Locale* locale = nullptr;
};

// -1, 0, +1 comparing the key of a with the key of b.
int compare_keys(const TableKey& key, const EntryView& a, const EntryView& b);

enum class Found : uint8_t { Exact, Above, None };
struct SearchResult {
  Found found = Found::None;
  uint32_t index = 0;  // the entry found (Exact, Above)
};
SearchResult search(EntryList& list, const TableKey& key, const uint8_t* buffer);

constexpr uint32_t kInsertionRun = 50;
void sort_entries(EntryList& list, const TableKey& key);

}  // namespace kestrel::tables
