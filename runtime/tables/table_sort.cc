#include <utility>
#include <vector>

#include "runtime/tables/table_key.h"

namespace kestrel::tables {
namespace {

// Orders blocks by (key, tie-break number).
class SortOrder {
 public:
  explicit SortOrder(const TableKey& key) : key_(key) {}
  bool less(const uint8_t* a, const uint8_t* b) const {
    const int c = compare_keys(key_, view_of(a), view_of(b));
    if (c != 0) return c < 0;
    return values::get_u16(a + kEntryTie) < values::get_u16(b + kEntryTie);
  }

 private:
  const TableKey& key_;
};

using Blocks = std::vector<uint8_t*>;

void insertion_sort(Blocks& v, size_t lo, size_t hi, const SortOrder& o) {
  for (size_t i = lo + 1; i <= hi; ++i) {
    uint8_t* moving = v[i];
    size_t j = i;
    for (; j > lo && o.less(moving, v[j - 1]); --j) v[j] = v[j - 1];
    v[j] = moving;
  }
}

bool in_order(const Blocks& v, size_t lo, size_t hi, const SortOrder& o) {
  for (size_t i = lo; i < hi; ++i)
    if (o.less(v[i + 1], v[i])) return false;
  return true;
}

// Hoare's partition around the run's middle entry: afterwards every entry
// of lo..j is not greater than the pivot and every entry of j+1..hi not
// smaller; lo <= j < hi.
size_t partition(Blocks& v, size_t lo, size_t hi, const SortOrder& o) {
  const uint8_t* pivot = v[lo + (hi - lo) / 2];
  size_t i = lo, j = hi;
  for (;;) {
    while (o.less(v[i], pivot)) ++i;
    while (o.less(pivot, v[j])) --j;
    if (i >= j) return j;
    std::swap(v[i], v[j]);
    ++i;
    --j;
  }
}

void sort_run(Blocks& v, size_t lo, size_t hi, const SortOrder& o) {
  // The smaller part is sorted by recursion, the larger by the loop, so the
  // recursion stays within log2(n) levels.
  while (hi > lo) {
    if (hi - lo + 1 <= kInsertionRun) {
      insertion_sort(v, lo, hi, o);
      return;
    }
    if (in_order(v, lo, hi, o)) return;
    const size_t j = partition(v, lo, hi, o);
    if (j - lo < hi - j) {
      sort_run(v, lo, j, o);
      lo = j + 1;
    } else {
      sort_run(v, j + 1, hi, o);
      hi = j;
    }
  }
}

}  // namespace

void sort_entries(EntryList& list, const TableKey& key) {
  if (list.count() < 2) return;
  list.number_ties();
  SortOrder o(key);
  sort_run(list.blocks(), 0, list.count() - 1, o);
}

}  // namespace kestrel::tables
