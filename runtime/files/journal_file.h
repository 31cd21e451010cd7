// The journal file of one data file as its writer keeps it (the format is in
// redo_journal.h). It is made with a room of zeros, so that a record written
// over them leaves the file's length alone (a sync then has no length to put
// on the disk); the room doubles, up to a bound, as records need it. Records
// follow one another, each at a page boundary; each is synced when the
// statements are durable, and the journal's name with the first one. The
// journal is emptied by zeros over its first record's header, a last record
// is cut off by zeros over its own, and the journal is removed at the end.
//
// Every call returns 0 or the inner file system's code, whose last error
// then says why; nothing here decides when (journaled_files.h does).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "runtime/files/redo_journal.h"

namespace kestrel::files {

class JournalFile {
 public:
  JournalFile(platform::FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  const std::string& path() const { return path_; }
  bool is_open() const { return handle_ != platform::kNoHandle; }
  uint32_t length() const { return length_; }      // bytes of records
  uint32_t sequence() const { return sequence_; }  // of the next record

  // Creates the file with `room` bytes of zeros.
  int create(uint32_t room);
  // True when a record of `size` bytes fits after the others, the room
  // grown up to `most` bytes where it must; false when it may not grow that
  // far or the disk has no space for it.
  bool fits(uint32_t size, uint32_t most) {
    return length_ == 0 || uint64_t{length_} + size <= capacity_ || grow(size, most);
  }
  // The next record goes at the journal's start (written over the old ones).
  void start_again() { length_ = 0; }
  // Writes a sealed record after the others.
  int write(const uint8_t* record, uint32_t size) { return files_.write(handle_, length_, record, size); }
  // Syncs the journal, and its folder's entry the first time.
  int sync();
  // The record written last counts from now on; returns where it starts.
  uint32_t count_record(uint32_t size) {
    const uint32_t at = length_;
    length_ = journal_record_end(length_ + size);
    capacity_ = std::max(capacity_, length_);
    ++sequence_;
    return at;
  }
  // Zeros over the first record's header (synced when `sync`): no record
  // before them is replayed any more.
  int empty(bool sync);
  // Zeros over the header of the record at `at` (the last one), unsynced.
  void cut_at(uint32_t at);
  void close();
  // Closes and removes the file.
  int remove();

 private:
  bool grow(uint32_t size, uint32_t most);

  platform::FileSystem& files_;
  std::string path_;
  platform::Handle handle_ = platform::kNoHandle;
  uint32_t length_ = 0;    // bytes of records
  uint32_t capacity_ = 0;  // the file's length
  uint32_t sequence_ = 1;
  bool named_ = false;     // its folder's entry is on the disk
};

}  // namespace kestrel::files
