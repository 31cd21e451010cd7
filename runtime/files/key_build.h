// Key build: writes a key or index file from scratch from the live records
// of its data file, fully packed, and reports duplicates in a key that
// allows none. BUILD is the only writer of index files and the repair for
// key files that are missing or damaged.
//
// Promises: records are read once, in slot order (BUILD reads the data file
// a block of slots at a time); entries are sorted in memory (key_sort.h)
// while the sort area stays within its bound, else written as sorted runs to
// a run file (".KTP" beside the key file) and merged by (key form, record
// number), ties to the earlier run; the run file is deleted however the
// build ends. The tree has the numbering of a built tree: root 1, the
// levels below with consecutive numbers, the leaves last; every node full
// but the last of each level. Failures are fatal naming the key file.
//
// Run file: runs one after another, each a sorted sequence of entries
// exactly as in a leaf:
//   OFFSET SIZE        CONTENT
//   0      4           record number (little-endian)
//   4      key length  key form
//
// Duplicates report (".BLD" beside the data file; CR LF line ends), created
// at the first duplicate of one BUILD statement:
//   "The Following record numbers are duplicates for:"
//   <full path of the key file>
//   then per group of equal key forms: an empty line, then
//   "RECORD NUMBER: <n>" for its first record and for each further one.
//   A later key with duplicates repeats the first two lines after an empty
//   line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "runtime/files/key_form.h"
#include "runtime/values/machine.h"
#include "runtime/values/operand.h"

namespace kestrel::files {

class FileEngine;

// One key or index to build.
struct KeyBuildTarget {
  std::string key_path;  // full path of the key file
  std::vector<KeyComponent> components;
  uint16_t key_length = 0;
  uint8_t declared_flags = 0;
  bool is_index = false;
  // The file the tree is written to and synced, when not key_path itself
  // (the caller renames it into place); messages still name key_path.
  std::string write_path;
  // The tree is synced once written; bulk work (write-through off) leaves
  // that to the operating system, as it does every other write.
  bool synced = true;
};

// Calls visit(record number, record bytes) for every live record, in slot
// order (the record deciphered).
using RecordVisitor = std::function<void(uint32_t, const uint8_t*)>;
using RecordSource = std::function<void(const RecordVisitor&)>;

// How a BUILD statement works, beyond its operand.
struct KeyBuildLimits {
  // Bytes the in-memory sort area may hold before a run is written.
  size_t sort_bytes = size_t{32} << 20;
  // Told the path of each key file once its new tree is in place.
  std::function<void(const std::string&)> built;
};

// The duplicates report of one BUILD statement.
class DuplicatesReport {
 public:
  DuplicatesReport(values::Machine& m, platform::FileSystem& fs, std::string path);
  ~DuplicatesReport();
  DuplicatesReport(const DuplicatesReport&) = delete;
  DuplicatesReport& operator=(const DuplicatesReport&) = delete;

  // The key whose entries follow.
  void begin_key(const std::string& key_path);
  // `record` has the key form of the entry before it, `previous`; the first
  // duplicate of a group (group_start) also writes the group's first line.
  void duplicate(uint32_t previous, uint32_t record, bool group_start);
  bool any() const { return keys_reported_ > 0; }
  void close();

 private:
  void write(const std::string& text);

  values::Machine& m_;
  platform::FileSystem& fs_;
  std::string path_;
  platform::Handle handle_ = platform::kNoHandle;
  uint32_t offset_ = 0;
  std::string key_path_;
  bool key_reported_ = false;
  int keys_reported_ = 0;
};

// Builds one key file. Returns true when a key without kKeyDuplicates held
// equal key forms (reported; the tree holds them all the same).
bool build_key(values::Machine& m, platform::FileSystem& fs, const KeyBuildTarget& target,
               const RecordSource& records, DuplicatesReport& report, const KeyBuildLimits& limits = {});

// The BUILD statement: every key (not index) of a file in declaration
// order, or one key or index. Error code 0, or 40 when duplicates were
// reported. Fatal: 59 when a transaction log of the file exists; failures
// of opening, reading and writing.
void BUILD(FileEngine& e, values::OperandNumber file_or_key);
void BUILD(FileEngine& e, values::OperandNumber file_or_key, const KeyBuildLimits& limits);

}  // namespace kestrel::files
