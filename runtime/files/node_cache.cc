#include "runtime/files/node_cache.h"

#include <algorithm>

#include "runtime/values/storage.h"

namespace kestrel::files {

uint32_t node_cache_size(double amount, uint64_t free_memory, uint32_t nodes) {
  const uint64_t room = free_memory > kCacheReserve ? (free_memory - kCacheReserve) / kCachedNodeCost : 0;
  double size = 0;
  if (amount <= 1) size = static_cast<double>(room) * amount;
  else if (amount <= 1000) size = amount;
  else size = amount / 516;
  // Also no cache for an amount that is not a number; a size beyond the
  // room is cut before it becomes an integer.
  if (!(size >= 1)) return 0;
  uint64_t n = static_cast<uint64_t>(std::min(size, static_cast<double>(room)));
  n = std::min<uint64_t>(n, nodes > 0 ? nodes - 1 : 0);
  return static_cast<uint32_t>(n);
}

namespace {

constexpr size_t kFirstSlots = 16;

// Node numbers of one level are mostly consecutive: a multiplicative hash
// spreads them over the table.
size_t home_of(uint32_t n, size_t slots) { return (size_t{n} * 0x9E3779B1u) & (slots - 1); }

}  // namespace

NodeCache::NodeCache(uint32_t capacity) : capacity_(capacity), slots_(kFirstSlots) { entries_.reserve(capacity); }

size_t NodeCache::place(uint32_t n) const {
  const size_t mask = slots_.size() - 1;
  size_t i = home_of(n, slots_.size());
  while (slots_[i].number != 0 && slots_[i].number != n) i = (i + 1) & mask;
  return i;
}

const Node* NodeCache::find(uint32_t n) const {
  if (n == 0) return nullptr;
  const Slot& s = slots_[place(n)];
  return s.number == n ? &entries_[s.entry].bytes : nullptr;
}

NodeCache::Entry* NodeCache::entry(uint32_t n) {
  if (n == 0) return nullptr;
  const Slot& s = slots_[place(n)];
  return s.number == n ? &entries_[s.entry] : nullptr;
}

// Doubles the table when another node would fill it beyond half.
void NodeCache::grow() {
  if ((entries_.size() + 1) * 2 <= slots_.size()) return;
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  for (const Slot& s : old)
    if (s.number != 0) slots_[place(s.number)] = s;
}

void NodeCache::insert(uint32_t n, const Node& bytes) {
  if (n == 0) return;
  if (Entry* e = entry(n)) {
    e->changed = false;
    e->bytes = bytes;
    return;
  }
  if (full()) return;
  grow();
  slots_[place(n)] = Slot{n, static_cast<uint32_t>(entries_.size())};
  entries_.push_back(Entry{n, false, bytes});
}

void NodeCache::update(uint32_t n, const Node& bytes) {
  Entry* e = entry(n);
  if (!e) return;
  e->bytes = bytes;
  e->changed = true;
}

void NodeCache::patch(uint32_t n, int offset, uint32_t value) {
  Entry* e = entry(n);
  if (!e) return;
  values::put_u32(&e->bytes[offset], value);
  e->changed = true;
}

void NodeCache::write_back(const std::function<void(uint32_t, const Node&)>& write) {
  for (Entry& e : entries_) {
    if (!e.changed) continue;
    write(e.number, e.bytes);
    e.changed = false;
  }
}

}  // namespace kestrel::files
