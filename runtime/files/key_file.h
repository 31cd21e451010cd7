// One open key file: a B+ tree of 512-byte nodes whose leaves hold one entry
// per record, ordered by (key form, record number). The file engine keeps one
// KeyFile per open key or index and calls it for every key-order step.
//
// Promises: every change writes the changed nodes and then the header to the
// file at once (flush() puts them on the disk). The root stays in memory
// while the file is open, and so do copies of the inner nodes the adds and
// deletes pass on their way down (inner_nodes.h), kept equal to the file by
// every write of a node; the engine assumes nobody else writes a key file it
// has open.
// Bytes after the last entry of a node are zero; emptied nodes are written
// as zeros and never reused, so the file is always (nodes + 1) x 512 bytes.
// Damage found in the tree (a node number out of range, a short node, an
// entry to delete that is absent) is fatal through values::raise naming the
// key file; nothing here loops on a damaged link chain. Every node read is
// checked before its entries are used: a count beyond the node's room, or
// an entry asked of a node that does not hold it (an empty node a damaged
// link leads to), is 38 (INVALID KEY FILE), never a read outside the node.
//
// Key file, little-endian; block 0 is the header, node n lies at n x 512:
//
//   Header (block 0; bytes 35..511 zero)
//   OFFSET SIZE CONTENT
//   0      4    root node number
//   4      4    number of entries
//   8      4    number of nodes (the highest node number)
//   12     4    last leaf (rightmost leaf)
//   16     4    record number of the last entry in key order (0 empty)
//   20     4    record number of the first entry in key order (0 empty)
//   24     4    reserved, 0
//   28     1    key flags (key_form.h)
//   29     1    maximum entries per node: 499 / (key length + 4)
//   30     1    component count
//   31     2    entry size: key length + 4
//   33     2    number of levels (1 when the root is a leaf)
//
//   Node (512 bytes)
//   OFFSET SIZE               CONTENT
//   0      1                  number of entries
//   1      4                  next node on the same level, 0 for the last
//   5      4                  previous node on the same level, 0 for the first
//   9      4                  parent node, 0 for the root
//   13     entries x size     the entries in order; the rest of the node is 0
//
//   Entry: 4-byte number, then the key form. In a leaf the number is a
//   record number; in an inner node a child node number, and the key form is
//   the child's last entry's key form.
//
// A new key file has root 1, nodes 1, last leaf 1, levels 1 and node 1 all
// zero: exactly 1024 bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "runtime/values/machine.h"

