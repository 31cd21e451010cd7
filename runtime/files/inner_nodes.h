// The inner nodes of one key file met by the descents of its adds and
// deletes: copies served instead of file reads, so that a descent reads only
// its leaf. Unlike the node cache of CACHE, this is the key file's own and
// the program does not size it: it holds at most kInnerNodesHeld nodes (about
// 265 KB, set aside at the first node kept, whatever the tree's size) and
// does not count in the machine's held memory.
//
// Promises: a held copy is exactly the node's bytes in the file. The key file
// passes every write of a node it holds through update() or patch(), and
// forgets every copy (clear()) whenever the file is opened, created, or
// closed. Node numbers are never reused and a node keeps its level (counted
// from the leaves, 1) for as long as it lives, so the levels recorded here
// stay true.
//
// The copies lie in sets of kInnerWays places chosen by the node number. A
// full set gives up its lowest-level copy for a node of that level or
// higher, so the few nodes of the upper levels, which every descent passes,
// stay while those of the lowest inner level come and go. A copy stays where
// it is until it is given up or the copies are cleared.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/files/key_file.h"

namespace kestrel::files {

constexpr uint32_t kInnerWays = 4;
constexpr uint32_t kInnerSets = 128;  // a power of two
constexpr uint32_t kInnerNodesHeld = kInnerWays * kInnerSets;

class InnerNodes {
 public:
  InnerNodes() = default;
  InnerNodes(const InnerNodes&) = delete;
  InnerNodes& operator=(const InnerNodes&) = delete;

  // The held copy of node n, or null.
  const Node* find(uint32_t n) const {
    const uint32_t at = place_of(n);
    return at == kNone ? nullptr : &bytes_[at];
  }
  // Keeps a copy of node n, an inner node at `level` (2 and up) just read
  // from the file; a node already held gets these bytes.
  void keep(uint32_t n, const Node& bytes, uint16_t level);
  // A write of node n: the held copy, if any, takes the bytes.
  void update(uint32_t n, const Node& bytes) {
    if (const uint32_t at = place_of(n); at != kNone) bytes_[at] = bytes;
  }
  // A write of one 32-bit field of node n.
  void patch(uint32_t n, int offset, uint32_t value);
  void clear();
  uint32_t size() const;

 private:
  static constexpr uint32_t kNone = ~0u;
  static constexpr int kSetBits = 7;
  static_assert(kInnerSets == 1u << kSetBits);
  // Node numbers of one level are mostly consecutive: a multiplicative hash
  // spreads them over the sets.
  static uint32_t first_of_set(uint32_t n) { return ((n * 0x9E3779B1u) >> (32 - kSetBits)) * kInnerWays; }
  // The place holding node n, or kNone.
  uint32_t place_of(uint32_t n) const {
    if (!numbers_ || n == 0) return kNone;
    const uint32_t first = first_of_set(n);
    for (uint32_t w = 0; w < kInnerWays; ++w)
      if (numbers_[first + w] == n) return first + w;
    return kNone;
  }

  // Allocated at the first keep(): node numbers (0 for a free place), the
  // levels and the bytes, place by place.
  std::unique_ptr<uint32_t[]> numbers_;
  std::unique_ptr<uint16_t[]> levels_;
  std::unique_ptr<Node[]> bytes_;
  uint32_t turn_ = 0;  // spreads the places given up among equals
};

}  // namespace kestrel::files
