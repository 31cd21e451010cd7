// A file system for tests that forwards to another and can fail writes with
// a chosen code a number of times, and counts flushes (of files and of
// directories).
#pragma once

#include "platform/file_system.h"

namespace kestrel::test {

class FaultFileSystem : public platform::FileSystem {
 public:
  explicit FaultFileSystem(platform::FileSystem& inner) : inner_(inner) {}
  int write_error = 0;  // the code the next failing writes return
  int failures = 0;     // how many writes fail
  int flushes = 0;
  int writes = 0;

  std::string full_path(const std::string& name) override { return inner_.full_path(name); }
  int open(const std::string& path, platform::OpenMode mode, platform::Handle& out) override {
    return inner_.open(path, mode, out);
  }
  int create(const std::string& path, platform::Handle& out) override { return inner_.create(path, out); }
  int close(platform::Handle h) override { return inner_.close(h); }
  int read(platform::Handle h, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) override {
    return inner_.read(h, offset, buffer, count, got);
  }
  int write(platform::Handle h, uint32_t offset, const void* buffer, uint32_t count) override {
    ++writes;
    if (failures > 0) {
      --failures;
      set_last_error(write_error, write_error);
      return write_error;
    }
    return inner_.write(h, offset, buffer, count);
  }
  int size(platform::Handle h, uint32_t& out) override { return inner_.size(h, out); }
  int truncate(platform::Handle h, uint32_t length) override { return inner_.truncate(h, length); }
  int flush(platform::Handle h) override {
    ++flushes;
    return inner_.flush(h);
  }
  int remove(const std::string& path) override { return inner_.remove(path); }
  bool exists(const std::string& path) override { return inner_.exists(path); }
  int rename(const std::string& from, const std::string& to) override { return inner_.rename(from, to); }
  int sync_directory(const std::string& directory) override {
    ++flushes;
    return inner_.sync_directory(directory);
  }
  std::string current_directory() override { return inner_.current_directory(); }
  bool held_for_writing(const std::string& path) override { return inner_.held_for_writing(path); }

 private:
  platform::FileSystem& inner_;
};

}  // namespace kestrel::test
