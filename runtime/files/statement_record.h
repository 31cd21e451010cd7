// The writes a statement (ADD, PUT, DELETE) holds until it commits, kept as
// the journal record they become (redo_journal.h), built as they arrive: the
// header's room, then each write's head and bytes in order. A write wholly
// covered by a later one of the same file is only marked, and leaves the
// record when the record is sealed, so that no write moves the ones before
// it. Reads and lengths of the statement's files see its writes over what
// the files hold. The record's room is kept from one statement to the next.
//
// Promises: seal() gives what encode_journal_record() makes of the writes
// that no later write covers, in their order; lay_over() and extend() give
// the bytes and length of a file as writing every write in order leaves it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "runtime/files/held_bytes.h"
#include "runtime/files/redo_journal.h"

namespace kestrel::files {

class StatementRecord {
 public:
  struct Write {
    platform::Handle handle = platform::kNoHandle;
    uint32_t offset = 0;
    uint32_t count = 0;
    uint32_t head_at = 0;   // where its head starts in the record
    uint32_t bytes_at = 0;  // where its bytes start in the record
    bool covered = false;   // a later write holds all of its bytes
  };

  // Empty, for a new statement.
  void start();
  // A write to the file of `h`, named `extension` in the record.
  [[gnu::always_inline]] void add(platform::Handle h, const std::string& extension, uint32_t offset, const void* bytes,
                                  uint32_t count);
  bool empty() const { return writes_.empty(); }
  // The writes in order (after seal(), only those it kept).
  const std::vector<Write>& writes() const { return writes_; }
  const uint8_t* bytes(const Write& w) const { return record_.data() + w.bytes_at; }

  // Drops the covered writes and writes the header with `sequence`: the
  // record is then the first size() bytes at data().
  void seal(uint32_t sequence);
  const uint8_t* data() const { return record_.data(); }
  uint32_t size() const { return static_cast<uint32_t>(used_); }

  // The writes to h over a read of `count` bytes at `offset` that got `got`.
  void lay_over(platform::Handle h, uint32_t offset, uint8_t* out, uint32_t count, uint32_t& got) const;
  // h's length with the writes.
  void extend(platform::Handle h, uint32_t& length) const;

 private:
  void drop_covered();

  std::vector<Write> writes_;
  size_t covered_ = 0;           // writes marked covered
  std::vector<uint8_t> record_;  // its size is the room; used_ bytes hold the record
  size_t used_ = 0;
};

// Inline: every write and read of a statement passes here.
inline void StatementRecord::add(platform::Handle h, const std::string& extension, uint32_t offset, const void* bytes,
                          uint32_t count) {
  // A write wholly covered by this one can go: the later bytes win. The
  // others keep their order.
  const uint64_t end = uint64_t{offset} + count;
  for (Write& w : writes_)
    if (w.handle == h && !w.covered && w.offset >= offset && w.offset + uint64_t{w.count} <= end) {
      w.covered = true;
      ++covered_;
    }
  const size_t head = journal_write_head(extension.size());
  const size_t needed = used_ + head + count;
  if (record_.size() < needed) record_.resize(std::max(needed, record_.size() * 2));
  Write& w = writes_.emplace_back();
  w.handle = h;
  w.offset = offset;
  w.count = count;
  w.head_at = static_cast<uint32_t>(used_);
  w.bytes_at = static_cast<uint32_t>(used_ + head);
  put_journal_write_head(record_.data() + w.head_at, extension, offset, count);
  if (count != 0) std::memcpy(record_.data() + w.bytes_at, bytes, count);
  used_ = needed;
}

inline void StatementRecord::lay_over(platform::Handle h, uint32_t offset, uint8_t* out, uint32_t count,
                               uint32_t& got) const {
  // In order, over what the file holds.
  for (const Write& w : writes_)
    if (w.handle == h && !w.covered) lay_held_bytes(out, offset, count, got, w.offset, bytes(w), w.count);
}

inline void StatementRecord::extend(platform::Handle h, uint32_t& length) const {
  for (const Write& w : writes_)
    if (w.handle == h && !w.covered) length = std::max(length, w.offset + w.count);
}

}  // namespace kestrel::files
