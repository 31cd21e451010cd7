// Files as the run-time sees them: DOS-style names, 32-bit offsets, handles,
// and DOS error codes (2 file not found, 3 path not found, 4 too many open
// files, 5 access denied, 6 invalid handle, 15 invalid drive, ...).
//
// Every call returns 0 or a DOS error code and records it as the last
// operating-system error (with an extended code: 32 for a sharing
// violation), which the fatal error report shows. Nothing here throws.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel::platform {

using Handle = int;
constexpr Handle kNoHandle = -1;

enum class OpenMode : uint8_t {
  ReadWrite,  // others may read but not write
  ReadOnly,   // others may read but not write
};

struct OsError {
  int code = 0;      // DOS-style code
  int extended = 0;  // 32 for a sharing violation, else equal to code
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Expands a DOS-style name (optional drive letter, "\" or "/", "." and
  // "..") to a full path from the current directory. An existing file or
  // directory found under another case is named as it is on disk.
  virtual std::string full_path(const std::string& name) = 0;

  virtual int open(const std::string& path, OpenMode mode, Handle& out) = 0;
  // Creates or truncates, opened for reading and writing.
  virtual int create(const std::string& path, Handle& out) = 0;
  virtual int close(Handle h) = 0;
  // Reads up to count bytes; `got` may be short at the end of the file.
  virtual int read(Handle h, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) = 0;
  // Writes all bytes or fails (a full disk is an error, never a short write).
  virtual int write(Handle h, uint32_t offset, const void* buffer, uint32_t count) = 0;
  virtual int size(Handle h, uint32_t& out) = 0;
  virtual int truncate(Handle h, uint32_t length) = 0;
  // Forces written data to the disk.
  virtual int flush(Handle h) = 0;
  virtual int remove(const std::string& path) = 0;
  // Renames a file, replacing one of the new name (2 when `from` is
  // missing). A file system that cannot rename refuses with 5.
  virtual int rename(const std::string& from, const std::string& to) {
    (void)from, (void)to;
    set_last_error(5, 5);
    return 5;
  }
  // Forces the directory's entries (names created, renamed or removed) to
  // the disk. A file system without directories to sync does nothing.
  virtual int sync_directory(const std::string& directory) {
    (void)directory;
    return 0;
  }
  virtual bool exists(const std::string& path) = 0;
  virtual std::string current_directory() = 0;
  // True when another opener holds the file open for writing (a ReadWrite
  // open or a create of it would be refused as a sharing violation). A file
  // system without sharing holds nothing.
  virtual bool held_for_writing(const std::string& path) {
    (void)path;
    return false;
  }
  // A hint that [offset, offset + count) of h is about to be read: a file
  // system may start bringing the bytes nearer (nothing is read, nothing
  // can fail, the file's state is unchanged). Ignored by default.
  virtual void will_read(Handle h, uint32_t offset, uint32_t count) {
    (void)h, (void)offset, (void)count;
  }

  OsError last_error() const { return last_; }
  void set_last_error(int code, int extended) { last_ = {code, extended}; }

 protected:
  OsError last_;
};

}  // namespace kestrel::platform
