// The file system the record-file engine writes through: it forwards to the
// platform's, except while a statement (ADD, PUT, DELETE) is open. Then the
// writes to the statement's files (data, memo, key files) are held in
// memory, and reads and lengths of those files see them. Committing the
// statement writes its redo record (redo_journal.h) into the data file's
// journal, syncs the journal once, and only then writes the held bytes to
// the files, unsynced. The files reach the disk at a checkpoint: when the
// journal's room is used up (then it is written again from its start; the
// journal keeps its length, so a record's sync has no length to write),
// before any write, flush or close of one of the files outside a statement
// (so a key build, a CREATE or a header written by OPEN never lands under
// journal records that could be replayed over it), and when the data file
// is closed, which also removes the journal.
//
// Crash-safety rules (what recovery at OPEN relies on):
//   1. No byte of a statement reaches a data, memo or key file before the
//      statement's whole record is on the disk (synced) in the journal.
//   2. Every byte written to a journaled file after a checkpoint is in a
//      journal record that precedes it on the disk; so replaying the
//      journal's records in order over the files, in whatever state a crash
//      left them, gives exactly the files after the last record.
//   3. The journal is emptied, or written again from its start, only after
//      every file of the group is synced; emptying it is synced before
//      anything outside a statement writes to the files.
//   4. A journal created for a group is made durable (its directory synced)
//      before the first statement that relies on it is reported done.
//   5. A statement that is not committed (a failure before its end) leaves
//      no byte anywhere: its held writes are dropped.
// A statement is therefore on the disk once commit() returns, whole; one
// killed or cut off before that is wholly absent, and one cut off after the
// journal sync is completed by the next OPEN.
//
// Without write-through (bulk work) the same records are written but not
// synced, and checkpoints do not sync the files: a killed process still
// leaves whole statements (the operating system keeps what was written),
// while a power cut may lose the statements since the last flush_all().
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "runtime/files/redo_journal.h"

namespace kestrel::files {

// The room a journal is made with, and the most it grows to by doubling; a
// record that does not fit after the ones before it in the most room (or
// when the disk has no space to grow) syncs the files and starts again from
// the journal's start.
constexpr uint32_t kJournalFirstRoom = 64 * 1024;
constexpr uint32_t kJournalRoom = 1024 * 1024;

// One file of a group: its handle and its extension in journal records.
struct JournalMember {
  platform::Handle handle = platform::kNoHandle;
  std::string extension;
};

class JournaledFiles final : public platform::FileSystem {
 public:
  explicit JournaledFiles(platform::FileSystem& inner) : inner_(inner) {}
  ~JournaledFiles() override;
  JournaledFiles(const JournaledFiles&) = delete;
  JournaledFiles& operator=(const JournaledFiles&) = delete;

  platform::FileSystem& inner() { return inner_; }
  // The most room of journals made from now on (kJournalRoom unless set).
  void set_room(uint32_t bytes) { room_ = bytes; }

  // Opens a statement on the files of the data file at `data_path`. A
  // statement already open is dropped first. `durable` syncs the record.
  void begin(const std::string& data_path, const std::vector<JournalMember>& members, bool durable);
  // Writes the record, syncs it (when durable), applies the writes. Returns
  // 0 or the operating system's code (and the path of the failing file);
  // after a failure the statement stays open for another try or abandon().
  int commit(std::string& failed_path);
  // Drops an open statement's writes.
  void abandon();
  bool in_statement() const { return statement_ != nullptr; }

  // Syncs the group's files (when `sync`) and empties its journal; with
  // `close` also closes and removes the journal. 0 or the code of the
  // failing step.
  int checkpoint(const std::string& data_path, bool close, bool sync, std::string& failed_path);

  // platform::FileSystem
  std::string full_path(const std::string& name) override { return inner_.full_path(name); }
  int open(const std::string& path, platform::OpenMode mode, platform::Handle& out) override;
  int create(const std::string& path, platform::Handle& out) override;
  int close(platform::Handle h) override;
  int read(platform::Handle h, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) override;
  int write(platform::Handle h, uint32_t offset, const void* buffer, uint32_t count) override;
  int size(platform::Handle h, uint32_t& out) override;
  int truncate(platform::Handle h, uint32_t length) override;
  int flush(platform::Handle h) override;
  int remove(const std::string& path) override;
  bool exists(const std::string& path) override;
  std::string current_directory() override { return inner_.current_directory(); }
  int rename(const std::string& from, const std::string& to) override;
  int sync_directory(const std::string& directory) override;

 private:
  struct Group {
    std::string data_path;
    std::string journal_path;
    platform::Handle journal = platform::kNoHandle;
    uint32_t length = 0;    // bytes of records in the journal
    uint32_t capacity = 0;  // the journal's length
    uint32_t sequence = 1;  // of the next record
    bool durable = true;
    bool pending = false;   // records whose files are not yet synced
    std::vector<JournalMember> members;
  };
  struct Held {
    platform::Handle handle;
    uint32_t offset;
    std::vector<uint8_t> bytes;
  };
  struct Statement {
    Group* group = nullptr;
    std::vector<Held> writes;
    bool recorded = false;  // the record is in the journal
  };

  int take(int rc);  // copies the inner file system's last error
  Group* group_of(platform::Handle h);
  const JournalMember* member(const Group& g, platform::Handle h) const;
  // Before a write, flush or close of a member outside a statement.
  int settle(platform::Handle h);
  int append_record(Group& g, std::string& failed_path);
  int create_journal(Group& g);
  bool grow(Group& g, size_t needed);
  int apply(Group& g, std::string& failed_path);
  int sync_members(Group& g, std::string& failed_path);

  platform::FileSystem& inner_;
  uint32_t room_ = kJournalRoom;
  std::map<std::string, std::unique_ptr<Group>> groups_;  // by data path
  std::unique_ptr<Statement> statement_;
};

}  // namespace kestrel::files
