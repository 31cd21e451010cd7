// Key sort: orders the entries of a key build's sort area by key form, then
// by record number, the order of the entries in a key file.
//
// An entry is laid out as in a leaf: the record number (4 bytes,
// little-endian) then the key form. Each entry is sorted through a
// SortItem, its pointer and eight bytes of its key form as one big-endian
// number, so that most comparisons are of two integers. The sort is a most
// significant digit radix sort on the key-form bytes, in place over the
// items; a bucket small enough goes to a comparison sort that compares the
// full key forms only where the eight bytes tie. Entries of one key form end
// ordered by record number.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrel::files {

struct SortItem {
  uint64_t prefix;       // key-form bytes being sorted on, most significant first
  const uint8_t* entry;  // record number, then the key form
};

// Sorts `items` (their entries set, the prefixes free) in key order.
void sort_entries(std::vector<SortItem>& items, uint16_t key_length);

}  // namespace kestrel::files
