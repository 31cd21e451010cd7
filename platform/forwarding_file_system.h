// A file system that passes every call to another one and takes that one's
// last error as its own with each answer. The wrappers that change a few
// calls (the record-file engine's journal and gathered writes, the tool's
// rooted folder) stand on it and override only those.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace kestrel::platform {

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}
  ForwardingFileSystem(const ForwardingFileSystem&) = delete;
  ForwardingFileSystem& operator=(const ForwardingFileSystem&) = delete;

  FileSystem& inner() { return inner_; }

  std::string full_path(const std::string& name) override { return inner_.full_path(name); }
  int open(const std::string& path, OpenMode mode, Handle& out) override { return pass(inner_.open(path, mode, out)); }
  int create(const std::string& path, Handle& out) override { return pass(inner_.create(path, out)); }
  int close(Handle h) override { return pass(inner_.close(h)); }
  int read(Handle h, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) override {
    return pass(inner_.read(h, offset, buffer, count, got));
  }
  int write(Handle h, uint32_t offset, const void* buffer, uint32_t count) override {
    return pass(inner_.write(h, offset, buffer, count));
  }
  int size(Handle h, uint32_t& out) override { return pass(inner_.size(h, out)); }
  int truncate(Handle h, uint32_t length) override { return pass(inner_.truncate(h, length)); }
  int flush(Handle h) override { return pass(inner_.flush(h)); }
  int remove(const std::string& path) override { return pass(inner_.remove(path)); }
  int rename(const std::string& from, const std::string& to) override { return pass(inner_.rename(from, to)); }
  int sync_directory(const std::string& directory) override { return pass(inner_.sync_directory(directory)); }
  bool exists(const std::string& path) override {
    const bool yes = inner_.exists(path);
    pass(0);
    return yes;
  }
  std::string current_directory() override { return inner_.current_directory(); }
  bool held_for_writing(const std::string& path) override { return inner_.held_for_writing(path); }
  void will_read(Handle h, uint32_t offset, uint32_t count) override { inner_.will_read(h, offset, count); }

 protected:
  // The inner file system's last error becomes this one's; returns rc.
  int pass(int rc) {
    const OsError e = inner_.last_error();
    set_last_error(e.code, e.extended);
    return rc;
  }

  FileSystem& inner_;
};

}  // namespace kestrel::platform
