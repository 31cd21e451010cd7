// The companion store beside the address book: per address, what its
// 175-byte record cannot hold, so that an address comes in and goes out
// whole. A data file of the record-file engine, "ADDRKEPT.DAT", with its
// memo file "ADDRKEPT.MEM" and two key files, written and read through the
// engine's statements like the address book's own files (so journaled,
// checked by "kestrel check" and rebuilt by "kestrel rebuild" as any data
// file that carries its descriptors). ADDRESS.DAT and its files are not
// touched. The store runs on the engine of its user, the one its address
// file is open on: the address book's own, or the tool's session of
// ADDRESS.DAT (tools/kestrel_kept_store.h). Joined to the address file
// (join()), its writes and the address's can be one statement.
//
// Record (prefix KPT, record buffer 388 bytes, 393 on disk with the
// 5-byte record prefix of every data file):
//   OFFSET SIZE TYPE   FIELD        CONTENT
//   0      4    Int32  KPT:ADDRESS  record number of the address in
//                                   ADDRESS.DAT; 0 for the sync record of
//                                   an address deleted here but not yet on
//                                   the server
//   4      4    Int32  KPT:PIECE    1, 2, ...: the kept text is cut into
//                                   pieces of the memo's length
//   8      80   Text   KPT:UID      the address's UID (cut to 80; the
//                                   whole UID is in the kept text)
//   88     120  Text   KPT:HREF     the card's location on a CardDAV
//                                   server, blank until synced
//   208    80   Text   KPT:ETAG     the card's ETag there
//   288    16   Text   KPT:HASH     a hash of the card last synced
//   304    80   Text   KPT:TOKEN    the collection's sync token
//   384    4    Int32  KPT:LENGTH   bytes of kept text in this piece's memo
// Memo KPT:KEPT, 2,048 bytes: the piece of kept text. Keys: KPT:ADDR_KEY
// (key 1, ADDRESS then PIECE) and KPT:UID_KEY (key 2, UID then PIECE),
// both allowing duplicates, so an address's entry is found by its record
// number or by its UID in logarithmic time. Only piece 1 carries the sync
// fields.
//
// The kept text (UTF-8), one line per item, each "NAME:value" with the
// value escaped as vCard 3.0 text (\\ \, \; \n):
//   UID:<uid>                    the whole UID
//   SOURCE:<7 numbers>           which PROP filled FN, N, ADR, the home and
//                                work telephone, CATEGORIES, NOTE (-1 none)
//   STORED:<field>;<value>       a field as the import stored it (none for
//                                a field stored blank); NOTES the memo
//   ORIGINAL:<field>;<value>     the text given for a field that the record
//                                could not hold exactly or that was cut
//   ADDED:<line>                 a line the import added to the notes
//   PROP:<content line>          a property of the card, unfolded, as it came
// Readers skip lines they do not know.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/files/file_declaration.h"
#include "runtime/files/file_engine.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/machine.h"
#include "app/vcard.h"

namespace kestrel::app {

constexpr const char* kKeptStoreName = "ADDRKEPT.DAT";
constexpr uint16_t kKeptPiece = 2048;

struct KeptEntry {
  uint32_t address = 0;
  std::string uid, href, etag, hash, token;
  std::array<int, kCardParts> source{-1, -1, -1, -1, -1, -1, -1};
  std::map<std::string, std::string> stored;    // field -> value as stored (UTF-8)
  std::map<std::string, std::string> original;  // field -> text given
  std::vector<std::string> added;               // note lines added by the import
  std::vector<KeptProperty> properties;
};

std::string encode_kept(const KeptEntry& e);
// False when the text holds no UID line. Stops before the PROP lines when
// `head_only`.
bool decode_kept(const std::string& text, KeptEntry& e, bool head_only = false);
// A property from its unfolded content line; false when it is none.
bool parse_kept_line(const std::string& line, KeptProperty& p);

// Random UUIDs (version 4): a generator seeded with 256 bits of the
// system's random device (std::random_device, /dev/urandom), so that many
// UIDs cost no system call each.
class UidSource {
 public:
  UidSource();
  std::string next();