namespace kestrel::files {

class InnerNodes;
class NodeCache;

constexpr uint32_t kNodeSize = 512;
constexpr int kNodeHeaderSize = 13;
constexpr int kKeyHeaderSize = 35;
constexpr int kNodePayload = 499;  // kNodeSize - kNodeHeaderSize

using Node = std::array<uint8_t, kNodeSize>;

// Node field offsets.
constexpr int kNodeCount = 0;
constexpr int kNodeNext = 1;
constexpr int kNodePrevious = 5;
constexpr int kNodeParent = 9;

// The highest node number whose bytes lie within 32-bit file offsets.
constexpr uint32_t kMaxNodes = 0xFFFFFFFFu / kNodeSize - 1;

inline uint8_t max_entries_for(uint16_t key_length) { return static_cast<uint8_t>(kNodePayload / (key_length + 4)); }

struct KeyHeader {
  uint32_t root = 1, entries = 0, nodes = 1, last_leaf = 1;
  uint32_t last_record = 0, first_record = 0, reserved = 0;
  uint8_t flags = 0, max_entries = 0, components = 0;
  uint16_t entry_size = 0, levels = 1;
};
void encode_key_header(const KeyHeader& h, uint8_t* block);  // 35 bytes
KeyHeader decode_key_header(const uint8_t* block);

// A position in the leaves: the leaf's number and a copy of its bytes (the
// file's node buffer) and the entry index. Moves inside a leaf read nothing.
struct KeyCursor {
  uint32_t node = 0;
  int index = 0;
  Node leaf{};
  bool valid = false;
};

// General search statuses.
enum SearchStatus : int {
  kSearchExact = 1,    // the entry equals the target
  kSearchGreater = 2,  // the first entry greater than the target
  kSearchPastEnd = 4,  // greater than every entry: after the last entry of the last leaf
};

// What an add or delete did to the caller's cursor (pass the cursor in).
struct CursorEffects {
  KeyCursor* cursor = nullptr;  // in: the file's cursor for this key, or null
  bool reposition = false;      // the cursor's leaf changed: find the position again
  bool moved_off = false;       // the cursor's leaf was emptied; it was moved
  bool stay_next = false;       // the cursor moved: the next NEXT reads it
  bool stay_previous = false;   // the cursor moved: the next PREVIOUS reads it
  uint32_t first_record = 0, last_record = 0;  // the header's after the change
};

struct KeyOpenRequest {
  std::string path;        // full path of the key file
  bool read_only = false;  // the data file is read-only
  bool is_index = false;
  uint8_t declared_flags = 0;
  uint16_t key_length = 0;
  uint8_t components = 0;
  // True when the path is already in the open-file table (then 51).
  std::function<bool(const std::string&)> already_open;
};

class KeyFile {
 public:
  KeyFile(values::Machine& m, platform::FileSystem& fs);
  ~KeyFile();  // closes (cache written back)
  KeyFile(const KeyFile&) = delete;
  KeyFile& operator=(const KeyFile&) = delete;

  // Opens and verifies. Returns 0, or: 46 (a key's file missing, or a
  // length other than (nodes + 1) x 512), the
  // operating system's code (an index's file missing or any open failure),
  // 38 (short header; an index's unreadable root), 27 (entry size not key
  // length + 4), 51 (already open). Fatal: 42 (flags 0x10/0x20/0x40 differ),
  // 38 (a key's unreadable root), the system's code when reading the header
  // fails. On a returned error the file is closed.
  int open(const KeyOpenRequest& request);
  // Creates (truncates) a key file holding the empty tree and leaves it
  // open. Failures are fatal naming the path.
  void create_empty(const KeyOpenRequest& request);
  // Writes back the node cache and closes. Harmless when closed.
  void close();
  bool is_open() const { return handle_ != platform::kNoHandle; }
  const std::string& path() const { return path_; }
  platform::Handle handle() const { return handle_; }

  // Header fields.
  const KeyHeader& header() const { return h_; }
  uint32_t root() const { return h_.root; }
  uint32_t entries() const { return h_.entries; }
  uint32_t nodes() const { return h_.nodes; }
  uint32_t last_leaf() const { return h_.last_leaf; }
  uint32_t first_record() const { return h_.first_record; }
  uint32_t last_record() const { return h_.last_record; }
  uint16_t levels() const { return h_.levels; }
  uint8_t flags() const { return h_.flags; }
  uint8_t max_entries() const { return h_.max_entries; }
  uint16_t entry_size() const { return h_.entry_size; }
  uint16_t key_length() const { return static_cast<uint16_t>(h_.entry_size - 4); }

  // Puts what was written on the disk (write-through).
  void flush();

  // Equality search: whether an entry with this form exists. The leaf where
  // it stopped stays at hand for the insertion that usually follows.
  bool find_exact(const std::string& form);
  // The record of the first entry with this form, 0 when there is none;
  // the cursors are left alone and no leaf is copied.
  uint32_t find_record(const std::string& form);
  // General search for the first entry not less than (form[, *record]).
  // Status 1, 2 or 4; with 4 the cursor is after the last entry of the last
  // leaf (index = its count). An empty tree gives 4 at index 0 of the root.
  int search(const std::string& form, const uint32_t* record, KeyCursor& c);

