// The record-file engine: the open-file table and the run-time state of every
// declared file of a machine, and the services the file statements
// (file_statements.h), CREATE and key build stand on.
//
// Declarations are byte records (file_declaration.h). The header image and
// the descriptor block of a FileControlBlock are bytes in the owning module's
// data area; the run-time part of the FileControlBlock and of every
// KeyControlBlock is held here, natively, in an OpenFile keyed by the file
// declaration. Their fields are those of the control-block tables, in the
// same order:
//
//   FileControlBlock, run-time part (OpenFile)
//   handle, cipher key, open state (1, +0x80 read-only), position flags,
//   reserved word, last operation, prefix of the record in the buffer (status,
//   link), record in buffer, current position, records, deleted, free-chain
//   head, highest live, lowest live, SET mode, SET key, change time, change
//   date, the cursor of the current key (node buffer, index, node number).
//
//   KeyControlBlock, run-time part (KeyState)
//   the key file (handle, header copies, root buffer, node cache live in
//   KeyFile), the declared key flags, the as-read key form and the
//   remembered position (record number and key form).
//
// Promises: every ADD, PUT and DELETE is on the disk, whole, before it
// returns while write-through is on (the default): its data, memo and key
// writes form one record of the data file's redo journal, synced once
// (journaled_files.h, redo_journal.h); OPEN replays what a crash left. A
// joint statement (begin_joint(), files::ONE_STATEMENT) over a data file
// and its joined companion is one such record for all of its statements.
// set_write_through(false) relaxes this to "written to the operating
// system" for bulk work; whoever does that calls flush_all() at the end.
// There the bytes a statement adds at the end of a file are gathered and
// written together (the tail, journaled_files.h), but reach the operating
// system before every keyboard wait of the program (a hook in
// m.keyboard_wait), at flush_all and CLOSE, and before a durable statement,
// so whatever the user has seen done is there for other processes. The
// engine starts in the mode the machine's environment asks for
// (KESTREL_WRITE_THROUGH=0 relaxed, write_through_from_environment()).
//
// A disk write that fails with the write-protect or disk-full code asks the
// device-error prompt (m.platform.signals.on_device_error) when one is
// installed: Retry repeats the write; Fail, Ignore (a write that did not
// happen is never reported as done) or no prompt is fatal with the
// operating system's error.
//
// OPEN reads and checks the field and key descriptors only when the
// declaration carries a descriptor block (files declared with the create
// attribute); a file declared without one, like the settings file, is
// checked by its header alone.
//
// Crash safety: a statement's writes reach the files only after its journal
// record is on the disk, so a kill or a power cut at any point leaves every
// returned statement and none or all of the one in flight, once OPEN has
// replayed the journal. Within a statement the writes keep the order that
// also suits the relaxed mode: a new record's memo blocks before its slot,
// its slot before the header that counts it; a deleted slot is marked
// before the header and its memo chain freed after them; a memo that PUT
// made blank is freed only after the slot no longer names it.
//
// The engine closes every open file at each end of the program (a hook in
// m.at_end) and names its open files in m.open_file_names.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "runtime/files/file_control.h"
#include "runtime/files/gathered_writes.h"
#include "runtime/files/journaled_files.h"
#include "runtime/values/machine.h"
#include "runtime/values/module_scope.h"
#include "runtime/values/operand.h"

namespace kestrel::files {

class FileEngine {
 public:
  explicit FileEngine(values::Machine& m);
  ~FileEngine();
  FileEngine(const FileEngine&) = delete;
  FileEngine& operator=(const FileEngine&) = delete;

  values::Machine& machine() { return m_; }
  // The file system the engine writes through: the platform's, with the
  // statements' writes journaled (journaled_files.h).
  platform::FileSystem& fs() { return journal_; }

