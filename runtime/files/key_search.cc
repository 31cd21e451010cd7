// Search and cursor moves over the leaves of a key file.
#include <algorithm>
#include <cstring>

#include "runtime/files/key_tree.h"
#include "runtime/values/errors.h"

namespace kestrel::files {

KeyTree::KeyTree(KeyFile& f, CursorEffects* fx)
    : f_(f),
      h_(f.h_),
      fx_(fx),
      key_length_(static_cast<uint16_t>(f.h_.entry_size - 4)),
      entry_size_(f.h_.entry_size),
      max_(f.h_.max_entries),
      // Every node is visited at most a few times by one operation.
      budget_(4 * (uint64_t{f.h_.nodes} + f.h_.levels) + 16) {}

KeyTree::~KeyTree() = default;

std::string KeyTree::normalized(const std::string& form) const {
  std::string t = form;
  t.resize(key_length_, '\0');
  return t;
}

Node KeyTree::read(uint32_t n) {
  step();
  Node b;
  f_.read_node(n, b);
  return b;
}

void KeyTree::write(uint32_t n, const Node& bytes) { f_.write_node(n, bytes); }

void KeyTree::step() {
  if (budget_ == 0) inconsistent("ERROR IN GETNODE");
  --budget_;
}

void KeyTree::inconsistent(const char* text) { f_.fail(values::kKeyFileMustBeRebuilt, text); }

// The neighbour on the level must link back: a chain that does not is
// damage (and could otherwise lead a walk round in a circle).
Node KeyTree::neighbour(uint32_t from, uint32_t to, int field) {
  Node n = read(to);
  const int back = field == kNodeNext ? kNodePrevious : kNodeNext;
  if (node_link(n, back) != from) inconsistent("ERROR IN GETNODE");
  return n;
}

int KeyTree::search(const std::string& form, const uint32_t* record, KeyCursor& c) {
  const std::string t = normalized(form);
  Node n = f_.root_;
  uint32_t number = h_.root;
  bool past_end = false;
  // Inner levels: the first entry not less than the target, or the next
  // node on the level when none qualifies.
  for (int level = h_.levels; level > 1 && !past_end; --level) {
    for (;;) {
      int i = 0;
      while (i < node_count(n) && compare(n, i, t) < 0) ++i;
      if (i < node_count(n)) {
        number = this->number(n, i);
        n = read(number);
        break;
      }
      const uint32_t right = node_link(n, kNodeNext);
      if (right == 0) {
        past_end = true;
        break;
      }
      n = neighbour(number, right, kNodeNext);
      number = right;
    }
  }
  // Leaves, by (key form, record number) when a record number is given.
  while (!past_end) {
    for (int i = 0; i < node_count(n); ++i) {
      const int cmp = compare(n, i, t);
      if (cmp < 0) continue;
      int status = cmp > 0 ? kSearchGreater : kSearchExact;
      if (cmp == 0 && record) {
        const uint32_t r = this->number(n, i);
        if (r < *record) continue;
        status = r == *record ? kSearchExact : kSearchGreater;
      }
      c = KeyCursor{number, i, n, true};
      return status;
    }
    const uint32_t right = node_link(n, kNodeNext);
    if (right == 0) break;
    n = neighbour(number, right, kNodeNext);
    number = right;
  }
  if (past_end) {
    number = h_.last_leaf;
    n = read(number);
  }
  c = KeyCursor{number, node_count(n), n, true};
  return kSearchPastEnd;
}

bool KeyTree::first(KeyCursor& c) {
  Node n = f_.root_;
  uint32_t number = h_.root;
  for (int level = h_.levels; level > 1; --level) {
    if (node_count(n) == 0) inconsistent("ERROR IN GETNODE");
    number = this->number(n, 0);
    n = read(number);
  }
  if (node_count(n) == 0) return false;
  c = KeyCursor{number, 0, n, true};
  return true;
}

bool KeyTree::next(KeyCursor& c) {
  if (!c.valid) return false;
  if (c.index + 1 < node_count(c.leaf)) {
    ++c.index;
    return true;
  }
  const uint32_t right = node_link(c.leaf, kNodeNext);
  if (right == 0) return false;
  Node n = neighbour(c.node, right, kNodeNext);
  if (node_count(n) == 0) inconsistent("ERROR IN GETNODE");
  c = KeyCursor{right, 0, n, true};
  return true;
}

bool KeyTree::previous(KeyCursor& c) {
  if (!c.valid) return false;
  if (c.index > 0) {
    c.index = std::min(c.index, node_count(c.leaf)) - 1;
    return c.index >= 0;
  }
  const uint32_t left = node_link(c.leaf, kNodePrevious);
  if (left == 0) return false;
  Node n = neighbour(c.node, left, kNodePrevious);
  if (node_count(n) == 0) inconsistent("ERROR IN GETNODE");
  c = KeyCursor{left, node_count(n) - 1, n, true};
  return true;
}

bool KeyTree::by_ordinal(uint32_t n, KeyCursor& c) {
  if (!first(c)) return false;
  if (n < 1) n = 1;
  uint32_t seen = 0;
  for (;;) {
    const uint32_t here = static_cast<uint32_t>(node_count(c.leaf));
    if (n <= seen + here) {
      c.index = static_cast<int>(n - seen - 1);
      return true;
    }
    seen += here;
    const uint32_t right = node_link(c.leaf, kNodeNext);
    if (right == 0) {
      c.index = node_count(c.leaf) - 1;
      return true;
    }
    Node b = neighbour(c.node, right, kNodeNext);
    if (node_count(b) == 0) inconsistent("ERROR IN GETNODE");
    c = KeyCursor{right, 0, b, true};
  }
}

uint32_t KeyTree::ordinal_of(uint32_t record) {
  KeyCursor c;
  if (!first(c)) return 0;
  uint32_t seen = 0;
  for (;;) {
    for (int i = 0; i < node_count(c.leaf); ++i)
      if (number(c.leaf, i) == record) return seen + static_cast<uint32_t>(i) + 1;
    seen += static_cast<uint32_t>(node_count(c.leaf));
    const uint32_t right = node_link(c.leaf, kNodeNext);
    if (right == 0) return 0;
    c.leaf = neighbour(c.node, right, kNodeNext);
    c.node = right;
  }
}

}  // namespace kestrel::files
