// The node cache of one key file: copies of nodes of the upper levels of the
// tree, set up by CACHE, served instead of file reads. Every write goes to the
// file as well (write-through), so the changed mark only records that the
// copy differs from what was read; write_back() writes those nodes again
// before the cache is dropped.
//
// A lookup hands out the cached copy itself, never a copy of it: the copies
// lie in one array reserved for the whole capacity at construction, so a
// copy stays where it is until the cache is dropped. Node numbers lead to
// copies through an open-addressing table (linear probing, at most half
// full) that grows with the copies held, not with the key file.
//
// In memory, per cached node (what the memory figure counts):
//   CONTENT
//   node number (32 bits), changed mark, the 512 node bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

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
  explicit NodeCache(uint32_t capacity);
  uint32_t capacity() const { return capacity_; }
  uint32_t size() const { return static_cast<uint32_t>(entries_.size()); }
  bool full() const { return entries_.size() >= capacity_; }

  // The cached copy of node n, or null. The copy stays in place (updates
  // change it there) until the cache is dropped.
  const Node* find(uint32_t n) const;
  // Adds a node read from the file (ignored when full); a node already
  // cached gets the new bytes and loses its changed mark.
  void insert(uint32_t n, const Node& bytes);
  // Updates the copy of a cached node (no-op when n is not cached).
  void update(uint32_t n, const Node& bytes);
  void patch(uint32_t n, int offset, uint32_t value);
  // Writes every changed node through `write`, in the order the nodes were
  // cached, then forgets the marks.
  void write_back(const std::function<void(uint32_t, const Node&)>& write);

 private:
  struct Entry {
    uint32_t number = 0;
    bool changed = false;
    Node bytes{};
  };
  // One place of the table: a node number (0 free) and its entry's index.
  struct Slot {
    uint32_t number = 0;
    uint32_t entry = 0;
  };
  // The table place holding n, or the free place where n would go.
  size_t place(uint32_t n) const;
  Entry* entry(uint32_t n);
  void grow();

  uint32_t capacity_;
  std::vector<Slot> slots_;     // a power of two long
  std::vector<Entry> entries_;  // reserved for the capacity: never moves
};

}  // namespace kestrel::files