  // Write-through: on (the default) flushes every changed file at the end of
  // ADD, PUT and DELETE.
  void set_write_through(bool on) { write_through_ = on; }
  bool write_through() const { return write_through_; }
  // OPEN answers 46 for a key whose entry count cannot be that of its data
  // file's live records (file_open.cc); a checker that compares every entry
  // with the records itself turns that off to name what is wrong.
  void set_key_counts_checked(bool on) { key_counts_checked_ = on; }
  // Flushes every open data, memo and key file to the disk.
  void flush_all();
  // Writes the bytes held back in bulk work to the operating system (with
  // the device-error prompt; fatal on failure).
  void write_tails();
  // The size at which a file's held bytes are written (journaled_files.h).
  void set_tail_bound(uint32_t bytes) { journal_.set_tail_bound(bytes); }
  // Whether statements a failed write cut short are kept for the next OPEN
  // (journaled_files.h; on unless a program that mends the files after a
  // failure turns it off).
  void set_keep_failed(bool keep) { journal_.set_keep_failed(keep); }

  // The state of a file declaration (operand of type 37) or of the file that
  // owns a key or memo declaration; built from the declaration on first use.
  // A wrong declaration type is fatal 47 with `statement` as the text.
  OpenFile& file(values::OperandNumber op, const char* statement);
  // The key (type 39 or 40) named by op, with its file; nullptr when op is
  // not a key or index declaration.
  KeyState* key(values::OperandNumber op, OpenFile** owner = nullptr);
  // The file a statement works on when its operand may name the file or one
  // of its keys; *key is the key, or nullptr for the file itself.
  OpenFile& file_or_key(values::OperandNumber op, const char* statement, KeyState** key);

  // The declaration an operand names (a reference parameter followed to its
  // argument), with its module; null for the stack operands.
  const uint8_t* declaration_of(values::OperandNumber op, values::Module** owner);

  // The data-file name of a declaration: full path, or 45 / 66 as error.
  int data_file_name(OpenFile& f, std::string& path);
  // Removes what a CREATE or BUILD of the data file `path` cut short left
  // under temporary names (the data, memo and key files with "~" added).
  void remove_temporaries(OpenFile& f, const std::string& path);
  // The disk files of a closed file (data, memo, keys) that another program
  // holds open for writing, so that this one cannot: each is opened for
  // writing and closed again. For saying why an OPEN answered 67 or 5.
  std::vector<std::string> held_elsewhere(OpenFile& f);
  // The cipher key of an owner file's password.
  uint16_t password_key(OpenFile& f);

  // --- Services for key build ---------------------------------------------
  // Calls visit(record number, record bytes deciphered, length) for every
  // live record of an open file, in slot order. The record buffer is not
  // touched. Disk read failures are fatal.
  void for_each_live_record(OpenFile& f,
                            const std::function<void(uint32_t, const uint8_t*, size_t)>& visit);
  // As for_each_live_record(), until visit returns false; returns whether
  // every live record was visited.
  bool scan_live_records(OpenFile& f, const std::function<bool(uint32_t, const uint8_t*, size_t)>& visit);
  // The record buffer bytes (and the in-buffer state) of a file, and back.
  struct SavedBuffer {
    std::vector<uint8_t> bytes;
    uint16_t flags = 0;
    uint32_t in_buffer = 0;
  };
  SavedBuffer save_record_buffer(OpenFile& f);
  void restore_record_buffer(OpenFile& f, const SavedBuffer& saved);
  // The path of key number k of the file (".Knn", ".Inn" for an index).
  std::string key_file_path(OpenFile& f, const KeyState& k);
  // Closes the key file of k when it is open and opens it again (after a
  // rebuild). Returns the error code of the opening.
  int reopen_key(OpenFile& f, KeyState& k);