 private:
  std::mt19937_64 bits_;
};

// The store's file declared in `b` (prefix KPT, the fields, memo and keys
// above).
files::FileDeclaration declare_kept_store(values::DeclarationBuilder& b);

class KeptStore {
 public:
  // The store declared by declare_kept_store() on `engine`'s machine; a
  // read-only store never creates or changes a file. Its operands are
  // those of the machine's current module when it is made. Failures of the
  // engine while writing are fatal (values::raise) with the store's path.
  KeptStore(files::FileEngine& engine, const files::FileDeclaration& decl, bool read_only);
  ~KeptStore();
  KeptStore(const KeptStore&) = delete;
  KeptStore& operator=(const KeptStore&) = delete;

  // Journals the store with the address file (files::FileEngine::join()):
  // a statement on the address and the store's writes that follow it can
  // then be one (files::ONE_STATEMENT), and the store's OPEN sees what the
  // address file's journal holds for it. Before open().
  void join(files::OpenFile& address) { engine_.join(address, *file_); }
  // Opens the store, creating it when it is missing and writable; "" or
  // why not. A read-only store that does not exist opens empty.
  std::string open();
  bool exists() const { return open_; }

  // The entry of the address with record number n; false when none.
  bool find(uint32_t address, KeptEntry& out, bool head_only = false);
  // The entry (or sync record) whose UID is `uid`.
  bool find_uid(const std::string& uid, KeptEntry& out, bool head_only = false);
  // The kept text of the address with record number n, as encode_kept()
  // wrote it, pieces joined; "" when it has no entry.
  std::string kept_text(uint32_t address);
  // Writes e as the entry of e.address, in place of one there was.
  void put(const KeptEntry& e);
  // Adds e for an address known to have no entry, under a UID known to be
  // held by no sync record (put() without its two searches).
  void put_new(const KeptEntry& e);
  // Removes the entry of the address n; when it was synced (it has a
  // server location) its UID, location and ETag stay as a sync record.
  void remove(uint32_t address);
  // Every entry, piece 1 first, in file order; only the head when asked.
  // Entries of record number 0 (sync records) are not among them.
  void for_each(const std::function<void(const KeptEntry&)>& visit, bool head_only = false);
  // The kept text of every address's entry (sync records left out), in
  // file order: what kept_text() gives, for a pass that needs no more.
  void for_each_text(const std::function<void(uint32_t address, const std::string& text)>& visit);
  // The store's open file (its header's counts and change stamp); null
  // when it is not open.
  const files::OpenFile* open_file() const { return open_ ? file_ : nullptr; }
  // Every entry of record number 0: the sync records of addresses deleted
  // here, and the sync's own entry of the collection (no server location).
  void for_each_sync_record(const std::function<void(const KeptEntry&)>& visit);
  // Writes e (its address 0) in place of the record-0 entry of its UID.
  void put_sync_record(const KeptEntry& e);
  // Removes the record-0 entry of `uid`, when there is one.
  void forget(const std::string& uid);
  // Live entries (including sync records).
  uint32_t count();
  // A new UID for an address of this store.
  std::string new_uid() { return uids_.next(); }

  // For many puts into an empty store: adds without the keys, built at
  // end_bulk().
  void begin_bulk();
  void end_bulk();
  void close();

 private:
  struct Field {
    uint16_t offset = 0, length = 0;
  };
  const Field& field(const char* name) const;
  uint8_t* at(const char* name);
  void put_int(const char* name, uint32_t v);
  uint32_t get_int(const char* name);
  void put_text(const char* name, const std::string& v);
  std::string get_text(const char* name);
  void check();
  // visit() for every live record, in file order (kNoOperand) or the key order.
  void walk(values::OperandNumber key, const std::function<void()>& visit);
  void add_pieces(const KeptEntry& e);
  bool read_text(values::OperandNumber key, KeptEntry& head, std::string& text, bool head_only,
                 const std::function<bool()>& same);
  bool read_at_key(values::OperandNumber key, KeptEntry& out, bool head_only, const std::function<bool()>& same);
  void erase_matching(values::OperandNumber key, const std::function<bool()>& same);

  files::FileEngine& engine_;
  values::Machine& machine_;
  values::Module* module_;
  files::FileDeclaration decl_;
  files::OpenFile* file_ = nullptr;
  std::map<std::string, Field> fields_;
  bool read_only_ = false, open_ = false, bulk_ = false;
  UidSource uids_;
};

// Whether an entry still belongs to the address now in its slot, whose
// names are given: a slot that the address book reused for another person
// after a delete holds neither of the names the entry was stored with.
bool kept_entry_belongs(const KeptEntry& e, const std::string& full_name, const std::string& last_name);

}  // namespace kestrel::app
