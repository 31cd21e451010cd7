// Bulk work's tails (write-through off) and their undo copies. The bytes a
// committed statement writes beyond a file's end are not written at once
// but held in that file's tail, one buffer that continues the file: the
// file's length, its reads and the writes of later statements that fall in
// it see the tail as part of the file. A group's tails (the files of one
// data file) are written together, each with one write.
//
// While a group holds any tail, what its statements write inside the files
// is also kept as it was before (the undo copies), so that when a tail
// cannot be written the files can be put back as the tails were last
// written: each cut back to its tail's start and the copies put back, last
// first, so each byte ends as the first copy of it had it (a write inside a
// range already copied needs no copy of its own).
//
// When the tails are written, and what is decided from a failure, is the
// journal's business (journaled_files.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/file_system.h"
#include "runtime/files/held_bytes.h"

namespace kestrel::files {

struct JournalGroup;  // the files of one data file and their journal (journaled_files.h)

// What the statements since a group's tails were last written wrote over
// inside its files, in order, the bytes of each copy one after another in
// one buffer whose room is kept. The first copy at each handle and offset is
// found through an open-addressing table (linear probing, at most half
// full, its room kept too): std::unordered_map, which allocates a node per
// copy, cost 8% more instructions per bulk ADD (callgrind, 5,000 ADDs).
class UndoCopies {
 public:
  // Copies [offset, offset + count) of h as the file holds it, unless a
  // copy that starts there covers it already. 0 or the read's code.
  int keep(platform::FileSystem& files, platform::Handle h, uint32_t offset, uint32_t count);
  // Puts every copy back, last first; false when a write failed.
  bool put_back(platform::FileSystem& files) const;
  void forget();

 private:
  struct Copy {
    platform::Handle handle = platform::kNoHandle;
    uint32_t offset = 0;
    uint32_t count = 0;
    size_t at = 0;  // in bytes_
  };
  // The first copy at h and offset (nullptr when none).
  const Copy* first_at(platform::Handle h, uint32_t offset) const;
  // Finds copies_[i] from now on, the first copy at its start.
  void index(size_t i);
  size_t slot_of(platform::Handle h, uint32_t offset) const;

  std::vector<Copy> copies_;
  std::vector<uint8_t> bytes_;  // its size is the room; used_ bytes hold copies
  size_t used_ = 0;
  std::vector<uint32_t> slots_;  // 1 + an index in copies_, 0 for none; a power of two long
};

class BulkTails {
 public:
  struct Tail {
    platform::Handle handle = platform::kNoHandle;
    JournalGroup* group = nullptr;
    uint32_t base = 0;  // where the bytes go: the length the file has
    std::vector<uint8_t> bytes;
  };

  explicit BulkTails(platform::FileSystem& files) : files_(files) {}
  BulkTails(const BulkTails&) = delete;
  BulkTails& operator=(const BulkTails&) = delete;

  bool empty() const { return tails_.empty(); }
  // The tail of h (nullptr when it has none).
  Tail* of(platform::Handle h);
  // The tail of h, a file of g, made (empty, at the file's length, with
  // `room` reserved) when it has none; nullptr when the length cannot be
  // had (rc says why).
  Tail* for_file(JournalGroup& g, platform::Handle h, uint32_t room, int& rc);
  // True when a tail of g holds bytes; when one holds `bound` bytes or more.
  bool holds(const JournalGroup& g) const;
  bool reaches(const JournalGroup& g, uint32_t bound) const;
  // The group of the first tail (of `only` when given); nullptr when none.
  JournalGroup* next_group(const JournalGroup* only) const;

  // A committed statement's write to h: the part inside the file goes to
  // the file (what it writes over copied first, when `keep`), the rest
  // continues the tail (a gap between them held as zeros, as the file would
  // have them). 0 or the operating system's code.
  int put(JournalGroup& g, UndoCopies& undo, platform::Handle h, uint32_t offset, const uint8_t* bytes,
          uint32_t count, bool keep, uint32_t room);
  // Writes each of g's tails with one write; they then start at the files'
  // new ends (or are forgotten, with `forget`). On a failure, the code and
  // the file that failed; nothing is forgotten.
  int write_out(JournalGroup& g, bool forget, platform::Handle& failed);
  // Cuts g's files back to their tails' starts and forgets the tails; false
  // when a cut failed.
  bool cut_back(JournalGroup& g);

  // The tail of h over a read, and in h's length.
  void lay_over(platform::Handle h, uint32_t offset, uint8_t* out, uint32_t count, uint32_t& got);
  void extend(platform::Handle h, uint32_t& length);

 private:
  void forget(JournalGroup& g);

  platform::FileSystem& files_;
  std::vector<Tail> tails_;  // a few files: searched in turn
};

// Inline: the reads, lengths and writes of bulk work pass here.
inline size_t UndoCopies::slot_of(platform::Handle h, uint32_t offset) const {
  const uint64_t key = uint64_t{static_cast<uint32_t>(h)} << 32 | offset;
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> 32) & (slots_.size() - 1);
}

inline const UndoCopies::Copy* UndoCopies::first_at(platform::Handle h, uint32_t offset) const {
  if (copies_.empty()) return nullptr;
  for (size_t s = slot_of(h, offset);; s = (s + 1) & (slots_.size() - 1)) {
    if (slots_[s] == 0) return nullptr;
    const Copy& c = copies_[slots_[s] - 1];
    if (c.handle == h && c.offset == offset) return &c;
  }
}

inline BulkTails::Tail* BulkTails::of(platform::Handle h) {
  for (Tail& t : tails_)
    if (t.handle == h) return &t;
  return nullptr;
}

inline bool BulkTails::holds(const JournalGroup& g) const {
  for (const Tail& t : tails_)
    if (t.group == &g && !t.bytes.empty()) return true;
  return false;
}

inline bool BulkTails::reaches(const JournalGroup& g, uint32_t bound) const {
  for (const Tail& t : tails_)
    if (t.group == &g && t.bytes.size() >= bound) return true;
  return false;
}

inline void BulkTails::lay_over(platform::Handle h, uint32_t offset, uint8_t* out, uint32_t count, uint32_t& got) {
  if (const Tail* t = of(h)) lay_held_bytes(out, offset, count, got, t->base, t->bytes.data(), t->bytes.size());
}

inline void BulkTails::extend(platform::Handle h, uint32_t& length) {
  if (const Tail* t = of(h))
    if (!t->bytes.empty()) length = std::max(length, static_cast<uint32_t>(t->base + t->bytes.size()));
}

}  // namespace kestrel::files