  // --- Used by the statements ---------------------------------------------
  // Reads slot n (prefix + record) into `slot`; false when n lies beyond the
  // end of the file. Deciphers the record part. Read failures are fatal.
  bool read_slot(OpenFile& f, uint32_t n, std::vector<uint8_t>& slot);
  // A hint that slot n is read next (file_system.h, will_read); nothing for
  // a number outside the file.
  void will_read_slot(OpenFile& f, uint32_t n) {
    if (n >= 1 && n <= f.records) fs().will_read(f.handle, f.slot_offset(n), f.record_length);
  }
  // Reads only the status byte of slot n.
  uint8_t read_status(OpenFile& f, uint32_t n);
  // Writes `bytes` at `offset` of a handle, with the device-error prompt;
  // fatal with `path` on failure.
  void write_at(platform::Handle h, const std::string& path, uint32_t offset, const uint8_t* bytes,
                uint32_t count);
  void read_at(platform::Handle h, const std::string& path, uint32_t offset, uint8_t* bytes,
               uint32_t count, uint32_t& got);
  // Writes the data file header from the state (a fresh change stamp first
  // when renew_stamp).
  void write_header(OpenFile& f, bool renew_stamp);
  // Flushes the data, memo and key files of f when write-through is on.
  void flush_changes(OpenFile& f);
  // ADD, PUT and DELETE: from begin_statement() on, the writes to f's files
  // are held; commit_statement() makes them one journal record on the disk
  // (one flush with write-through) and then writes them to the files. A
  // failure to commit asks the device-error prompt like write_at, and is
  // otherwise fatal; an abandoned statement (a fatal error before the
  // commit) leaves nothing on the disk.
  // Inside a joint statement (below) these only widen it.
  void begin_statement(OpenFile& f);
  void commit_statement();
  void abandon_statement();

  // The room of the journals made from now on (journaled_files.h).
  void set_journal_room(uint32_t bytes) { journal_.set_room(bytes); }

  // --- A data file and its companion ------------------------------------
  // join(primary, companion): the companion, another data file of this
  // engine in the primary's folder (a store kept beside it, one entry per
  // primary record), is journaled with the primary from now on. While both
  // are open for writing, every statement on either is a statement of the
  // primary's journal group (journaled_files.h): its record, in the
  // primary's journal, names the companion's files by their whole names
  // (redo_journal.h), and the primary's OPEN replays it onto both. While
  // the primary is not open for writing here, the companion's statements go
  // to its own journal as any data file's do; a statement that joins the
  // primary's group first settles (syncs and removes) that journal, so at
  // most one of the two journals ever holds the companion's writes that
  // are not yet sure on the disk.
  // The companion's OPEN therefore looks at the primary's journal first,
  // as the primary's OPEN would: one a living writer holds is laid over the
  // companion's reads (journal_view.h); one a crash left is replayed, onto
  // the primary's files and the companion's, before anything is read (a
  // program that may not write gets the failure of the replay, and the
  // companion does not open: never a companion that lacks what the
  // primary's journal holds). A companion outside the primary's folder
  // does not open (45). Both stay declared on this engine; join before the
  // companion's OPEN. A primary has one companion.
  void join(OpenFile& primary, OpenFile& companion);
  // A joint statement: from begin_joint() to commit_joint(), the ADD, PUT
  // and DELETE statements on `primary` and on its joined companion are one
  // statement, committed as one record with one sync (when write-through
  // is on); a fatal error before the commit (abandon_joint()) leaves
  // nothing of any of them on the disk. Joint statements nest: the
  // outermost commits. A statement inside it on any other file is a fault
  // of the program (fatal 1014). Without an open companion it is the primary's statements alone.
  void begin_joint(OpenFile& primary);
  void commit_joint();
  void abandon_joint();
  bool in_joint() const { return joint_depth_ > 0; }

