/*
 * Creates, grows, syncs and empties a journal through the file system it was given. create() comes
 * first, since writes and syncs use the handle it opens. length_ is where the next record goes and
 * capacity_ how far the file reaches, so emptying moves only the first and keeps the room.
 */
#include "runtime/files/journal_file.h"

#include <algorithm>
#include <vector>

#include "runtime/files/redo_journal.h"

namespace kestrel::files {

int JournalFile::create(uint32_t room) {
  if (int rc = files_.create(path_, handle_); rc != 0) {
    handle_ = platform::kNoHandle;
    return rc;
  }
  std::vector<uint8_t> zeros(room, 0);
  if (int rc = files_.write(handle_, 0, zeros.data(), room); rc != 0) return rc;
  length_ = 0;
  capacity_ = room;
  named_ = false;
  return 0;
}

// The room doubles (up to `most`) until the record fits.
bool JournalFile::grow(uint32_t size, uint32_t most) {
  const uint64_t needed = uint64_t{length_} + size;
  if (capacity_ >= most) return false;
  // With capacity 100, length 90, a record of 150 and a bound of 1000, needed is 240 and the
  // target goes 100, 200, 400.
  uint64_t target = capacity_;
  while (target < needed && target < most) target = std::min<uint64_t>(most, target * 2);
  if (target < needed) return false;
  std::vector<uint8_t> zeros(static_cast<size_t>(target - capacity_), 0);
  if (files_.write(handle_, capacity_, zeros.data(), static_cast<uint32_t>(zeros.size())) != 0) return false;
  capacity_ = static_cast<uint32_t>(target);
  return true;
}

int JournalFile::sync() {
  if (int rc = files_.flush(handle_); rc != 0) return rc;
  if (!named_) {
    // A path without a separator gives npos + 1 = 0, so the folder passed is an empty string. On a
    // failure named_ stays false and the next sync() tries again.
    if (int rc = files_.sync_directory(path_.substr(0, path_.find_last_of("/\\") + 1)); rc != 0) return rc;
    named_ = true;
  }
  return 0;
}

int JournalFile::empty(bool sync) {
  const uint8_t zeros[kJournalRecordHeader] = {};
  if (int rc = files_.write(handle_, 0, zeros, kJournalRecordHeader); rc != 0) return rc;
  if (sync)
    if (int rc = files_.flush(handle_); rc != 0) return rc;
  length_ = 0;
  return 0;
}

void JournalFile::cut_at(uint32_t at) {
  const uint8_t zeros[kJournalRecordHeader] = {};
  if (is_open()) files_.write(handle_, at, zeros, kJournalRecordHeader);
}

void JournalFile::close() {
  if (is_open()) files_.close(handle_);
  handle_ = platform::kNoHandle;
}

int JournalFile::remove() {
  close();
  return files_.remove(path_);
}

}  // namespace kestrel::files
