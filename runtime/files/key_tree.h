// Internal to the key-file engine: the node accessors and the tree
// operations (search, cursor moves, insertion, deletion) that KeyFile's
// public calls run. One KeyTree lives for one call; it carries the caller's
// cursor effects, whether the call is an add or delete (whose reads are
// served by the file's held inner copies too, and whose descents keep them),
// and a step budget that turns a damaged link chain into a fatal error
// instead of a hang.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/files/key_file.h"
#include "runtime/values/storage.h"

namespace kestrel::files {

inline int node_count(const Node& n) { return n[kNodeCount]; }
inline uint32_t node_link(const Node& n, int field) { return values::get_u32(&n[field]); }
inline void set_node_link(Node& n, int field, uint32_t v) { values::put_u32(&n[field], v); }

class KeyTree {
 public:
  enum Reads { kPlainReads, kHeldReads };
  KeyTree(KeyFile& f, CursorEffects* fx, Reads reads = kPlainReads);
  ~KeyTree();

  // Where a search stopped: its status, the leaf (bytes valid until the next
  // node read or write of the file) and the entry index.
  struct Place {
    int status = kSearchPastEnd;
    uint32_t number = 0;
    const Node* node = nullptr;
    int index = 0;
    bool exact() const { return status == kSearchExact; }
  };

  // Search and moves (key_search.cc). locate() is search() without the
  // cursor: nothing is copied.
  Place locate(const std::string& form, const uint32_t* record);
  int search(const std::string& form, const uint32_t* record, KeyCursor& c);
  bool first(KeyCursor& c);
  bool next(KeyCursor& c);
  bool previous(KeyCursor& c);
  bool by_ordinal(uint32_t n, KeyCursor& c);
  uint32_t ordinal_of(uint32_t record);

  // Maintenance (key_insert.cc, key_delete.cc).
  void add(const std::string& form, uint32_t record);
  void remove(const std::string& form, uint32_t record);

  // Entry access. Every entry read is of one of the node's entries: an
  // index outside them (the last entry of an empty node a damaged link
  // leads to) is 38, never a read outside the node.
  uint32_t number(const Node& n, int i) const { return values::get_u32(&n[entry(n, i)]); }
  const uint8_t* last_form_at(const Node& n) const { return &n[entry(n, node_count(n) - 1) + 4]; }
  int compare(const Node& n, int i, const std::string& form) const {
    return std::memcmp(&n[entry(n, i) + 4], form.data(), key_length_);
  }
  int offset(int i) const { return kNodeHeaderSize + i * entry_size_; }
  // offset(i) of an entry the node holds.
  int entry(const Node& n, int i) const {
    if (i < 0 || i >= node_count(n)) damaged();
    return offset(i);
  }
  std::string normalized(const std::string& form) const;
  // The form itself when it has the key's length, else its normalized copy
  // made in `room`.
  const std::string& of_key_length(const std::string& form, std::string& room) const {
    return form.size() == key_length_ ? form : (room = normalized(form));
  }

 private:
  // The bytes of node n where they lie (KeyFile::node), one budget step.
  const Node& view(uint32_t n);
  // view() of a node at `level` met on the way down, kept when inner.
  const Node& view_below(uint32_t n, int level);
  Node read(uint32_t n) { return view(n); }
  // The leftmost leaf where it lies, and its number.
  const Node& first_leaf(uint32_t& number);
  // The neighbour's bytes where they lie, its link back checked; `level`
  // as view_below()'s (1, a leaf, when not known).
  const Node& neighbour(uint32_t from, uint32_t to, int field, int level = 1);
  void write(uint32_t n, const Node& bytes);
  void patch(uint32_t n, int field, uint32_t value) { f_.patch_link(n, field, value); }
  void set_parent(uint32_t child, uint32_t parent) { patch(child, kNodeParent, parent); }
  uint32_t new_node();
  void step();  // spends one unit of the step budget
  [[noreturn]] void inconsistent(const char* text);
  [[noreturn]] void damaged() const;  // 38: a node whose entries do not fit what is asked of it

  // Room for one key form off the heap.
  using FormRoom = std::array<uint8_t, kNodePayload>;
  // Forms below are key_length_ bytes that never lie in the node changed.
  void insert_at(Node& n, int i, uint32_t number, const uint8_t* form);
  void remove_at(Node& n, int i);
  void move_front(Node& from, Node& to, int moved);
  int index_of_child(const Node& parent, uint32_t child);
  void update_upward(uint32_t child, const Node& child_node);
  void append_rightmost(uint32_t parent, uint32_t left, uint32_t child, const uint8_t* form);
  void insert_into(uint32_t x, Node& node, int i, uint32_t number, const uint8_t* form, bool leaf);
  bool redistribute(uint32_t x, Node& node, int i, uint32_t number, const uint8_t* form, bool leaf);
  void split(uint32_t x, Node& node, int i, uint32_t number, const uint8_t* form, bool leaf);
  void new_root(uint32_t a, const Node& a_node, uint32_t b, const Node& b_node);
  void empty_node(uint32_t x, const Node& node, bool leaf);
  void collapse_root(uint32_t remaining);
  void move_cursor_off(uint32_t x, const Node& node);

  KeyFile& f_;
  KeyHeader& h_;
  CursorEffects* fx_;
  Reads reads_;
  uint16_t key_length_, entry_size_;
  int max_;
  uint64_t budget_;
};

}  // namespace kestrel::files
