// The redo journal of a data file: a side file (".JNL" beside the data file)
// holding, for each statement whose files are not yet known to be on the
// disk, the bytes it wrote to the data, memo and key files. A statement is
// done once its record is on the disk; the files themselves are brought to
// the disk later (a checkpoint), after which the journal is emptied. OPEN
// replays what a crash left in the journal and removes it, so a data file
// that no crash touched never has a journal beside it once it is closed.
//
// Journal file: records from offset 0, each starting at a multiple of 4096
// bytes, little-endian; after the last one, zeros or what older records left
// (lower sequence numbers), which end the journal. The bytes between a
// record's end and the next multiple of 4096 are not read.
//
//   Record
//   OFFSET SIZE CONTENT
//   0      4    signature 0x4C4E524B ("KRNL")
//   4      4    sequence number (each record one more than the one before)
//   8      4    body length B
//   12     4    CRC-32 of bytes 4..11 and of the body
//   16     B    the writes, in the order the statement made them
//
//   Write (in the body)
//   OFFSET SIZE CONTENT
//   0      1    the name's kind and length L:
//                1..4       an extension, with its dot (".DAT", ".MEM",
//                           ".K01"): the file is the data file's path with
//                           this extension
//                0x81..0xFF a whole file name of L = byte - 0x80 bytes
//                           ("ADDRKEPT.MEM"): a file of a joined companion,
//                           in the data file's folder; never one that
//                           starts with a dot or holds a path separator
//                           or a colon
//                (0, 5..0x80: not a write; the record is not well formed)
//   1      L    the name
//   1+L    4    offset in that file
//   5+L    4    byte count C
//   9+L    C    the bytes
// Journals written before companions could join hold extensions only, and
// read as they always did.
//
// Replay reads records from offset 0 while each is whole (its length fits
// the file and its CRC matches) and its sequence number follows the one
// before; the first that is not ends the journal. A record's writes are
// applied whole and in order, so replaying a record twice, or a record
// whose writes already reached the files, leaves the same bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "runtime/files/crc32.h"  // the records' check value
#include "runtime/values/storage.h"

namespace kestrel::files {

constexpr uint32_t kJournalSignature = 0x4C4E524B;
constexpr uint32_t kJournalRecordHeader = 16;
constexpr const char* kJournalExtension = ".JNL";
// Records start at multiples of this (a disk page), so that a record of a
// page or less is one page to sync.
constexpr uint32_t kJournalAlign = 4096;
// Where the record after one that ends at `end` starts.
uint32_t journal_record_end(uint32_t end);

// One write of a statement.
struct JournalWrite {
  // The file's name in the record: an extension of the data file's path
  // (".DAT", ".MEM", ".K01", ...: it starts with a dot), or a companion's
  // whole file name in the data file's folder ("ADDRKEPT.DAT").
  std::string extension;
  uint32_t offset = 0;
  std::vector<uint8_t> bytes;
};

// The bytes of one record.
std::vector<uint8_t> encode_journal_record(uint32_t sequence, const std::vector<JournalWrite>& writes);

// A record built in place, as the writes arrive: each write's head (what
// comes before its bytes) is put at `p`, which has journal_write_head()
// bytes of room, and the bytes follow it; once the body is complete after
// kJournalRecordHeader bytes of room, the header is sealed over that room.
// The result is what encode_journal_record() makes of the same writes.
constexpr size_t journal_write_head(size_t extension_length) { return 1 + extension_length + 8; }
// The first byte of a write's head for a name (redo_journal.h's table).
constexpr uint8_t kJournalWholeName = 0x80;
constexpr size_t kJournalNameMost = 0x7F;
inline bool journal_name_is_extension(const std::string& name) { return !name.empty() && name[0] == '.'; }
inline void put_journal_write_head(uint8_t* p, const std::string& extension, uint32_t offset, uint32_t count) {
  const size_t n = extension.size();
  p[0] = static_cast<uint8_t>(journal_name_is_extension(extension) ? n : kJournalWholeName | n);
  if (n == 4) std::memcpy(p + 1, extension.data(), 4);  // ".DAT", ".K01": the common length
  else
    for (size_t i = 0; i < n; ++i) p[1 + i] = static_cast<uint8_t>(extension[i]);
  values::put_u32(p + 1 + n, offset);
  values::put_u32(p + 5 + n, count);
}
void seal_journal_record(uint8_t* record, size_t size, uint32_t sequence);
// The whole records at the start of a journal's bytes, in order; `next` is
// the sequence number a record appended after them would carry.
std::vector<std::vector<JournalWrite>> decode_journal(const std::vector<uint8_t>& bytes, uint32_t* next = nullptr);

// The journal path of a data file.
std::string journal_path(const std::string& data_path);
// The path of the file a write's name names beside the data file at
// `data_path`: the data file's path with the extension, or the whole name
// in its folder.
std::string journal_target_path(const std::string& data_path, const std::string& name);
// The name a companion's file at `path` is written under in the journal of
// the data file at `data_path`: its whole name when both lie in one folder,
// "" when they do not (no companion can join then).
std::string journal_companion_name(const std::string& data_path, const std::string& path);

// What recovery did.
struct Recovery {
  bool found = false;       // a journal lay beside the data file
  uint32_t records = 0;     // whole records replayed
  std::vector<std::string> missing;  // names (redo_journal.h) whose file could not be opened
};

// At OPEN, before the data file is read: replays the journal of the data
// file at `data_path` onto its files (and a joined companion's), puts them
// on the disk and removes the journal. Returns 0 or the operating system's code of a failed step (the
// journal is then left for the next OPEN).
int recover_journal(platform::FileSystem& fs, const std::string& data_path, Recovery* done = nullptr);

}  // namespace kestrel::files
