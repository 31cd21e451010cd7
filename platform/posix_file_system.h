// Files on a POSIX system, with DOS sharing and DOS-style names and codes.
//
// Sharing: a ReadWrite open or a create holds an exclusive whole-file lock
// (an open-file-description lock, so two opens in one process exclude each
// other just as two processes do). Others may still open the file ReadOnly;
// a second ReadWrite open or create while the lock is held fails with code 5
// and extended code 32 (sharing violation), and the file is left untouched.
// A ReadOnly open takes a shared lock when no writer holds the file, so a
// later writer is refused while it is open; when a writer holds the file the
// ReadOnly open still succeeds, without a lock.
//
// Names: every name given to open, create, remove and exists is first
// expanded by full_path(), so "ADDRESS.DAT" finds an existing "address.dat"
// and a new file is created under the name as given.
//
// A name whose directory does not exist fails with 3 (path not found), a
// missing file in an existing directory with 2 (file not found).
//
// Handles are the descriptors this object opened; any other handle is
// refused with code 6 (so a stale handle can never reach standard output).
// Writing to or truncating a file opened ReadOnly is refused with code 5.
// Codes come from os_error_from_errno (posix_errors.h): 112 for a full disk,
// 19 for a read-only file system. A write that meets a full disk fails
// whole: bytes it appended are cut off again. When `signals` is set and its
// on_device_error is installed, a write or create that meets a read-only
// file system first asks it (cause 0, write protect): Retry repeats the
// operation; any other answer fails it (a disk write is never reported as
// done when it was not). The platform sets leave `signals` unset: the
// record-file engine asks the operator itself, once, for its own writes.
//
// Reads of a file that nobody else can change while this object holds it (a
// file open for writing, or open for reading under the shared lock) are
// served from a shared mapping of the file where one can be made: the
// mapping shows the same pages as the file (every write through this object
// is seen at once), so a read costs a copy instead of a system call. Only
// bytes below the file's length are ever copied from it. A large read (a
// block of records, kLargeRead bytes or more) is made with pread all the
// same: one call costs little beside the copy, and the pages it passes over
// stay out of the process's resident memory. A file open for reading while
// a writer holds it is always read with pread and its length asked each
// time.
//
// Writes to a file open for writing that lie wholly below its length are
// copied into the same mapping (writable for such a file): the pages are the
// file's own pages in the system's cache, so other openers, flush() and the
// disk see them exactly as after a pwrite. Writes that reach past the end go
// through pwrite. A copy that meets a page the system cannot give (a full
// disk under a hole, a failing device) is made again with pwrite, which
// reports why; one that meets a page a file cut short from outside no longer
// has (which the lock is meant to prevent) fails with 31 (general failure),
// and the handle learns the true length. Bytes such a write puts past the
// cut within the file's last page are lost without an error. The copy never
// ends the program. One difference a user may notice: the file's
// modification time moves when a page is first written after it reached the
// disk, not on every write. A file flushed after every few writes (a
// journal whose every record must reach the disk) keeps pwrite: after a
// flush each page must be faulted in afresh, which costs more than the call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kestrel::platform {

// Reads of at least this many bytes use pread even where a mapping serves.
constexpr uint32_t kLargeRead = 8 * 1024;

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() = default;
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  std::string full_path(const std::string& name) override;
  int open(const std::string& path, OpenMode mode, Handle& out) override;
  int create(const std::string& path, Handle& out) override;
  int close(Handle h) override;
  int read(Handle h, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) override;
  int write(Handle h, uint32_t offset, const void* buffer, uint32_t count) override;
  int size(Handle h, uint32_t& out) override;
  int truncate(Handle h, uint32_t length) override;
  int flush(Handle h) override;
  int remove(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int sync_directory(const std::string& directory) override;
  bool exists(const std::string& path) override;
  std::string current_directory() override;
  // Asks for the lock a ReadWrite open takes, without taking it.
  bool held_for_writing(const std::string& path) override;
  // Asks the processor to bring the bytes into its cache when a mapping
  // already holds them (a prefetch cannot fault); otherwise nothing.
  void will_read(Handle h, uint32_t offset, uint32_t count) override;

  // Where device errors are asked (may stay null: then they fail at once).
  Signals* signals = nullptr;

 private:
  int fail(int err);
  int ok();
  int fail_code(int code, int extended);

  bool retry_write_protect();
  int write_once(int fd, uint32_t offset, const char* bytes, uint32_t count);
  // Reads with pread, adding to `got`, until `count` bytes or the end.
  int read_plainly(Handle h, uint32_t offset, char* bytes, uint32_t count, uint32_t& got);

  // An open descriptor. For a stable one (open for writing, or for reading
  // under the shared lock), the file's length as this object last saw it
  // (-1 until first needed): only this object changes a file it holds that
  // way (the locks see to that), so the length stays true between writes.
  // Other files open for reading are asked each time.
  struct Open {
    int64_t length = -1;
    char* map = nullptr;  // the mapping (writable when the file is), or null
    size_t mapped = 0;    // its length in bytes
    // Writes below the end since the last flush, and whether the one before
    // came after only a few: such a file keeps pwrite (see write_mapped).
    uint32_t writes_since_flush = 0;
    bool flushed_often = false;
    bool in_use = false;  // the descriptor is one this object opened
    bool writable = false;
    bool stable = false;
  };
  // Indexed by descriptor, so each call finds its file with one look and
  // hands the entry down. Descriptors are small numbers (the system gives
  // out the lowest free one), so the table stays short.
  std::vector<Open> handles_;
  // The entry of a handle this object opened, or null.
  Open* find(Handle h) {
    if (h < 0 || static_cast<size_t>(h) >= handles_.size() || !handles_[h].in_use) return nullptr;
    return &handles_[h];
  }
  // Enters a descriptor just opened.
  void enter(int fd, bool writable, bool stable, int64_t length);
  // The length of an open file, from memory when it can be trusted.
  int length_of(Handle h, Open& open, int64_t& out) {
    if (open.stable && open.length >= 0) {
      out = open.length;
      return 0;
    }
    return ask_length(h, open, out);
  }
  // Asks the system for the length (remembered for a stable file).
  int ask_length(Handle h, Open& open, int64_t& out);
  // Copies [offset, offset + count) clipped to the file's length from the
  // read mapping of a stable file; false when there is none (the caller
  // reads with pread).
  bool read_mapped(Handle h, Open& open, uint32_t offset, char* bytes, uint32_t count, uint32_t& got);
  // Copies a write that lies wholly below the file's `length` into the
  // mapping of a file open for writing and sets `err` to 0 or the errno it
  // meets; false when there is no mapping (the caller writes with pwrite).
  // A file found cut short updates `length` to what it is now.
  bool write_mapped(Handle h, Open& open, uint32_t offset, const char* bytes, uint32_t count, int64_t& length,
                    int& err);
  // The errno of a write whose copy into the mapping met a page it could
  // not have (0 when pwrite then places it).
  int after_failed_copy(Handle h, Open& open, uint32_t offset, const char* bytes, uint32_t count, int64_t& length);
  // Makes the mapping of a stable file of `length` bytes reach `end`; false
  // when it cannot be made.
  static bool map_to(Handle h, Open& open, size_t end, int64_t length) {
    return end <= open.mapped || remap(h, open, length);
  }
  // Maps the whole of a stable file of `length` bytes afresh.
  static bool remap(Handle h, Open& open, int64_t length);
  static void unmap(Open& open);
};

}  // namespace kestrel::platform