  // --- Bulk adding -------------------------------------------------------
  // For loading many records into one open file: from begin_bulk_add() on,
  // ADD to f writes its record and memo but neither checks nor changes f's
  // keys, which are stale until BUILD; it makes no journal record, and the
  // writes to f's data and memo files are held in memory and written in
  // large pieces, the memo file first (gathered_writes.h). A killed process
  // leaves whole records and stale keys. end_bulk_add() (and CLOSE) writes
  // out what is held; a failed write is fatal like write_at's. Only one
  // file at a time adds in bulk.
  // A file joined with an open companion (join()) adds in bulk through
  // statements all the same, without its keys: its records then come with
  // their entries in one record each (a joint statement), and its writes
  // are held in the files' tails rather than gathered (journaled_files.h).
  void begin_bulk_add(OpenFile& f);
  void end_bulk_add();
  bool bulk_adding(const OpenFile& f) const { return bulk_ == &f; }
  bool bulk_journaled(const OpenFile& f) const { return bulk_ == &f && bulk_journaled_; }

  // Opens (OPEN) and creates (CREATE) a file; see file_statements.h.
  int open_file(OpenFile& f);
  int create_file(OpenFile& f);
  // Closes a file; 37 when it is not open.
  int close_file(OpenFile& f);
  // OPEN for the statements that open a closed file implicitly: any error
  // except 67 (read-only) is fatal with the statement's text.
  void open_implicitly(OpenFile& f, const char* statement);
  void close_all();

  // Names of the files held open (data, memo, key).
  std::vector<std::string> open_names() const;

 private:
  // file(), key() and file_or_key() for a declaration already found (each
  // statement looks its operand up once).
  OpenFile& file_of(const uint8_t* d, values::Module* owner, values::OperandNumber op, const char* statement);
  KeyState* key_of(const uint8_t* d, values::Module* module, values::OperandNumber op, OpenFile** owner);
  void write_new_files(OpenFile& f, const std::string& path);
  // Companions: the primary whose group f's statements join (f itself for
  // a primary), or nullptr when f is journaled on its own.
  OpenFile* group_primary(OpenFile& f);
  OpenFile* companion_of(const OpenFile& primary) const;
  // The members of f's statements, into members_: f's files, and when f
  // leads a joined group the companion's too.
  void gather_members(OpenFile& f);
  void add_members(OpenFile& f, const std::string& data_path, size_t& count);
  // The companion's OPEN: its primary's journal looked at first.
  int settle_primary_journal(OpenFile& companion, const std::string& path);
  void start_statement(OpenFile& f);
  void finish_statement();
  // True when the device-error prompt answers Retry for a failed write.
  bool retry_write(int rc);

  values::Machine& m_;
  GatheredWrites gathered_;  // under the journal: what it passes on
  JournaledFiles journal_;
  OpenFile* bulk_ = nullptr;
  bool bulk_journaled_ = false;
  bool write_through_ = true;
  bool key_counts_checked_ = true;
  std::shared_ptr<FileEngine*> alive_;  // read by the end and keyboard hooks
  std::vector<JournalMember> members_;  // of the statement being begun
  // The journal names of a companion's files, worked out once per lead and
  // file path (every statement of a joined group asks for them again).
  struct CompanionName {
    std::string data_path;
    std::string path;
    std::string name;
  };
  std::vector<CompanionName> companion_names_;
  const std::string& companion_name(const std::string& data_path, const std::string& path);
  std::map<const OpenFile*, OpenFile*> primaries_;  // companion -> primary (join())
  OpenFile* joint_ = nullptr;  // the primary of the joint statement open
  int joint_depth_ = 0;
  std::map<const uint8_t*, std::unique_ptr<OpenFile>> files_;
  // The entry of files_ found last (the same file is asked for again and
  // again); entries are never removed while the engine lives.
  const uint8_t* last_decl_ = nullptr;
  OpenFile* last_file_ = nullptr;
};

// The record-file engine resolves a file's operands in its declaring module
// (runtime/values/module_scope.h); the name stays here for its users.
using values::ModuleScope;

// KESTREL_WRITE_THROUGH=0 in the environment means relaxed; anything else on.
bool write_through_from_environment(platform::Environment& env);

}  // namespace kestrel::files
