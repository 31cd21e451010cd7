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
// It stands on three parts, each with its own contract: the statement's
// record (statement_record.h: the writes a statement holds), the journal
// file (journal_file.h: appending, syncing, emptying, room) and the bulk
// tails with their undo copies (bulk_tails.h); this file decides when each
// acts. A reader beside a living writer lays the writer's journal over its
// reads (journal_view.h).
//
// A group may hold the files of two data files: a data file and a joined
// companion (file_engine.h, join()). The companion's files are then members
// named by their whole names (redo_journal.h), a statement may write to the
// files of both, and its one record, in the data file's journal, holds all
// of it. Every rule below speaks of the group as a whole: a checkpoint syncs
// the companion's files too, and a group kept for replay (rule 6) refuses
// statements on both.
//
// Crash-safety rules (what recovery at OPEN relies on):
//   1. No byte of a statement reaches a data, memo or key file (of the
//      data file or of a companion joined to it) before the statement's
//      whole record is on the disk (synced) in the data file's journal.
//   2. Every byte written to a journaled file after a checkpoint is in a
//      journal record that precedes it on the disk; so replaying the
//      journal's records in order over the files, in whatever state a crash
//      left them, gives exactly the files after the last record.
//   3. The journal is emptied, or written again from its start, only after
//      every file of the group (a joined companion's too) is synced; emptying it is synced before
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
//
// The tail (bulk work only): the bytes a committed statement writes beyond a
// file's end are not written at once but held in that file's tail, one
// buffer that continues the file; the file's length, its reads and the
// writes of later statements that fall in it see the tail as part of the
// file. A tail reaches its file with one write when it grows to the bound
// (set_tail_bound), and always before a durable statement's record, before
// the journal is emptied or written again from its start (a checkpoint, a
// record that does not fit), before any write, flush, truncation or close
// of one of the group's files outside a statement, at write_tails() (the
// engine's flush_all and every keyboard wait) and at destruction. The rules
// above still hold: a tail only delays bytes whose records are already
// written, and the records covering it stay in the journal until the tail
// is written, so a kill while a tail is held leaves records that the next
// OPEN replays over files that lack the tail. A group's tails are written
// together; while it holds any, what its statements write inside the files
// is also kept as it was before, so that when a tail cannot be written (a
// full disk) the statements since the tails were last written are undone
// whole: the files are cut back and the kept bytes put back, and a
// statement being committed ends undone (commit() then leaves nothing open
// to try again; its record is cut from the journal). The records of the
// statements already reported done stay in the journal, so the next OPEN
// puts them back (rule 6).
//
//   6. A group whose files may lack what its journal's records hold (a
//      flush of one of its files or of its journal failed: the system may
//      have dropped the pages it could not write; a tail could not be
//      written; a step of a checkpoint failed) keeps its journal for the
//      next OPEN: from then on nothing empties, rewrites or removes it, no
//      statement commits on its files (a joined companion's included), and every checkpoint and commit of
//      it fails with the first failure's code and the file it named. A
//      later flush that succeeds proves nothing (the dropped pages are not
//      written again), so the failure is never forgotten while the group
//      lives.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/forwarding_file_system.h"
#include "runtime/files/bulk_tails.h"
#include "runtime/files/journal_file.h"
#include "runtime/files/journal_view.h"
#include "runtime/files/redo_journal.h"
#include "runtime/files/statement_record.h"

namespace kestrel::files {

// The room a journal is made with, and the most it grows to by doubling; a
// record that does not fit after the ones before it in the most room (or
// when the disk has no space to grow) syncs the files and starts again from
// the journal's start.
constexpr uint32_t kJournalFirstRoom = 64 * 1024;
constexpr uint32_t kJournalRoom = 1024 * 1024;
// The size a file's tail is written at (bulk work); 0 writes every byte at
// once.
constexpr uint32_t kTailBound = 64 * 1024;

// One file of a group: its handle and its name in journal records (an
// extension of the data file's path, or a joined companion's whole file
// name; redo_journal.h).
struct JournalMember {
  platform::Handle handle = platform::kNoHandle;
  std::string extension;
  bool operator==(const JournalMember&) const = default;
};

// The files of one data file (data, memo, key files; with a joined
// companion's) and their journal.
struct JournalGroup {
  JournalGroup(platform::FileSystem& files, const std::string& path)
      : data_path(path), journal(files, journal_path(path)) {}
  std::string data_path;
  JournalFile journal;
  std::vector<JournalMember> members;
  bool durable = true;
  bool pending = false;  // records whose files are not yet synced
  UndoCopies undo;       // while the group holds tails
  // Rule 6: the first failure that leaves the journal the only sure copy
  // (0: none), what the operating system said, and the file it named.
  int kept_for_replay = 0;
  platform::OsError kept_error;
  std::string kept_path;

  const JournalMember* member(platform::Handle h) const {
    for (const JournalMember& m : members)
      if (m.handle == h) return &m;
    return nullptr;
  }
  // The path of a member's file (the data file's for any other handle).
  std::string member_path(platform::Handle h) const;
};

class JournaledFiles final : public platform::ForwardingFileSystem {
 public:
  explicit JournaledFiles(platform::FileSystem& inner) : ForwardingFileSystem(inner), tails_(inner) {}
  ~JournaledFiles() override;

