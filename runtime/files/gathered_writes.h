// Writes held back for bulk work: a file system over another that keeps the
// writes to the files named to it (one group: the memo and data file of a
// bulk ADD run) in memory and writes them out in large pieces, so that a
// record costs no system call of its own. Reads and lengths of those files
// see the held bytes; a small range read from the disk is kept to answer
// the next read of it. Every other file is passed straight through.
//
// The held bytes are written out when they pass the bound, before a flush,
// truncate or close of a file of the group, when a write overlaps held
// bytes only in part, and when the group is released: the files in the
// order they were named, each from its end to its start. Naming the memo
// file before the data file therefore writes a record's memo blocks before
// its slot, and each file's header (at its start) after the records it
// counts, so a process killed between two write-outs leaves whole records.
// A write-out that fails drops what is still held (nothing lands out of
// order after it) and returns the operating system's code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/forwarding_file_system.h"

namespace kestrel::files {

class GatheredWrites final : public platform::ForwardingFileSystem {
 public:
  explicit GatheredWrites(platform::FileSystem& inner, uint32_t bound = 256u << 10)
      : ForwardingFileSystem(inner), bound_(bound) {}

  // Holds the writes to h from now on (after the files named before it).
  // 0 or the code of reading h's length.
  int gather(platform::Handle h);
  // Writes out what is held and stops holding: 0 or the failing code.
  int release();
  bool gathering() const { return !files_.empty(); }

  // What changes for the gathered files; the rest is passed on.
  int close(platform::Handle h) override;
  int read(platform::Handle h, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) override;
  int write(platform::Handle h, uint32_t offset, const void* buffer, uint32_t count) override;
  int size(platform::Handle h, uint32_t& out) override;
  int truncate(platform::Handle h, uint32_t length) override;
  int flush(platform::Handle h) override;

 private:
  struct Range {
    uint32_t offset = 0;
    std::vector<uint8_t> bytes;
    bool dirty = false;  // not yet on the disk
    uint64_t end() const { return offset + uint64_t{bytes.size()}; }
  };
  struct File {
    platform::Handle handle = platform::kNoHandle;
    uint32_t length = 0;  // with the held bytes
    std::vector<Range> ranges;
  };

  File* file_of(platform::Handle h);
  // Writes out every held byte of the group; drops them all on a failure.
  int write_out();
  void hold(File& f, uint32_t offset, const uint8_t* bytes, uint32_t count);
  // The writes and reads of a gathered file.
  [[gnu::noinline]] int write_held(File* f, uint32_t offset, const void* buffer, uint32_t count);
  [[gnu::noinline]] int read_held(File* f, uint32_t offset, void* buffer, uint32_t count, uint32_t& got);

  uint32_t bound_;
  size_t held_ = 0;  // dirty bytes
  std::vector<File> files_;
};

}  // namespace kestrel::files
