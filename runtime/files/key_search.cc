// Search and cursor moves over the leaves of a key file.
#include <algorithm>
#include <cstring>

#include "runtime/files/key_tree.h"
#include "runtime/values/errors.h"

namespace kestrel::files {

// An entry is a 4-byte number followed by the key form, so an entry size of 24 leaves 20 bytes of
// key. The budget is set once and step() only draws it down, so a tree object serves a bounded
// amount of work: 10 nodes and 2 levels allow 4 * 12 + 16 = 64 views.
KeyTree::KeyTree(KeyFile& f, CursorEffects* fx, Reads reads)
    : f_(f),
      h_(f.h_),
      fx_(fx),
      reads_(reads),
      key_length_(static_cast<uint16_t>(f.h_.entry_size - 4)),
      entry_size_(f.h_.entry_size),
      max_(f.h_.max_entries),
      // Every node is visited at most a few times by one operation.
      budget_(4 * (uint64_t{f.h_.nodes} + f.h_.levels) + 16) {}

KeyTree::~KeyTree() = default;

// Cuts or zero-pads to the key length, the same filling make_form() uses, so a short search form
// compares correctly with stored ones.
std::string KeyTree::normalized(const std::string& form) const {
  std::string t = form;
  t.resize(key_length_, '\0');
  return t;
}

const Node& KeyTree::view(uint32_t n) {
  step();
  return reads_ == kHeldReads ? f_.held_node(n) : f_.node(n);
}

// `level` is the level the node is expected on; only held reads pass it on.
const Node& KeyTree::view_below(uint32_t n, int level) {
  step();
  return reads_ == kHeldReads ? f_.held_node(n, static_cast<uint16_t>(level)) : f_.node(n);
}

void KeyTree::write(uint32_t n, const Node& bytes) { f_.write_node(n, bytes); }

// Stops walks that neighbour() cannot: a ring of nodes whose links agree both ways passes its test
// but runs out of budget here.
void KeyTree::step() {
  if (budget_ == 0) inconsistent("ERROR IN GETNODE");
  --budget_;
}

// Callers such as step() and index_of_child() have no path for going on after this. The two
// failures differ in error code: this one asks for a rebuild, damaged() reports an invalid file.
void KeyTree::inconsistent(const char* text) { f_.fail(values::kKeyFileMustBeRebuilt, text); }
void KeyTree::damaged() const { f_.fail(values::kInvalidKeyFile, "ERROR IN GETNODE"); }

// The neighbour on the level must link back: a chain that does not is
// damage (and could otherwise lead a walk round in a circle).
const Node& KeyTree::neighbour(uint32_t from, uint32_t to, int field, int level) {
  const Node& n = view_below(to, level);
  // A step right is checked against the target's previous link, a step left against its next link.
  const int back = field == kNodeNext ? kNodePrevious : kNodeNext;
  if (node_link(n, back) != from) inconsistent("ERROR IN GETNODE");
  return n;
}

// Each step replaces the node in hand by the one it leads to, so only the
// bytes of the node in hand are needed and none is copied.
KeyTree::Place KeyTree::locate(const std::string& form, const uint32_t* record) {
  // Returns a pointer to the node's bytes, not a copy, so a caller must take what it needs before
  // it views or writes other nodes.
  std::string room;
  const std::string& t = of_key_length(form, room);
  const Node* n = &f_.root_;
  uint32_t number = h_.root;
  bool past_end = false;
  // Inner levels: the first entry not less than the target, or the next
  // node on the level when none qualifies.
  for (int level = h_.levels; level > 1 && !past_end; --level) {
    for (;;) {
      int i = 0;
      while (i < node_count(*n) && compare(*n, i, t) < 0) ++i;
      // An inner entry carries its child's last form, so the first one not below the target names
      // the child to search: with C, F, K and target D, that is F's child.
      if (i < node_count(*n)) {
        number = this->number(*n, i);
        n = &view_below(number, level - 1);
        break;
      }
      const uint32_t right = node_link(*n, kNodeNext);
      if (right == 0) {
        past_end = true;
        break;
      }
      n = &neighbour(number, right, kNodeNext, level);
      number = right;
    }
  }
  // Leaves, by (key form, record number) when a record number is given.
  while (!past_end) {
    for (int i = 0; i < node_count(*n); ++i) {
      const int cmp = compare(*n, i, t);
      if (cmp < 0) continue;
      int status = cmp > 0 ? kSearchGreater : kSearchExact;
      if (cmp == 0 && record) {
        // Equal forms are ordered by record number. With records 3 and 7 under one form, looking
        // for 5 passes 3 and stops at 7 as kSearchGreater, which is the place add() inserts at.
        const uint32_t r = this->number(*n, i);
        if (r < *record) continue;
        status = r == *record ? kSearchExact : kSearchGreater;
      }
      return Place{status, number, n, i};
    }
    const uint32_t right = node_link(*n, kNodeNext);
    if (right == 0) break;
    n = &neighbour(number, right, kNodeNext);
    number = right;
  }
  // The descent stopped above the leaves, so the last leaf is fetched by its number in the header.
  // When the leaf walk itself ran out, `n` is already the rightmost leaf.
  if (past_end) {
    number = h_.last_leaf;
    n = &view(number);
  }
  return Place{kSearchPastEnd, number, n, node_count(*n)};
}

// After kSearchPastEnd the index is one past the last entry although the cursor is marked valid,
// so look at the status before using the entry.
int KeyTree::search(const std::string& form, const uint32_t* record, KeyCursor& c) {
  const Place p = locate(form, record);
  c.node = p.number;
  c.index = p.index;
  c.leaf = *p.node;
  c.valid = true;
  return p.status;
}

const Node& KeyTree::first_leaf(uint32_t& number) {
  const Node* n = &f_.root_;
  number = h_.root;
  for (int level = h_.levels; level > 1; --level) {
    // An inner node without entries has no child to follow and is an error; an empty root that is
    // itself the leaf is just an empty key, which callers test for.
    if (node_count(*n) == 0) inconsistent("ERROR IN GETNODE");
    number = this->number(*n, 0);
    n = &view(number);
  }
  return *n;
}

bool KeyTree::first(KeyCursor& c) {
  uint32_t number = 0;
  const Node& n = first_leaf(number);
  if (node_count(n) == 0) return false;
  c.node = number;
  c.index = 0;
  c.leaf = n;
  c.valid = true;
  return true;
}

// Links come from the cursor's own leaf, and the cursor moves to the neighbour only after the back
// link and entry count have been checked.
bool KeyTree::next(KeyCursor& c) {
  if (!c.valid) return false;
  if (KeyFile::move_in_leaf(c, true)) return true;
  const uint32_t right = node_link(c.leaf, kNodeNext);
  if (right == 0) return false;
  const Node& n = neighbour(c.node, right, kNodeNext);
  if (node_count(n) == 0) inconsistent("ERROR IN GETNODE");
  c.node = right;
  c.index = 0;
  c.leaf = n;
  return true;
}

bool KeyTree::previous(KeyCursor& c) {
  if (!c.valid) return false;
  if (KeyFile::move_in_leaf(c, false)) return true;
  if (c.index > 0) {
    c.index = -1;  // an empty leaf
    return false;
  }
  const uint32_t left = node_link(c.leaf, kNodePrevious);
  if (left == 0) return false;
  const Node& n = neighbour(c.node, left, kNodePrevious);
  if (node_count(n) == 0) inconsistent("ERROR IN GETNODE");
  c.node = left;
  // Moving left enters a leaf at its last entry, where next() enters at index 0.
  c.index = node_count(n) - 1;
  c.leaf = n;
  return true;
}

// Ordinals start at 1 and are clamped at both ends. With leaves of 4, 4 and 2 entries, 6 lands in
// the second leaf at index 6 - 4 - 1 = 1, 0 gives the first entry and 20 the last. False means an
// empty key.
bool KeyTree::by_ordinal(uint32_t n, KeyCursor& c) {
  uint32_t number = 0;
  const Node* leaf = &first_leaf(number);
  if (node_count(*leaf) == 0) return false;
  if (n < 1) n = 1;
  uint32_t seen = 0;
  for (;;) {
    const uint32_t here = static_cast<uint32_t>(node_count(*leaf));
    const uint32_t right = node_link(*leaf, kNodeNext);
    if (n <= seen + here || right == 0) {
      c.node = number;
      c.index = n <= seen + here ? static_cast<int>(n - seen - 1) : node_count(*leaf) - 1;
      c.leaf = *leaf;
      c.valid = true;
      return true;
    }
    seen += here;
    leaf = &neighbour(number, right, kNodeNext);
    if (node_count(*leaf) == 0) inconsistent("ERROR IN GETNODE");
    number = right;
  }
}

// Leaves are in key order, not record order, so this scans from the first leaf. A record at index
// 2 of the second leaf, after a leaf of 4, gives 4 + 2 + 1 = 7; 0 means not found.
uint32_t KeyTree::ordinal_of(uint32_t record) {
  uint32_t number = 0;
  const Node* n = &first_leaf(number);
  if (node_count(*n) == 0) return 0;
  uint32_t seen = 0;
  for (;;) {
    for (int i = 0; i < node_count(*n); ++i)
      if (this->number(*n, i) == record) return seen + static_cast<uint32_t>(i) + 1;
    seen += static_cast<uint32_t>(node_count(*n));
    const uint32_t right = node_link(*n, kNodeNext);
    if (right == 0) return 0;
    n = &neighbour(number, right, kNodeNext);
    number = right;
  }
}

}  // namespace kestrel::files