  // The most room of journals made from now on (kJournalRoom unless set).
  void set_room(uint32_t bytes) { room_ = bytes; }
  // The size at which a file's tail is written (kTailBound unless set; 0
  // holds no tail). Takes effect with the next statement.
  void set_tail_bound(uint32_t bytes) { tail_bound_ = bytes; }
  // Whether statements that a failed write cut short keep their records for
  // the next OPEN (rule 6; the default): those a tail that cannot be
  // written undoes, and one abandoned after its bytes reached the files in
  // part. A program that reports such a failure and mends the files itself
  // (the tool) may drop them instead: the files as the undo or the partial
  // statement left them, the journal emptied at the next checkpoint. A
  // failed flush keeps the journal all the same.
  void set_keep_failed(bool keep) { keep_failed_ = keep; }

  // Opens a statement on the files of the data file at `data_path`. A
  // statement already open is dropped first. `durable` syncs the record.
  void begin(const std::string& data_path, const std::vector<JournalMember>& members, bool durable);
  // The open statement's group holds `members` from now on (a file of the
  // group opened since it began); nothing else changes.
  void widen(const std::vector<JournalMember>& members);
  // Writes the record, syncs it (when durable), applies the writes. Returns
  // 0 or the operating system's code (and the path of the failing file);
  // after a failure the statement stays open for another try or abandon(),
  // unless held bytes that could not be written undid it or the group keeps
  // its journal (in_statement() is then false).
  int commit(std::string& failed_path);
  // Drops an open statement's writes. One whose record is in the journal
  // but whose bytes could not all be written leaves the journal to the next
  // OPEN, which completes it (rule 6).
  void abandon();
  bool in_statement() const { return statement_.open; }
  // Writes every held tail to its file. 0 or the operating system's code
  // (and the path of the failing file).
  int write_tails(std::string& failed_path);

  // Syncs the group's files (when `sync`) and empties its journal; with
  // `close` also closes and removes the journal. 0 or the code of the
  // failing step (the group then keeps its journal, rule 6).
  int checkpoint(const std::string& data_path, bool close, bool sync, std::string& failed_path);
  // True when some group keeps its journal for the next OPEN (rule 6):
  // trying its writes again cannot help.
  bool keeping_journal() const;

  // A reader beside a living writer (journal_view.h): the files of the data
  // file at `data_path` opened from now on read with the view's bytes over
  // them, until end_view() (handles already open keep it until closed).
  void view_journal(const std::string& data_path, JournalView view);
  void end_view(const std::string& data_path);

  // What changes for the journaled files; the rest is passed on.
  int open(const std::string& path, platform::OpenMode mode, platform::Handle& out) override;
  int close(platform::Handle h) override;
  int read(platform::Handle h, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) override;
  int write(platform::Handle h, uint32_t offset, const void* buffer, uint32_t count) override;
  int size(platform::Handle h, uint32_t& out) override;
  int truncate(platform::Handle h, uint32_t length) override;
  int flush(platform::Handle h) override;

 private:
  struct Statement {
    bool open = false;
    JournalGroup* group = nullptr;
    StatementRecord record;
    bool recorded = false;     // the record is in the journal
    uint32_t recorded_at = 0;  // where
    // The last failure to write the recorded bytes to the files: abandoned
    // then, the statement may be there in part, and its record must stay
    // (rule 6).
    int apply_failure = 0;
    platform::OsError apply_error;
    std::string apply_path;
  };

  JournalGroup* group_of(platform::Handle h);
  // Before a write, flush, truncation or close of a member outside a
  // statement: the checkpoint that puts what the journal holds on the files.
  int checkpoint_before_change(platform::Handle h);
  void end_statement();
  int append_record(JournalGroup& g, std::string& failed_path);
  // The statement's writes to the files, or to the tails in bulk work.
  int write_to_files(JournalGroup& g, std::string& failed_path);
  int sync_members(JournalGroup& g, std::string& failed_path);
  // Rule 6: marks the group as keeping its journal after a failure (the
  // first one counts) and returns that failure, with its file and the
  // operating system's error as the last error.
  int keep_journal(JournalGroup& g, int rc, const std::string& path, std::string& failed_path);
  int kept_failure(JournalGroup& g, std::string& failed_path);
  // The tails of a group (or, with nullptr, of all) written and forgotten;
  // one that cannot be written undoes the statements since the last ones.
  int write_group_tails(JournalGroup& g, bool forget, std::string& failed_path);
  // True when every file was put back.
  bool undo_since_tails(JournalGroup& g);
  int write_tails_of(JournalGroup* only, std::string& failed_path);

  // The views, by data path, and the open files that read through one.
  struct Viewed {
    std::shared_ptr<const JournalView> view;
    std::string extension;  // the file's name in the records
  };
  void note_viewed(const std::string& path, platform::Handle h);
  std::map<std::string, std::shared_ptr<const JournalView>> views_;
  std::map<platform::Handle, Viewed> viewed_;

  uint32_t room_ = kJournalRoom;
  uint32_t tail_bound_ = kTailBound;
  bool keep_failed_ = true;
  std::map<std::string, std::unique_ptr<JournalGroup>> groups_;  // by data path
  Statement statement_;
  JournalGroup* last_group_ = nullptr;  // of the last statement begun
  BulkTails tails_;
};

}  // namespace kestrel::files
