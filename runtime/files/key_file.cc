/*
 * Reads and writes a key file through one handle, with copies of its nodes in memory. open() and
 * create_empty() load the header into h_ and the root into root_; after that node() and
 * held_node() serve reads from a copy when there is one and from the file when not. Searches and
 * entry changes run in a KeyTree made for the one call, which works on this object's header and
 * nodes. write_node() and patch_link() change the file and the copies together, so a new kind of
 * copy must be added to both. The header is written after the tree work is done.
 */
#include "runtime/files/key_file.h"

#include <cstring>

#include "runtime/files/inner_nodes.h"
#include "runtime/files/key_form.h"
#include "runtime/files/key_tree.h"
#include "runtime/files/node_cache.h"
#include "runtime/values/errors.h"
#include "runtime/values/storage.h"

namespace kestrel::files {

using values::get_u16;
using values::get_u32;
using values::put_u16;
using values::put_u32;

// The fields are packed without gaps, so the 16-bit ones lie at the odd offsets 31 and 33 and the
// struct cannot be copied as it is. decode_key_header() must use the same offsets.
void encode_key_header(const KeyHeader& h, uint8_t* b) {
  put_u32(b + 0, h.root);
  put_u32(b + 4, h.entries);
  put_u32(b + 8, h.nodes);
  put_u32(b + 12, h.last_leaf);
  put_u32(b + 16, h.last_record);
  put_u32(b + 20, h.first_record);
  put_u32(b + 24, h.reserved);
  b[28] = h.flags;
  b[29] = h.max_entries;
  b[30] = h.components;
  put_u16(b + 31, h.entry_size);
  put_u16(b + 33, h.levels);
}

KeyHeader decode_key_header(const uint8_t* b) {
  KeyHeader h;
  h.root = get_u32(b + 0);
  h.entries = get_u32(b + 4);
  h.nodes = get_u32(b + 8);
  h.last_leaf = get_u32(b + 12);
  h.last_record = get_u32(b + 16);
  h.first_record = get_u32(b + 20);
  h.reserved = get_u32(b + 24);
  h.flags = b[28];
  h.max_entries = b[29];
  h.components = b[30];
  h.entry_size = get_u16(b + 31);
  h.levels = get_u16(b + 33);
  return h;
}

// inner_ exists from the start and is used without a null check, while a null cache_ means that no
// cache is in use. The header only forward-declares both classes, so construction and destruction
// belong here, where the types are complete.
KeyFile::KeyFile(values::Machine& m, platform::FileSystem& fs)
    : m_(m), fs_(fs), inner_(std::make_unique<InnerNodes>()) {}

KeyFile::~KeyFile() {
  // close() is not used here because it raises on failure; the results of the write and the close
  // below are ignored instead.
  if (!is_open()) return;
  // A destructor must not end the program: write back what can be written.
  if (cache_) cache_->write_back([this](uint32_t n, const Node& b) {
    fs_.write(handle_, n * kNodeSize, b.data(), kNodeSize);
  });
  if (cache_) m_.held_bytes -= int64_t{cache_->capacity()} * kCachedNodeCost;
  cache_.reset();
  fs_.close(handle_);
  handle_ = platform::kNoHandle;
}

// `text` is used only while no path is set; otherwise the message names the key file.
void KeyFile::fail(int code, const char* text) { values::raise(m_, path_.empty() ? text : path_, code); }

// A node must hold at least two entries (a root above two children).
static void check_key_length(values::Machine& m, const std::string& path, uint16_t key_length) {
  // Length 245 gives 499 / 249 = 2 entries and is the longest accepted; 246 gives 499 / 250 = 1
  // and is refused.
  if (key_length < 1 || max_entries_for(key_length) < 2) values::raise(m, path, values::kInvalidKeyDeclaration);
}

int KeyFile::open(const KeyOpenRequest& r) {
  close();
  path_ = r.path;
  forget_held();
  // Checked before the file is opened, so a refused length leaves no handle behind.
  check_key_length(m_, path_, r.key_length);
  const int rc = fs_.open(r.path, r.read_only ? platform::OpenMode::ReadOnly : platform::OpenMode::ReadWrite, handle_);
  if (rc != 0) {
    handle_ = platform::kNoHandle;
    // exists() also catches a missing file that the system reported under another code.
    return (!r.is_index && (rc == 2 || !fs_.exists(r.path))) ? values::kKeyFileMustBeRebuilt : rc;
  }
  const int code = verify_and_load(r);
  // Covers the errors verify_and_load() returns; where it raises instead, control does not come
  // back here, so it closes the handle itself first.
  if (code != 0) {
    fs_.close(handle_);
    handle_ = platform::kNoHandle;
  }
  return code;
}

// Steps 3 to 5 of opening: header, flags, open-file table, root.
int KeyFile::verify_and_load(const KeyOpenRequest& r) {
  uint8_t block[kKeyHeaderSize];
  uint32_t got = 0;
  if (const int rc = fs_.read(handle_, 0, block, kKeyHeaderSize, got); rc != 0) {
    fs_.close(handle_);
    handle_ = platform::kNoHandle;
    values::raise(m_, path_, rc);
  }
  if (got < kKeyHeaderSize) return values::kInvalidKeyFile;
  KeyHeader h = decode_key_header(block);
  // Compared before the shape of the tree, so the file of a key with another length is reported as
  // not matching rather than as damaged.
  if (h.entry_size != r.key_length + 4) return values::kFileDoesNotMatch;
  if ((h.flags & kKeyCheckedFlags) != (r.declared_flags & kKeyCheckedFlags)) {
    fs_.close(handle_);
    handle_ = platform::kNoHandle;
    values::raise(m_, path_, values::kInvalidKeyDeclaration);
  }
  // A header whose shape cannot be a tree of this key is a damaged file.
  if (h.max_entries != max_entries_for(r.key_length) || h.levels < 1 || h.nodes > kMaxNodes || h.root < 1 ||
      h.root > h.nodes || h.last_leaf < 1 || h.last_leaf > h.nodes)
    return values::kInvalidKeyFile;
  if (r.already_open && r.already_open(r.path)) return values::kFileAlreadyOpen;
  // A key file is always (nodes + 1) x 512 bytes; another length is a tree
  // a crash or a copy cut short or left behind its header: build it again.
  uint32_t size = 0;
  // With 3 nodes the file must have (3 + 1) x 512 = 2048 bytes.
  if (fs_.size(handle_, size) != 0 || uint64_t{size} != (uint64_t{h.nodes} + 1) * kNodeSize)
    return values::kKeyFileMustBeRebuilt;
  // Taken over only now that its numbers are in range: the read below uses h_.root for its offset
  // and h_.max_entries as the limit for the root's count.
  h_ = h;
  got = 0;
  const bool ok = fs_.read(handle_, h_.root * kNodeSize, root_.data(), kNodeSize, got) == 0 && got == kNodeSize &&
                  root_[kNodeCount] <= h_.max_entries;
  if (!ok) {
    if (r.is_index) return values::kInvalidKeyFile;
    fs_.close(handle_);
    handle_ = platform::kNoHandle;
    values::raise(m_, path_, values::kInvalidKeyFile);
  }
  return 0;
}

void KeyFile::create_empty(const KeyOpenRequest& r) {
  close();
  path_ = r.path;
  forget_held();
  check_key_length(m_, path_, r.key_length);
  if (fs_.create(r.path, handle_) != 0) {
    handle_ = platform::kNoHandle;
    values::raise(m_, path_, fs_.last_error().code);
  }
  // The defaults of KeyHeader already describe the empty tree, so only the fields that depend on
  // the key are filled in.
  h_ = KeyHeader{};
  // An index gets kKeyIsIndex in place of whatever kind bits were declared; its other flags are
  // kept.
  h_.flags = r.is_index ? static_cast<uint8_t>((r.declared_flags & ~kKeyKindMask) | kKeyIsIndex) : r.declared_flags;
  h_.max_entries = max_entries_for(r.key_length);
  h_.components = r.components;
  h_.entry_size = static_cast<uint16_t>(r.key_length + 4);
  root_.fill(0);
  Node block0{};
  encode_key_header(h_, block0.data());
  // The whole block is written here, which zeroes the bytes after the header; write_header() later
  // replaces only the first 35.
  write_bytes(0, block0.data(), kNodeSize);
  write_bytes(kNodeSize, root_.data(), kNodeSize);
}

void KeyFile::close() {
  forget_held();
  if (!is_open()) return;
  // Must come before the handle is closed, since changed cached nodes are written through it.
  drop_cache();
  if (fs_.close(handle_) != 0) {
    // Cleared before fail(), which does not return, so that the destructor does not close the
    // handle a second time.
    handle_ = platform::kNoHandle;
    fail(fs_.last_error().code, "ERROR IN CLOSE");
  }
  handle_ = platform::kNoHandle;
}

void KeyFile::flush() {
  if (is_open() && fs_.flush(handle_) != 0) fail(fs_.last_error().code, "ERROR IN PUTNODE");
}

void KeyFile::write_bytes(uint32_t offset, const void* bytes, uint32_t count) {
  if (fs_.write(handle_, offset, bytes, count) != 0) fail(fs_.last_error().code, "ERROR IN PUTNODE");
}

void KeyFile::write_header() {
  uint8_t block[kKeyHeaderSize];
  encode_key_header(h_, block);
  write_bytes(0, block, kKeyHeaderSize);
}

void KeyFile::check_node_number(uint32_t n, const char* text) {
  // 0 is refused because block 0 is the header and a link of 0 means that there is no node.
  if (n < 1 || n > h_.nodes) fail(values::kInvalidKeyFile, text);
}

// A node whose count does not fit is damage, never a read past the node.
void KeyFile::check_node(uint32_t, const Node& bytes) {
  if (bytes[kNodeCount] > h_.max_entries) fail(values::kInvalidKeyFile, "ERROR IN GETNODE");
}

void KeyFile::forget_held() {
  // 0 is no node's number, so it marks recent_ as holding nothing.
  recent_number_ = 0;
  inner_->clear();
}

// The bytes of node n when they are in memory (the root, the recent node, a
// copy of CACHE's), else null.
const Node* KeyFile::at_hand(uint32_t n) const {
  // Compares with the current h_.root, so after a change of root the new root must be written with
  // write_node() before it is read, or the old root's bytes would be served.
  if (n == h_.root) return &root_;
  if (n == recent_number_) return &recent_;
  return cache_ ? cache_->find(n) : nullptr;
}

const Node& KeyFile::node(uint32_t n) {
  check_node_number(n, "ERROR IN GETNODE");
  if (const Node* p = at_hand(n)) return *p;
  return read_recent(n);
}

const Node& KeyFile::held_node(uint32_t n, uint16_t level) {
  check_node_number(n, "ERROR IN GETNODE");
  if (const Node* p = at_hand(n)) return *p;
  if (const Node* held = inner_->find(n)) return *held;
  const Node& read = read_recent(n);
  // Leaves are level 1 and are not kept, nor is a node read with the default level 0. The
  // reference returned is still to recent_, which the next read replaces.
  if (level >= 2) inner_->keep(n, read, level);
  return read;
}

// Reads node n into the recent node.
const Node& KeyFile::read_recent(uint32_t n) {
  // The recent node is replaced by what is read: forget it until the read
  // has succeeded.
  recent_number_ = 0;
  uint32_t got = 0;
  const int rc = fs_.read(handle_, n * kNodeSize, recent_.data(), kNodeSize, got);
  if (rc != 0) fail(rc, "ERROR IN GETNODE");
  if (got != kNodeSize) fail(values::kInvalidKeyFile, "ERROR IN GETNODE");
  check_node(n, recent_);
  recent_number_ = n;
  return recent_;
}

void KeyFile::write_node(uint32_t n, const Node& bytes) {
  check_node_number(n, "ERROR IN PUTNODE");
  if (n == h_.root) root_ = bytes;
  if (cache_) cache_->update(n, bytes);
  // Forgotten until the write has succeeded, so a failed write leaves no recent node that differs
  // from the file.
  recent_number_ = 0;
  write_bytes(n * kNodeSize, bytes.data(), kNodeSize);
  inner_->update(n, bytes);
  recent_ = bytes;
  recent_number_ = n;
  // During an add or delete the caller's cursor may stand on this leaf. Its copy is replaced, but
  // its index may now mean another entry, hence the request to reposition.
  if (effects_ && effects_->cursor && effects_->cursor->valid && effects_->cursor->node == n) {
    effects_->cursor->leaf = bytes;
    effects_->reposition = true;
  }
}

// Changes one 4-byte link without rewriting the node; `field` is its byte offset. The parent link
// of node 3 lies at 3 x 512 + 9 = 1545. Entries do not move, so the cursor's copy is patched
// without asking for a reposition.
void KeyFile::patch_link(uint32_t n, int field, uint32_t value) {
  check_node_number(n, "ERROR IN PUTNODE");
  if (n == h_.root) put_u32(&root_[field], value);
  if (cache_) cache_->patch(n, field, value);
  if (n == recent_number_) put_u32(&recent_[field], value);
  uint8_t b[4];
  put_u32(b, value);
  write_bytes(n * kNodeSize + static_cast<uint32_t>(field), b, 4);
  inner_->patch(n, field, value);
  if (effects_ && effects_->cursor && effects_->cursor->valid && effects_->cursor->node == n)
    put_u32(&effects_->cursor->leaf[field], value);
}

bool KeyFile::find_exact(const std::string& form) {
  return KeyTree(*this, nullptr, KeyTree::kHeldReads).locate(form, nullptr).exact();
}

uint32_t KeyFile::find_record(const std::string& form) {
  KeyTree tree(*this, nullptr);
  const KeyTree::Place p = tree.locate(form, nullptr);
  return p.exact() ? tree.number(*p.node, p.index) : 0;
}

int KeyFile::search(const std::string& form, const uint32_t* record, KeyCursor& c) {
  return KeyTree(*this, nullptr).search(form, record, c);
}

bool KeyFile::first(KeyCursor& c) { return KeyTree(*this, nullptr).first(c); }

// Goes straight to the leaf the header names instead of descending from the root. The count is
// tested before the cursor is touched, so an empty tree leaves it unchanged.
bool KeyFile::last(KeyCursor& c) {
  const Node& n = node(h_.last_leaf);
  if (n[kNodeCount] == 0) return false;
  c.node = h_.last_leaf;
  c.leaf = n;
  c.index = n[kNodeCount] - 1;
  c.valid = true;
  return true;
}

bool KeyFile::next(KeyCursor& c) { return KeyTree(*this, nullptr).next(c); }
bool KeyFile::previous(KeyCursor& c) { return KeyTree(*this, nullptr).previous(c); }
bool KeyFile::by_ordinal(uint32_t n, KeyCursor& c) { return KeyTree(*this, nullptr).by_ordinal(n, c); }
uint32_t KeyFile::ordinal_of(uint32_t record) { return KeyTree(*this, nullptr).ordinal_of(record); }

uint32_t KeyFile::record_at(const KeyCursor& c) const {
  // With a key length of 10 an entry takes 14 bytes, so entry 2 starts at 13 + 2 x 14 = 41 and its
  // key form at 45. A cursor past the last entry gives 0.
  return at_entry(c) ? get_u32(&c.leaf[kNodeHeaderSize + c.index * h_.entry_size]) : 0;
}

std::string KeyFile::form_at(const KeyCursor& c) const {
  std::string out;
  form_at(c, out);
  return out;
}

void KeyFile::form_at(const KeyCursor& c, std::string& out) const {
  if (!at_entry(c)) {
    out.clear();
    return;
  }
  const uint8_t* p = &c.leaf[kNodeHeaderSize + c.index * h_.entry_size + 4];
  // The length is passed explicitly, so zero bytes inside a key form are kept.
  out.assign(reinterpret_cast<const char*>(p), key_length());
}

void KeyFile::add_entry(const std::string& form, uint32_t record, CursorEffects* fx) {
  // Set only for this call: it lets write_node() and patch_link() keep the caller's cursor in
  // step, and later writes must not reach a cursor that may be gone.
  effects_ = fx;
  KeyTree(*this, fx, KeyTree::kHeldReads).add(form, record);
  effects_ = nullptr;
  if (fx) {
    // Read after the change, because the tree work may have set a new first or last record in h_.
    fx->first_record = h_.first_record;
    fx->last_record = h_.last_record;
  }
  write_header();
}

void KeyFile::delete_entry(const std::string& form, uint32_t record, CursorEffects* fx) {
  effects_ = fx;
  KeyTree(*this, fx, KeyTree::kHeldReads).remove(form, record);
  effects_ = nullptr;
  if (fx) {
    fx->first_record = h_.first_record;
    fx->last_record = h_.last_record;
  }
  // remove() changes the entry count and the first and last records only in memory; this puts them
  // in the file. Deleting the sole entry of a root leaf leaves both records 0.
  write_header();
}

uint32_t KeyFile::cache_size() const { return cache_ ? cache_->capacity() : 0; }

void KeyFile::drop_cache() {
  if (!cache_) return;
  cache_->write_back([this](uint32_t n, const Node& b) { write_bytes(n * kNodeSize, b.data(), kNodeSize); });
  // Counted by capacity, not by nodes held, exactly as cache() added it, so the total balances
  // even when the cache was never filled.
  m_.held_bytes -= int64_t{cache_->capacity()} * kCachedNodeCost;
  cache_.reset();
}

// Fills the cache level by level below the root, each level from its first
// node along the next links.
void KeyFile::cache(double amount, uint64_t free_memory) {
  // A tree that is only a root is already in memory. Both tests matter: emptied nodes stay
  // counted, so a tree that shrank to one level can still have many nodes.
  if (h_.nodes < 2 || h_.levels < 2) return;
  drop_cache();
  const uint32_t size = node_cache_size(amount, free_memory, h_.nodes);
  if (size < 1) return;
  Node above = root_;
  uint32_t budget = h_.nodes;
  // Filled apart from cache_, so node() below does not look into a cache that is still incomplete.
  std::unique_ptr<NodeCache> filling = std::make_unique<NodeCache>(size);
  // With 3 levels this takes level 2 and then the leaves, so when room runs out the nodes nearest
  // the root are the ones held.
  for (int level = h_.levels - 1; level >= 1 && !filling->full(); --level) {
    if (above[kNodeCount] == 0) break;
    uint32_t n = get_u32(&above[kNodeHeaderSize]);  // the level's first node
    Node first_of_level{};
    bool have_first = false;
    while (n != 0 && !filling->full() && budget-- > 0) {
      const Node& b = node(n);
      filling->insert(n, b);
      // Copied, because b may lie in recent_, which the next node() call overwrites; its first
      // child starts the level below.
      if (!have_first) first_of_level = b, have_first = true;
      n = get_u32(&b[kNodeNext]);
    }
    if (!have_first) break;
    above = first_of_level;
  }
  cache_ = std::move(filling);
  m_.held_bytes += int64_t{cache_->capacity()} * kCachedNodeCost;
}

}  // namespace kestrel::files
