// The companion store beside the address book: per address, what its
// 175-byte record cannot hold, so that an address comes in and goes out
// whole. A data file of the record-file engine, "ADDRKEPT.DAT", with its
// memo file "ADDRKEPT.MEM" and two key files, written and read through the
// engine's statements like the address book's own files (so journaled,
// checked by "kestrel check" and rebuilt by "kestrel rebuild" as any data
// file that carries its descriptors). ADDRESS.DAT and its files are not
// touched.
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
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tools/kestrel_session.h"
#include "tools/kestrel_vcard.h"

namespace kestrel::tool {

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

class KeptStore {
 public:
  // `directory` holds the address book; a read-only store never creates or
  // changes a file.
  KeptStore(const std::string& directory, bool read_only);
  ~KeptStore();
  KeptStore(const KeptStore&) = delete;
  KeptStore& operator=(const KeptStore&) = delete;

  // Opens the store, creating it when it is missing and writable; "" or
  // why not. A read-only store that does not exist opens empty.
  std::string open();
  bool exists() const { return open_; }
  Session& session() { return *s_; }

  // The entry of the address with record number n; false when none.
  bool find(uint32_t address, KeptEntry& out, bool head_only = false);
  // The entry (or sync record) whose UID is `uid`.
  bool find_uid(const std::string& uid, KeptEntry& out, bool head_only = false);
  // Writes e as the entry of e.address, in place of one there was.
  void put(const KeptEntry& e);
  // Removes the entry of the address n; when it was synced (it has a
  // server location) its UID, location and ETag stay as a sync record.
  void remove(uint32_t address);
  // Every entry, piece 1 first, in file order; only the head when asked.
  void for_each(const std::function<void(const KeptEntry&)>& visit, bool head_only = false);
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
  void add_pieces(const KeptEntry& e);
  bool read_at_key(values::OperandNumber key, KeptEntry& out, bool head_only,
                   const std::function<bool()>& same);
  void erase_matching(values::OperandNumber key, const std::function<bool()>& same);
  std::unique_ptr<Session> s_;
  bool read_only_ = false, open_ = false, bulk_ = false;
  UidSource uids_;
};

// Whether an entry still belongs to the address now in its slot, whose
// names are given: a slot that the address book reused for another person
// after a delete holds neither of the names the entry was stored with.
bool kept_entry_belongs(const KeptEntry& e, const std::string& full_name, const std::string& last_name);

// For "kestrel check ADDRESS.DAT" (the session's file): the store's own
// files and its entries against the live addresses, one line per problem.
void check_kept_store(Session& address, const std::string& directory, std::vector<std::string>& problems);
// For "kestrel rebuild ADDRESS.DAT", after the address file's keys: the
// store's own files mended and its keys built, the entries of addresses
// that no longer exist removed (sync records stay), and every address
// without an entry given one with a new UID. "" or why it failed.
std::string rebuild_kept_store(const std::string& directory, std::ostream& out);

}  // namespace kestrel::tool
