// The node cache of one key file: copies of nodes of the upper levels of the
// tree, set up by CACHE, served instead of file reads. Every write goes to the
// file as well (write-through), so the changed mark only records that the
// copy differs from what was read; write_back() writes those nodes again
// before the cache is dropped.
//
// In memory, per cached node:
//   CONTENT
//   node number (32 bits), changed mark, the 512 node bytes
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "runtime/files/key_file.h"

namespace kestrel::files {

// Bytes a cached node costs the memory figure (its number, mark and bytes).
constexpr uint32_t kCachedNodeCost = 526;
constexpr uint64_t kCacheReserve = 5000;

// The cache size CACHE asks for: amount <= 1 a share of the room; up to 1000
// a count; above that a byte count / 516; limited to the room and nodes - 1.
uint32_t node_cache_size(double amount, uint64_t free_memory, uint32_t nodes);

class NodeCache {
 public:
  explicit NodeCache(uint32_t capacity) : capacity_(capacity) {}
  uint32_t capacity() const { return capacity_; }
  uint32_t size() const { return static_cast<uint32_t>(nodes_.size()); }
  bool full() const { return nodes_.size() >= capacity_; }

  // The cached copy of node n, or null.
  const Node* find(uint32_t n) const;
  // Adds a node read from the file (ignored when full).
  void insert(uint32_t n, const Node& bytes);
  // Updates the copy of a cached node (no-op when n is not cached).
  void update(uint32_t n, const Node& bytes);
  void patch(uint32_t n, int offset, uint32_t value);
  // Writes every changed node through `write`, then forgets the marks.
  void write_back(const std::function<void(uint32_t, const Node&)>& write);

 private:
  struct Entry {
    bool changed = false;
    Node bytes{};
  };
  uint32_t capacity_;
  std::unordered_map<uint32_t, Entry> nodes_;
};

}  // namespace kestrel::files
