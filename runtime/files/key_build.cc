/*
 * Builds a key file as a packed tree from a stream of records, using a sort that can spill to
 * disk. Accepted records become entries (4-byte number, then key form) in a bounded sort area;
 * when it overflows, sorted runs go to a temporary file. A stream then yields one ordered
 * sequence, from memory or by merging the runs. Leaves are laid from that sequence, and the last
 * key form of each node feeds the level above, up to the root. Node numbers are worked out from
 * the entry count beforehand, so collecting must end before the first node is laid; the header is
 * written last.
 */
#include "runtime/files/key_build.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <queue>

#include "runtime/files/file_names.h"
#include "runtime/files/key_file.h"
#include "runtime/files/key_sort.h"
#include "runtime/values/errors.h"
#include "runtime/values/stop_screen.h"
#include "runtime/values/storage.h"

namespace kestrel::files {

// --- Duplicates report ---------------------------------------------------------

DuplicatesReport::DuplicatesReport(values::Machine& m, platform::FileSystem& fs, std::string path)
    : m_(m), fs_(fs), path_(std::move(path)) {}

DuplicatesReport::~DuplicatesReport() {
  if (handle_ != platform::kNoHandle) fs_.close(handle_);
}

// Starts a new section without touching the file or its offset, so one report can cover several
// keys. The path is also the one errors in write() are raised with, not the report's own.
void DuplicatesReport::begin_key(const std::string& key_path) {
  key_path_ = key_path;
  key_reported_ = false;
}

void DuplicatesReport::write(const std::string& text) {
  // The file is made with the first text, so a build that finds no duplicates creates no report.
  // After a failed create the handle is reset, which keeps the destructor from closing it.
  if (handle_ == platform::kNoHandle && fs_.create(path_, handle_) != 0) {
    handle_ = platform::kNoHandle;
    values::raise(m_, key_path_, fs_.last_error().code);
  }
  if (fs_.write(handle_, offset_, text.data(), static_cast<uint32_t>(text.size())) != 0)
    values::raise(m_, key_path_, fs_.last_error().code);
  offset_ += static_cast<uint32_t>(text.size());
}

// Records 3, 7 and 9 with one key arrive as (3, 7, start) and (7, 9, not start): the first call
// prints 3 and 7, the second just 9, so no number is listed twice.
void DuplicatesReport::duplicate(uint32_t previous, uint32_t record, bool group_start) {
  std::string text;
  if (!key_reported_) {
    if (keys_reported_ > 0) text += "\r\n";
    text += "The Following record numbers are duplicates for:\r\n" + key_path_ + "\r\n";
    key_reported_ = true;
    ++keys_reported_;
  }
  if (group_start) text += "\r\nRECORD NUMBER: " + std::to_string(previous) + "\r\n";
  text += "RECORD NUMBER: " + std::to_string(record) + "\r\n";
  write(text);
}

// Resetting the handle makes a second call, or the destructor after it, do nothing.
void DuplicatesReport::close() {
  if (handle_ == platform::kNoHandle) return;
  fs_.close(handle_);
  handle_ = platform::kNoHandle;
}

namespace {

// --- Sort area and runs -------------------------------------------------------

// Three-way order of two entries (record number, key form): by form, then
// by number.
int compare_entries(const uint8_t* a, const uint8_t* b, uint16_t key_length) {
  // Skips the 4-byte record number. Forms are ordered as unsigned bytes, and the number breaks
  // ties, so duplicates come out in ascending record order. The numbers are compared, not
  // subtracted, because an unsigned difference would wrap.
  if (const int c = std::memcmp(a + 4, b + 4, key_length); c != 0) return c;
  const uint32_t x = values::get_u32(a), y = values::get_u32(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// The entries of the records read since the last run, in blocks that stay
// where they are (and are kept for the next run); holds at most `bound`
// bytes of entries.
class SortArea {
 public:
  // The bound is raised to at least one entry, so an empty area is never full and a tiny limit
  // still lets the build advance, one entry per run. With 24-byte entries and a large bound a
  // block holds 1048576 / 24 = 43690 entries.
  SortArea(uint16_t entry_size, size_t bound)
      : entry_size_(entry_size),
        bound_(std::max<size_t>(bound, entry_size)),
        per_block_(std::max<size_t>(1, std::min(bound_, kBlockBytes) / entry_size)) {}
  // Asks whether one more entry would pass the bound: with bound 100 and 24-byte entries, 4
  // entries (96 bytes) are full. add() does not check this itself, so the caller must ask first.
  bool full() const { return (count_ + 1) * entry_size_ > bound_; }
  bool empty() const { return count_ == 0; }
  size_t count() const { return count_; }
  // Adds an entry for `record`; returns where its key form goes.
  uint8_t* add(uint32_t record) {
    const size_t block = count_ / per_block_;
    // The memory is left uninitialised: the number is filled in here and the key form by the
    // caller. Growing the vector moves the block pointers, not the blocks, so entry addresses stay
    // valid.
    if (block == blocks_.size()) blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(per_block_ * entry_size_));
    uint8_t* entry = &blocks_[block][(count_ % per_block_) * entry_size_];
    values::put_u32(entry, record);
    ++count_;
    return entry + 4;
  }
  // Sorts and returns the entries in order.
  const std::vector<SortItem>& sorted(uint16_t key_length) {
    // Sorts pointers while the entries stay in their blocks. The returned list belongs to the area
    // and is good until clear() or the next call.
    items_.resize(count_);
    for (size_t i = 0; i < count_; ++i) items_[i].entry = &blocks_[i / per_block_][(i % per_block_) * entry_size_];
    sort_entries(items_, key_length);
    return items_;
  }
  void clear() {
    count_ = 0;
    items_.clear();
  }

 private:
  static constexpr size_t kBlockBytes = size_t{1} << 20;
  uint16_t entry_size_;
  size_t bound_, per_block_;
  size_t count_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  std::vector<SortItem> items_;
};

// The run file: created at the first run, deleted when the build ends.
class RunFile {
 public:
  // The offset is in bytes, the remainder in entries. The merge advances both as it reads, so a
  // run can be streamed once.
  struct Run {
    uint32_t offset;
    uint32_t remaining;
  };
  RunFile(values::Machine& m, platform::FileSystem& fs, std::string path, std::string key_path, uint16_t entry_size)
      : m_(m), fs_(fs), path_(std::move(path)), key_path_(std::move(key_path)), entry_size_(entry_size) {}
  // Also a run file an interrupted earlier build left behind goes.
  ~RunFile() {
    // Closed before the removal, since some platforms refuse to delete an open file.
    if (handle_ != platform::kNoHandle) fs_.close(handle_);
    if (created_ || fs_.exists(path_)) fs_.remove(path_);
  }
  bool exists() const { return created_; }
  std::vector<Run>& runs() { return runs_; }

  void append(const std::vector<SortItem>& entries) {
    if (!created_) {
      if (fs_.create(path_, handle_) != 0) fatal(fs_.last_error().code);
      created_ = true;
    }
    // Must come before the writes: end_ still marks where this run starts.
    runs_.push_back({end_, static_cast<uint32_t>(entries.size())});
    std::vector<uint8_t> chunk;
    for (size_t i = 0; i < entries.size(); ++i) {
      chunk.insert(chunk.end(), entries[i].entry, entries[i].entry + entry_size_);
      // Entries are gathered into writes of about 64 KB. The test follows the insertion, so a
      // chunk can pass the mark by part of an entry: 2731 entries of 24 bytes make 65544. The last
      // entry forces out the rest.
      if (chunk.size() >= (size_t{1} << 16) || i + 1 == entries.size()) {
        if (fs_.write(handle_, end_, chunk.data(), static_cast<uint32_t>(chunk.size())) != 0)
          fatal(fs_.last_error().code);
        end_ += static_cast<uint32_t>(chunk.size());
        chunk.clear();
      }
    }
  }
  // Reads up to `count` entries of a run from `offset`; short is fatal 13.
  void read(uint32_t offset, uint32_t count, std::vector<uint8_t>& out) {
    out.resize(size_t{count} * entry_size_);
    uint32_t got = 0;
    // The run's length is known exactly, so a short read is an error too; a failed read gets the
    // same code, not the system's.
    if (fs_.read(handle_, offset, out.data(), static_cast<uint32_t>(out.size()), got) != 0 || got != out.size())
      fatal(values::kInvalidData);
  }
  [[noreturn]] void fatal(int code) { values::raise(m_, key_path_, code); }

 private:
  values::Machine& m_;
  platform::FileSystem& fs_;
  std::string path_, key_path_;
  uint16_t entry_size_;
  platform::Handle handle_ = platform::kNoHandle;
  bool created_ = false;
  uint32_t end_ = 0;
  std::vector<Run> runs_;
};

// The sorted entry stream: the sort area alone, or the merge of the runs.
class EntryStream {
 public:
  EntryStream(SortArea& area, RunFile& runs, uint16_t key_length)
      : key_length_(key_length), entry_size_(static_cast<uint16_t>(key_length + 4)), runs_(runs) {
    // With no run made, the entries are still in the area and are served from there. Otherwise
    // collect() has moved the remainder into a last run, so the runs hold everything. The area and
    // the run file must outlive the stream.
    if (!runs.exists()) {
      memory_ = &area.sorted(key_length);
      return;
    }
    buffers_.resize(runs.runs().size());
    for (size_t r = 0; r < buffers_.size(); ++r) refill(r);
  }

  // The next entry, or null at the end.
  const uint8_t* next() {
    if (memory_) return at_ < memory_->size() ? (*memory_)[at_++].entry : nullptr;
    if (heap_.empty()) return nullptr;
    const size_t r = heap_.top().second;
    heap_.pop();
    Buffer& b = buffers_[r];
    // Copied out before refill(), which overwrites the buffer the entry lies in. When merging, the
    // returned pointer is therefore good until the next call.
    std::memcpy(current_.data(), &b.bytes[b.at * entry_size_], entry_size_);
    ++b.at;
    // A run has at most one entry in the heap, its smallest unread one; taking it brings in that
    // run's next.
    if (b.at == b.count) refill(r);
    else heap_.push({&b.bytes[b.at * entry_size_], r});
    return current_.data();
  }

 private:
  static constexpr uint32_t kChunk = 256;
  struct Buffer {
    std::vector<uint8_t> bytes;
    uint32_t at = 0, count = 0;
  };
  using Head = std::pair<const uint8_t*, size_t>;  // entry, run index
  // The priority queue puts its greatest element on top, so the order is reversed to bring the
  // smallest entry there.
  struct Later {
    uint16_t key_length;
    bool operator()(const Head& a, const Head& b) const {
      if (const int c = compare_entries(a.first, b.first, key_length); c != 0) return c > 0;
      return a.second > b.second;  // of equal entries the earlier run first
    }
  };

  void refill(size_t r) {
    RunFile::Run& run = runs_.runs()[r];
    // A spent run is not pushed again; once the runs are all spent the heap is empty and next()
    // returns null. A run of 600 entries is read as 256, 256 and 88.
    if (run.remaining == 0) return;
    Buffer& b = buffers_[r];
    b.count = std::min(run.remaining, kChunk);
    runs_.read(run.offset, b.count, b.bytes);
    run.offset += b.count * entry_size_;
    run.remaining -= b.count;
    b.at = 0;
    heap_.push({b.bytes.data(), r});
  }

  // Keep these ahead of heap_ and current_: members are initialised in declaration order, and
  // those two use the lengths.
  uint16_t key_length_, entry_size_;
  RunFile& runs_;
  const std::vector<SortItem>* memory_ = nullptr;
  size_t at_ = 0;
  std::vector<Buffer> buffers_;
  std::priority_queue<Head, std::vector<Head>, Later> heap_{Later{key_length_}};
  std::vector<uint8_t> current_ = std::vector<uint8_t>(entry_size_);
};

// --- Tree layout ----------------------------------------------------------------

// Nodes per level, leaves first, and the first node number of each level.
struct LevelTable {
  std::vector<uint32_t> count, first;  // index 0: leaves
  uint32_t nodes = 0;
};

// Levels are rounded up until one node is left, then numbered from the root down. 1000 entries at
// 10 per node give 100 leaves, 10 inner nodes and a root: the root is 1, the inner nodes 2 to 11,
// the leaves 12 to 111. No entries still give one leaf. max must be at least 2, or the loop would
// not end.
LevelTable level_table(uint64_t entries, uint32_t max) {
  LevelTable t;
  uint64_t n = entries == 0 ? 1 : (entries + max - 1) / max;
  t.count.push_back(static_cast<uint32_t>(n));
  while (n > 1) {
    n = (n + max - 1) / max;
    t.count.push_back(static_cast<uint32_t>(n));
  }
  t.first.assign(t.count.size(), 0);
  uint32_t next = 1;
  for (size_t k = t.count.size(); k-- > 0;) {
    t.first[k] = next;
    next += t.count[k];
  }
  t.nodes = next - 1;
  return t;
}

// Writes runs of consecutive nodes in one call each, up to 256 KB.
class NodeWriter {
 public:
  static constexpr size_t kFlushNodes = 512;
  NodeWriter(values::Machine& m, platform::FileSystem& fs, platform::Handle h, const std::string& path)
      : m_(m), fs_(fs), h_(h), path_(path) {}
  void put(uint32_t n, const Node& node) {
    // A number that does not continue the batch forces a write. This happens between levels, as
    // the level above has lower numbers: after leaves 12 to 111 comes node 2.
    if (!bytes_.empty() && n != first_ + bytes_.size() / kNodeSize) flush();
    if (bytes_.empty()) first_ = n;
    bytes_.insert(bytes_.end(), node.begin(), node.end());
    if (bytes_.size() >= kFlushNodes * kNodeSize) flush();
  }
  // The destructor does not do this, so the owner must call it after the last put(). Node n lies
  // at n * kNodeSize; place 0 is left to the header.
  void flush() {
    if (bytes_.empty()) return;
    if (fs_.write(h_, first_ * kNodeSize, bytes_.data(), static_cast<uint32_t>(bytes_.size())) != 0)
      values::raise(m_, path_, fs_.last_error().code);
    bytes_.clear();
  }

 private:
  values::Machine& m_;
  platform::FileSystem& fs_;
  platform::Handle h_;
  const std::string& path_;
  uint32_t first_ = 0;
  std::vector<uint8_t> bytes_;
};

// Appends an entry (number, key form) to a byte list.
void append_entry(std::vector<uint8_t>& list, uint32_t number, const uint8_t* form, uint16_t key_length) {
  // The form must not point into the list itself, since the resize may move its bytes.
  const size_t at = list.size();
  list.resize(at + 4 + key_length);
  values::put_u32(&list[at], number);
  std::memcpy(&list[at + 4], form, key_length);
}

// Fills the nodes of one level, M entries each, with links and parents, and
// lists (node, last key form) of each node written, for the level above.
class LevelFiller {
 public:
  LevelFiller(NodeWriter& w, const LevelTable& t, size_t level, uint32_t max, uint16_t entry_size)
      : w_(w), t_(t), level_(level), max_(max), entry_size_(entry_size) {
    lasts_.reserve(size_t{t.count[level]} * entry_size);
  }
  void add(const uint8_t* entry) {
    // The node's first byte is its entry count, so max must fit in a byte. A full node is written
    // when the next entry arrives, which leaves the last one to finish().
    if (node_[0] == max_) finish();
    std::memcpy(&node_[kNodeHeaderSize + node_[0] * entry_size_], entry, entry_size_);
    ++node_[0];
  }
  // Writes the node being filled (if it has entries).
  void finish() {
    if (node_[0] == 0) return;
    // With leaves from 12, inner nodes from 2 and 10 entries per node, the leaf with ordinal 25 is
    // node 37, its neighbours are 36 and 38, and its parent is 2 + 25 / 10 = 4. A link of 0 means
    // none, as no node has that number.
    const uint32_t n = t_.first[level_] + ordinal_;
    const bool last = ordinal_ + 1 == t_.count[level_];
    values::put_u32(&node_[kNodeNext], last ? 0 : n + 1);
    values::put_u32(&node_[kNodePrevious], ordinal_ == 0 ? 0 : n - 1);
    const bool root = level_ + 1 == t_.count.size();
    values::put_u32(&node_[kNodeParent], root ? 0 : t_.first[level_ + 1] + ordinal_ / max_);
    // The entry for the level above has the layout of a leaf entry, with this node's number in
    // place of the record number.
    append_entry(lasts_, n, &node_[kNodeHeaderSize + (node_[0] - 1) * entry_size_ + 4], entry_size_ - 4u);
    w_.put(n, node_);
    // Resets the count and clears old entries, so a partly filled last node carries no leftovers.
    node_.fill(0);
    ++ordinal_;
  }
  std::vector<uint8_t> take_lasts() { return std::move(lasts_); }

 private:
  NodeWriter& w_;
  const LevelTable& t_;
  size_t level_;
  uint32_t max_;
  uint16_t entry_size_;
  uint32_t ordinal_ = 0;
  Node node_{};
  std::vector<uint8_t> lasts_;
};

// Polls Ctrl-Break now and then during the long passes.
void poll(values::Machine& m, uint64_t i) {
  // True for one value in 1024, which keeps the cost of polling off the other entries.
  if ((i & 1023) == 0) values::poll_break(m);
}

// Collects the entries of the live records into the sort area and runs.
uint64_t collect(values::Machine& m, const KeyBuildTarget& t, const RecordSource& records, SortArea& area,
                 RunFile& runs) {
  uint64_t count = 0, seen = 0;
  const KeyFormMaker forms(t.components, t.declared_flags, m.locale, t.key_length);
  records([&](uint32_t record, const uint8_t* bytes) {
    // Skipped records are counted here as well, so a long stretch of them can still be
    // interrupted.
    poll(m, ++seen);
    if (!key_takes_record(t.components, t.declared_flags, bytes)) return;
    if (area.full()) {
      runs.append(area.sorted(t.key_length));
      area.clear();
    }
    forms.make(bytes, area.add(record));
    ++count;
  });
  // Once a run exists the stream reads just the runs, so the remainder must become one too: with
  // room for 4 entries, 10 records give runs of 4, 4 and 2.
  if (runs.exists() && !area.empty()) {
    runs.append(area.sorted(t.key_length));
    area.clear();
  }
  return count;
}

// Lays the sorted stream down as the packed tree.
struct TreeLayout {
  values::Machine& m;
  const KeyBuildTarget& t;
  const LevelTable& table;
  NodeWriter& writer;
  uint32_t max;
  uint16_t entry_size;

  // Leaves from the stream; returns (node, last key form) of every leaf and
  // reports duplicates. Fills the first and last record numbers.
  std::vector<uint8_t> leaves(EntryStream& stream, DuplicatesReport& report, KeyHeader& header, bool& duplicates) {
    const bool unique = !(t.declared_flags & kKeyDuplicates);
    std::vector<uint8_t> previous(entry_size);
    LevelFiller filler(writer, table, 0, max, entry_size);
    uint64_t i = 0;
    bool in_group = false;
    for (const uint8_t* e = stream.next(); e; e = stream.next(), ++i) {
      poll(m, i);
      if (i == 0) header.first_record = values::get_u32(e);
      header.last_record = values::get_u32(e);
      if (unique) {
        // The stream is sorted, so equal forms are neighbours and comparing with the previous
        // entry is enough. The test on i keeps the zeroed buffer from matching a first key of
        // zeros.
        const bool same = i > 0 && std::memcmp(previous.data() + 4, e + 4, t.key_length) == 0;
        if (same) {
          report.duplicate(values::get_u32(previous.data()), values::get_u32(e), !in_group);
          duplicates = true;
        }
        in_group = same;
        // A copy is needed because the next call to the stream may overwrite the entry.
        std::memcpy(previous.data(), e, entry_size);
      }
      // Duplicates go into the tree as well; they are reported, not dropped.
      filler.add(e);
    }
    filler.finish();
    // The filler writes nothing without entries, but the level table counts one node, so the empty
    // root leaf is written here.
    if (i == 0) writer.put(1, Node{});
    return filler.take_lasts();
  }

  // One inner level over the (node, last key form) list of the level below;
  // returns the same list for this level.
  std::vector<uint8_t> inner(size_t level, const std::vector<uint8_t>& below) {
    // The list is already in key order and shaped like entries, so it is packed as it stands,
    // without another sort.
    LevelFiller filler(writer, table, level, max, entry_size);
    for (size_t at = 0; at < below.size(); at += entry_size) filler.add(&below[at]);
    filler.finish();
    return filler.take_lasts();
  }
};

KeyHeader built_header(const KeyBuildTarget& t, const LevelTable& table, uint64_t entries, uint32_t max) {
  KeyHeader h;
  h.root = 1;
  h.entries = static_cast<uint32_t>(entries);
  h.nodes = table.nodes;
  // Leaves have the highest numbers, so the last leaf is also the last node. The first and last
  // record numbers are left for leaves() to fill in.
  h.last_leaf = table.nodes;
  h.flags = t.is_index ? static_cast<uint8_t>((t.declared_flags & ~kKeyKindMask) | kKeyIsIndex) : t.declared_flags;
  h.max_entries = static_cast<uint8_t>(max);
  h.components = static_cast<uint8_t>(t.components.size());
  h.entry_size = static_cast<uint16_t>(t.key_length + 4);
  h.levels = static_cast<uint16_t>(table.count.size());
  return h;
}

}  // namespace

// Returns true when a key declared without duplicates has some; the tree is completed even so.
// Errors name key_path, also when the bytes go to write_path.
bool build_key(values::Machine& m, platform::FileSystem& fs, const KeyBuildTarget& t, const RecordSource& records,
               DuplicatesReport& report, const KeyBuildLimits& limits) {
  // With fewer than two entries per node a level would be no smaller than the one below, and the
  // tree would never reach a root.
  if (t.key_length < 1 || max_entries_for(t.key_length) < 2) values::raise(m, t.key_path, values::kInvalidKeyDeclaration);
  const uint16_t entry_size = static_cast<uint16_t>(t.key_length + 4);
  const uint32_t max = max_entries_for(t.key_length);
  platform::Handle h = platform::kNoHandle;
  if (fs.create(t.write_path.empty() ? t.key_path : t.write_path, h) != 0)
    values::raise(m, t.key_path, fs.last_error().code);
  struct Closer {
    platform::FileSystem& fs;
    platform::Handle h;
    ~Closer() { fs.close(h); }
  } closer{fs, h};
  // The header's place holds zeros until the tree is written, so a build cut short does not leave
  // a filled-in header.
  const Node zero{};
  if (fs.write(h, 0, zero.data(), kNodeSize) != 0) values::raise(m, t.key_path, fs.last_error().code);

  SortArea area(entry_size, limits.sort_bytes);
  RunFile runs(m, fs, with_extension(t.key_path, ".KTP"), t.key_path, entry_size);
  const uint64_t entries = collect(m, t, records, area, runs);
  const LevelTable table = level_table(entries, max);
  KeyHeader header = built_header(t, table, entries, max);

  NodeWriter writer(m, fs, h, t.key_path);
  TreeLayout layout{m, t, table, writer, max, entry_size};
  report.begin_key(t.key_path);
  bool duplicates = false;
  std::vector<uint8_t> lasts;
  {
    EntryStream stream(area, runs, t.key_length);
    lasts = layout.leaves(stream, report, header, duplicates);
  }
  // Each pass replaces the list with that of the level just written. A tree of one leaf skips the
  // loop, as the leaf is the root.
  for (size_t level = 1; level < table.count.size(); ++level) lasts = layout.inner(level, lasts);
  writer.flush();
  uint8_t block[kKeyHeaderSize];
  encode_key_header(header, block);
  if (fs.write(h, 0, block, kKeyHeaderSize) != 0) values::raise(m, t.key_path, fs.last_error().code);
  // Comes after the header write so that the sync covers it too.
  if (t.synced && fs.flush(h) != 0) values::raise(m, t.key_path, fs.last_error().code);
  return duplicates;
}

}  // namespace kestrel::files