  // Cursor moves; false (cursor unchanged) at the ends or on an empty tree.
  bool first(KeyCursor& c);
  bool last(KeyCursor& c);
  bool next(KeyCursor& c);
  bool previous(KeyCursor& c);
  // A move that stays inside the cursor's leaf (only the index changes);
  // false, the cursor unchanged, when next() or previous() would have to
  // leave the leaf or cannot move.
  static bool move_in_leaf(KeyCursor& c, bool forward) {
    if (!c.valid) return false;
    if (forward) {
      if (c.index + 1 >= c.leaf[kNodeCount]) return false;
      ++c.index;
      return true;
    }
    if (c.index <= 0 || c.leaf[kNodeCount] == 0) return false;
    c.index = std::min<int>(c.index, c.leaf[kNodeCount]) - 1;
    return true;
  }
  // The n-th entry (1-based); n beyond the entries gives the last, n < 1 the
  // first. False on an empty tree.
  bool by_ordinal(uint32_t n, KeyCursor& c);
  // 1-based position of the record's entry in key order, 0 when absent.
  uint32_t ordinal_of(uint32_t record);
  // The entry at a valid cursor (index inside the leaf).
  static bool at_entry(const KeyCursor& c) { return c.valid && c.index >= 0 && c.index < c.leaf[0]; }
  uint32_t record_at(const KeyCursor& c) const;
  std::string form_at(const KeyCursor& c) const;
  void form_at(const KeyCursor& c, std::string& out) const;  // over out's room

  // Entry maintenance. The caller skips blank forms of keys without
  // kKeyBlanks. Deleting an absent entry is fatal 46.
  void add_entry(const std::string& form, uint32_t record, CursorEffects* effects = nullptr);
  void delete_entry(const std::string& form, uint32_t record, CursorEffects* effects = nullptr);

  // CACHE: amount <= 1 a share of the room, up to 1000 a node count, above
  // a byte count; room = (free_memory - 5000) / 526 nodes.
  void cache(double amount, uint64_t free_memory);
  uint32_t cache_size() const;
  // Writes back the changed cached nodes and drops the cache.
  void drop_cache();

  // Nodes (1..nodes, else fatal 38 naming the key file). node() hands out
  // the bytes where they lie (the root, the recent node, a cached copy or
  // the recent node just read), valid until the next read or write of a
  // node of this file; read_node() copies them.
  const Node& node(uint32_t n);
  void read_node(uint32_t n, Node& out) { out = node(n); }
  void write_node(uint32_t n, const Node& bytes);

 private:
  friend class KeyTree;
  [[noreturn]] void fail(int code, const char* text);
  int verify_and_load(const KeyOpenRequest& request);
  void check_node_number(uint32_t n, const char* text);
  void check_node(uint32_t n, const Node& bytes);
  void write_bytes(uint32_t offset, const void* bytes, uint32_t count);
  void write_header();
  void patch_link(uint32_t n, int field, uint32_t value);
  const Node* at_hand(uint32_t n) const;
  // For adds and deletes (and the duplicate check before an add): node()
  // that also serves the held inner copies, and keeps a copy of what it
  // reads when told it is an inner node at `level` (2 and up).
  const Node& held_node(uint32_t n, uint16_t level = 0);
  const Node& read_recent(uint32_t n);
  void forget_held();

  values::Machine& m_;
  platform::FileSystem& fs_;
  platform::Handle handle_ = platform::kNoHandle;
  std::string path_;
  KeyHeader h_;
  Node root_{};
  // The node most recently read or written (the search hint's leaf after an
  // equality search), served again without a read; kept equal to the file.
  Node recent_{};
  uint32_t recent_number_ = 0;
  std::unique_ptr<NodeCache> cache_;
  std::unique_ptr<InnerNodes> inner_;
  // The caller's cursor and effects during one add or delete.
  CursorEffects* effects_ = nullptr;
};

}  // namespace kestrel::files
