// What a living writer's journal says its files hold, for a reader beside
// it. A program that has the files open for writing keeps the data file's
// journal (redo_journal.h) open and locked; its statements are done once
// their records are in the journal, while the files may still lack some of
// their bytes (written a moment later, or held in a tail in bulk work). A
// reader that finds the journal held by a writer therefore neither replays
// it (it may not write) nor takes it for a crash's: it reads the journal's
// whole records once, at OPEN, and lays their bytes over what it reads of
// the files, so it sees them as the last finished statement left them.
//
// The records of a data file's journal may also write to the files of a
// joined companion (file_engine.h, join()), named by their whole names; a
// companion's files opened beside the writer read them the same way.
//
// Promises: the bytes of each file are those of the records in order, the
// later over the earlier, over the file's own; a file's length is at least
// the end of the last byte the records put in it. What the writer does after
// the journal was read is seen only as far as it reaches the files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kestrel::files {

class JournalView {
 public:
  // Reads the whole records of the journal of the data file at `data_path`
  // (opened read-only). 0 or the operating system's code.
  int read(platform::FileSystem& fs, const std::string& data_path);

  // Lays the records' bytes of the file with this extension over a read of
  // `count` bytes at `offset` that got `got` of them (short only at the
  // file's end); `got` grows to the last byte the records put in the file
  // that the read covers, what they did not write past the end read as
  // zeros.
  void lay_over(const std::string& extension, uint32_t offset, uint8_t* out, uint32_t count, uint32_t& got) const;
  // The file's length with the records' bytes.
  uint32_t length(const std::string& extension, uint32_t file_length) const;
  bool empty() const { return files_.empty(); }
  // Whether the records write to the file of this name (an extension, or a
  // joined companion's whole file name; redo_journal.h).
  bool names(const std::string& name) const { return files_.count(name) != 0; }

 private:
  // One file's bytes from the records: disjoint ranges by their offset.
  using Ranges = std::map<uint32_t, std::vector<uint8_t>>;
  static void put(Ranges& ranges, uint32_t offset, const std::vector<uint8_t>& bytes);

  std::map<std::string, Ranges> files_;  // by the name in the records
};

}  // namespace kestrel::files
