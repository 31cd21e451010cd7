// A file system whose current directory is a chosen folder: relative names
// are taken from that folder instead of the process's working directory,
// everything else is passed to the file system underneath. The tool works
// on files in any folder this way, naming each by its short DOS name as the
// engine requires, without changing the process's working directory.
//
// Read-only: every open for writing, create, write, truncate and remove is
// refused with code 5 (access denied), so the engine opens the files
// read-only and nothing on the disk can change.
#pragma once

#include <string>

#include "platform/forwarding_file_system.h"

namespace kestrel::tool {

class RootedFileSystem final : public platform::ForwardingFileSystem {
 public:
  // `root` may be relative to the underlying file system's current directory.
  RootedFileSystem(platform::FileSystem& inner, const std::string& root, bool read_only = false);

  // Names taken from the root, and the refusals of a read-only one; reads,
  // lengths, flushes and closes are passed on.
  std::string full_path(const std::string& name) override;
  int open(const std::string& path, platform::OpenMode mode, platform::Handle& out) override;
  int create(const std::string& path, platform::Handle& out) override;
  int write(platform::Handle h, uint32_t offset, const void* buffer, uint32_t count) override;
  int truncate(platform::Handle h, uint32_t length) override;
  int remove(const std::string& path) override;
  bool exists(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int sync_directory(const std::string& directory) override;
  std::string current_directory() override { return root_; }
  bool held_for_writing(const std::string& path) override;

 private:
  int refuse();

  std::string root_;
  bool read_only_;
};

}  // namespace kestrel::tool
