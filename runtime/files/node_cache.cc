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

const Node* NodeCache::find(uint32_t n) const {
  auto it = nodes_.find(n);
  return it == nodes_.end() ? nullptr : &it->second.bytes;
}

void NodeCache::insert(uint32_t n, const Node& bytes) {
  if (full() && !nodes_.count(n)) return;
  nodes_[n] = Entry{false, bytes};
}

void NodeCache::update(uint32_t n, const Node& bytes) {
  auto it = nodes_.find(n);
  if (it == nodes_.end()) return;
  it->second.bytes = bytes;
  it->second.changed = true;
}

void NodeCache::patch(uint32_t n, int offset, uint32_t value) {
  auto it = nodes_.find(n);
  if (it == nodes_.end()) return;
  values::put_u32(&it->second.bytes[offset], value);
  it->second.changed = true;
}

void NodeCache::write_back(const std::function<void(uint32_t, const Node&)>& write) {
  for (auto& [n, e] : nodes_) {
    if (!e.changed) continue;
    write(n, e.bytes);
    e.changed = false;
  }
}

}  // namespace kestrel::files
