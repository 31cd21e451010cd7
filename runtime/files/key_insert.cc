// Insertion: appending at the right edge, insertion into a node with room,
// redistribution of the first entry into the previous node of the level,
// and the split that links a new node in on the left.
#include <cstring>

#include "runtime/files/key_tree.h"
#include "runtime/values/errors.h"

namespace kestrel::files {

// The changes below keep every entry inside the node: an insertion needs
// room and a place at most one past the last entry, a removal an entry.
void KeyTree::insert_at(Node& n, int i, uint32_t number, const uint8_t* form) {
  const int count = node_count(n);
  if (i < 0 || i > count || count >= max_) damaged();
  uint8_t* at = &n[offset(i)];
  std::memmove(at + entry_size_, at, static_cast<size_t>(count - i) * entry_size_);
  values::put_u32(at, number);
  std::memcpy(at + 4, form, key_length_);
  n[kNodeCount] = static_cast<uint8_t>(count + 1);
}

void KeyTree::remove_at(Node& n, int i) {
  const int count = node_count(n);
  if (i < 0 || i >= count) damaged();
  uint8_t* at = &n[offset(i)];
  std::memmove(at, at + entry_size_, static_cast<size_t>(count - i - 1) * entry_size_);
  std::memset(&n[offset(count - 1)], 0, entry_size_);
  n[kNodeCount] = static_cast<uint8_t>(count - 1);
}

// The first `moved` entries of `from` go to the empty node `to`, in order;
// what is left of `from` moves to its front and the room freed is zeroed.
void KeyTree::move_front(Node& from, Node& to, int moved) {
  const int count = node_count(from);
  if (moved < 0 || moved > count) damaged();
  const size_t bytes = static_cast<size_t>(moved) * entry_size_;
  std::memcpy(&to[offset(0)], &from[offset(0)], bytes);
  to[kNodeCount] = static_cast<uint8_t>(moved);
  std::memmove(&from[offset(0)], &from[offset(moved)], static_cast<size_t>(count - moved) * entry_size_);
  std::memset(&from[offset(count - moved)], 0, bytes);
  from[kNodeCount] = static_cast<uint8_t>(count - moved);
}

int KeyTree::index_of_child(const Node& parent, uint32_t child) {
  for (int i = 0; i < node_count(parent); ++i)
    if (number(parent, i) == child) return i;
  inconsistent("ERROR IN GETNODE");
}

// A node beyond 32-bit file offsets would be written over the front of the
// file: the tree is as large as a key file can be.
uint32_t KeyTree::new_node() {
  if (h_.nodes >= kMaxNodes) f_.fail(values::kInvalidKeyFile, "ERROR IN PUTNODE");
  return ++h_.nodes;
}

// The parent's entry for `child` takes the child's last key form, and so on
// upward while the changed entry is the last of its node. A parent whose
// entry already holds the form is only looked at, not copied.
void KeyTree::update_upward(uint32_t child, const Node& child_node) {
  if (node_count(child_node) == 0) return;
  FormRoom last;
  std::memcpy(last.data(), last_form_at(child_node), key_length_);
  uint32_t parent = node_link(child_node, kNodeParent);
  while (parent != 0) {
    const Node& seen = view(parent);
    const int j = index_of_child(seen, child);
    const bool last_entry = j == node_count(seen) - 1;
    const uint32_t above = node_link(seen, kNodeParent);
    if (std::memcmp(&seen[offset(j) + 4], last.data(), key_length_) != 0) {
      Node p = seen;
      std::memcpy(&p[offset(j) + 4], last.data(), key_length_);
      write(parent, p);
    }
    if (!last_entry) return;
    child = parent;
    parent = above;
  }
}

void KeyTree::new_root(uint32_t a, const Node& a_node, uint32_t b, const Node& b_node) {
  const uint32_t r = new_node();
  Node root{};
  insert_at(root, 0, a, last_form_at(a_node));
  insert_at(root, 1, b, last_form_at(b_node));
  h_.root = r;
  h_.levels = static_cast<uint16_t>(h_.levels + 1);
  write(r, root);
  set_parent(a, r);
  set_parent(b, r);
}

// `child` is a new rightmost node whose left neighbour `left` hangs under
// `parent` (0: `left` was the root).
void KeyTree::append_rightmost(uint32_t parent, uint32_t left, uint32_t child, const uint8_t* form) {
  if (parent == 0) {
    new_root(left, read(left), child, read(child));
    return;
  }
  Node p = read(parent);
  if (node_count(p) < max_) {
    insert_at(p, node_count(p), child, form);
    write(parent, p);
    set_parent(child, parent);
    update_upward(parent, p);
    return;
  }
  const uint32_t q = new_node();
  Node n{};
  insert_at(n, 0, child, form);
  set_node_link(n, kNodePrevious, parent);
  write(q, n);
  patch(parent, kNodeNext, q);
  set_parent(child, q);
  append_rightmost(node_link(p, kNodeParent), parent, q, form);
}

void KeyTree::insert_into(uint32_t x, Node& node, int i, uint32_t number, const uint8_t* form, bool leaf) {
  const int count = node_count(node);
  if (count < max_) {
    insert_at(node, i, number, form);
    write(x, node);
    if (!leaf) set_parent(number, x);
    if (i == count) update_upward(x, node);
    return;
  }
  if (!redistribute(x, node, i, number, form, leaf)) split(x, node, i, number, form, leaf);
}

// A full node whose previous node on the level has room gives it its first
// entry (or the new entry itself when that belongs at index 0). A full
// previous node is only looked at, not copied.
bool KeyTree::redistribute(uint32_t x, Node& node, int i, uint32_t number, const uint8_t* form, bool leaf) {
  const uint32_t s = node_link(node, kNodePrevious);
  if (s == 0) return false;
  const Node& seen = view(s);
  if (node_count(seen) >= max_) return false;
  Node sibling = seen;
  uint32_t moved = number;
  if (i == 0) {
    insert_at(sibling, node_count(sibling), number, form);
  } else {
    // The first entry goes to the end of the sibling as it is, then leaves
    // the node.
    moved = this->number(node, 0);
    const int end = node_count(sibling);
    std::memcpy(&sibling[offset(end)], &node[offset(0)], entry_size_);
    sibling[kNodeCount] = static_cast<uint8_t>(end + 1);
    remove_at(node, 0);
    insert_at(node, i - 1, number, form);
    write(x, node);
    if (!leaf) set_parent(number, x);
  }
  write(s, sibling);
  if (!leaf) set_parent(moved, s);
  update_upward(s, sibling);
  return true;
}

// A new node linked in on the left takes the lower half (leaf) or the first
// entry (inner node); the parent gets an entry for it in front of x's.
void KeyTree::split(uint32_t x, Node& node, int i, uint32_t number, const uint8_t* form, bool leaf) {
  const uint32_t n = new_node();
  Node lower{};
  const int moved = leaf ? max_ / 2 : (i == 0 ? 0 : 1);
  move_front(node, lower, moved);
  const bool goes_left = leaf ? i <= moved : i == 0;
  if (goes_left) insert_at(lower, i, number, form);
  else insert_at(node, i - moved, number, form);
  const uint32_t old_previous = node_link(node, kNodePrevious);
  set_node_link(lower, kNodePrevious, old_previous);
  set_node_link(lower, kNodeNext, x);
  set_node_link(lower, kNodeParent, node_link(node, kNodeParent));
  set_node_link(node, kNodePrevious, n);
  write(n, lower);
  write(x, node);
  if (old_previous != 0) patch(old_previous, kNodeNext, n);
  if (!leaf) {
    for (int k = 0; k < node_count(lower); ++k) set_parent(this->number(lower, k), n);
    if (!goes_left) set_parent(number, x);
  }
  const uint32_t parent = node_link(node, kNodeParent);
  if (parent == 0) {
    new_root(n, lower, x, node);
    return;
  }
  Node p = read(parent);
  insert_into(parent, p, index_of_child(p, x), n, last_form_at(lower), false);
}

void KeyTree::add(const std::string& form, uint32_t record) {
  std::string room;
  const std::string& t = of_key_length(form, room);
  const Place at = locate(t, &record);
  Node leaf = *at.node;  // the one copy: the writes below may move the bytes
  const uint8_t* f = reinterpret_cast<const uint8_t*>(t.data());
  const uint32_t l = at.number;
  h_.entries += 1;
  if (at.index == 0 && node_link(leaf, kNodePrevious) == 0) h_.first_record = record;
  if (at.status == kSearchPastEnd) {
    h_.last_record = record;
    if (node_count(leaf) < max_) {
      insert_at(leaf, node_count(leaf), record, f);
      write(l, leaf);
      update_upward(l, leaf);
      return;
    }
    const uint32_t n = new_node();
    Node fresh{};
    insert_at(fresh, 0, record, f);
    set_node_link(fresh, kNodePrevious, l);
    write(n, fresh);
    patch(l, kNodeNext, n);
    h_.last_leaf = n;
    append_rightmost(node_link(leaf, kNodeParent), l, n, f);
    return;
  }
  insert_into(l, leaf, at.index, record, f, true);
}

}  // namespace kestrel::files
