/*
 * Fills, corrects and empties the node copies that find() serves. The three arrays run in
 * parallel: one index gives a copy's number, level and bytes. keep() chooses the place, and
 * patch() changes a copy only if the node is held.
 */
#include "runtime/files/inner_nodes.h"

#include "runtime/values/storage.h"

namespace kestrel::files {

void InnerNodes::keep(uint32_t n, const Node& bytes, uint16_t level) {
  // 0 marks a free place, so it cannot be a node's number.
  if (n == 0) return;
  if (const uint32_t at = place_of(n); at != kNone) {
    bytes_[at] = bytes;
    return;
  }
  if (!numbers_) {
    numbers_ = std::make_unique<uint32_t[]>(kInnerNodesHeld);  // zeroed: every place free
    levels_ = std::make_unique<uint16_t[]>(kInnerNodesHeld);
    bytes_ = std::make_unique_for_overwrite<Node[]>(kInnerNodesHeld);  // a free place's bytes are never read
  }
  const uint32_t first = first_of_set(n);
  // A free place, else the lowest level's, taking turns among equals.
  uint32_t victim = kNone;
  for (uint32_t k = 0; k < kInnerWays; ++k) {
    const uint32_t at = first + (turn_ + k) % kInnerWays;
    if (numbers_[at] == 0) {
      victim = at;
      break;
    }
    if (victim == kNone || levels_[at] < levels_[victim]) victim = at;
  }
  // In a full set with levels 3, 3, 4, 3, a level 2 node is not kept, while a level 3 node
  // replaces one of the 3s.
  if (numbers_[victim] != 0 && levels_[victim] > level) return;
  turn_ = (turn_ + 1) % kInnerWays;
  numbers_[victim] = n;
  levels_[victim] = level;
  bytes_[victim] = bytes;
}

void InnerNodes::patch(uint32_t n, int offset, uint32_t value) {
  if (const uint32_t at = place_of(n); at != kNone) values::put_u32(&bytes_[at][static_cast<size_t>(offset)], value);
}

// Frees the arrays; lookups then find nothing until keep() allocates again.
void InnerNodes::clear() {
  numbers_.reset();
  levels_.reset();
  bytes_.reset();
  turn_ = 0;
}

uint32_t InnerNodes::size() const {
  uint32_t held = 0;
  if (numbers_)
    for (uint32_t at = 0; at < kInnerNodesHeld; ++at) held += numbers_[at] != 0;
  return held;
}

}  // namespace kestrel::files
