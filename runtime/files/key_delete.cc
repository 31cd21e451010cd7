// Deletion: removing an entry, emptying and unlinking nodes (never reused),
// collapsing the root, and keeping the caller's cursor off emptied leaves.
#include <cstring>

#include "runtime/files/key_tree.h"

namespace kestrel::files {

void KeyTree::move_cursor_off(uint32_t x, const Node& node) {
  if (!fx_ || !fx_->cursor || !fx_->cursor->valid || fx_->cursor->node != x) return;
  KeyCursor& c = *fx_->cursor;
  fx_->moved_off = true;
  fx_->reposition = true;
  if (const uint32_t right = node_link(node, kNodeNext)) {
    c = KeyCursor{right, 0, read(right), true};
    fx_->stay_next = true;
  } else if (const uint32_t left = node_link(node, kNodePrevious)) {
    Node b = read(left);
    c = KeyCursor{left, node_count(b) - 1, b, true};
    fx_->stay_previous = true;
  } else {
    c.valid = false;
  }
}

// The remaining child of a two-entry root becomes the root; again while
// that is an inner node with one entry.
void KeyTree::collapse_root(uint32_t remaining) {
  Node r = read(remaining);
  write(h_.root, Node{});
  h_.root = remaining;
  h_.levels = static_cast<uint16_t>(h_.levels - 1);
  while (h_.levels >= 2 && node_count(r) == 1) {
    const uint32_t child = number(r, 0);
    Node c = read(child);
    write(h_.root, Node{});
    h_.root = child;
    h_.levels = static_cast<uint16_t>(h_.levels - 1);
    r = c;
  }
  set_node_link(r, kNodeNext, 0);
  set_node_link(r, kNodePrevious, 0);
  set_node_link(r, kNodeParent, 0);
  write(h_.root, r);
}

// Unlinks and zeroes a node that lost its only entry, then removes the
// parent's entry for it.
void KeyTree::empty_node(uint32_t x, const Node& node, bool leaf) {
  const uint32_t left = node_link(node, kNodePrevious), right = node_link(node, kNodeNext);
  const uint32_t parent = node_link(node, kNodeParent);
  if (parent == 0) inconsistent("UNABLE TO DELETE KEY");
  if (left) patch(left, kNodeNext, right);
  if (right) patch(right, kNodePrevious, left);
  if (leaf) move_cursor_off(x, node);
  write(x, Node{});
  if (leaf && x == h_.last_leaf) h_.last_leaf = left;
  Node p = read(parent);
  const int j = index_of_child(p, x);
  if (parent == h_.root && node_count(p) == 2) {
    collapse_root(number(p, 1 - j));
    return;
  }
  if (node_count(p) == 1) {
    if (parent == h_.root) inconsistent("UNABLE TO DELETE KEY");
    empty_node(parent, p, false);
    return;
  }
  remove_at(p, j);
  write(parent, p);
  if (j == node_count(p)) update_upward(parent, p);
}

void KeyTree::remove(const std::string& form, uint32_t record) {
  const std::string t = normalized(form);
  KeyCursor at;
  if (search(t, &record, at) != kSearchExact) inconsistent("UNABLE TO DELETE KEY");
  const uint32_t x = at.node;
  Node node = at.leaf;
  const int i = at.index, count = node_count(node);
  const uint32_t left = node_link(node, kNodePrevious), right = node_link(node, kNodeNext);
  h_.entries -= 1;
  if (right == 0 && i == count - 1) {
    uint32_t before = 0;
    if (i > 0) before = number(node, i - 1);
    else if (left) {
      const Node b = read(left);
      before = number(b, node_count(b) - 1);
    }
    h_.last_record = before;
  }
  if (left == 0 && i == 0) {
    uint32_t after = 0;
    if (count > 1) after = number(node, 1);
    else if (right) after = number(read(right), 0);
    h_.first_record = after;
  }
  if (count == 1 && x != h_.root) {
    empty_node(x, node, true);
    return;
  }
  if (count == 1) {  // the root leaf: the tree becomes empty
    h_.first_record = h_.last_record = 0;
    h_.last_leaf = x;
    write(x, Node{});
    return;
  }
  remove_at(node, i);
  if (fx_ && fx_->cursor && fx_->cursor->valid && fx_->cursor->node == x && fx_->cursor->index >= i) {
    KeyCursor& c = *fx_->cursor;
    if (c.index > i) {
      --c.index;  // the same entry, one place to the left
    } else if (c.index > 0) {
      --c.index;
      fx_->stay_previous = true;
    } else {
      fx_->stay_next = true;
    }
  }
  write(x, node);
  if (i == node_count(node)) update_upward(x, node);
}

}  // namespace kestrel::files
