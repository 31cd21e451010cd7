// The address book as sync's SyncBook (kestrel_sync.h): ADDRESS.DAT in a
// session of the tool, written, and its companion store ADDRKEPT.DAT on the
// same session, joined to it, so that each step of the sync that changes
// addresses and entries (a card laid in with its sync state, a conflict's
// copy with the server's version, an address deleted with its entry) is
// one statement: one record of ADDRESS.JNL, all of it or none after a
// crash.
//
// An address's card is the one "kestrel export" writes (whole_contact(),
// vCard 3.0); a card received is laid in by the import's RecordBuilder,
// so it changes the address of its UID or adds one, and its properties are
// kept beside the address. An address without an entry in the store (or
// whose entry, never synced, belongs to the person the slot held before)
// is given one with a new UID first, as the export does; entries of addresses no longer
// in the file are removed first, as the import does (a synced one leaves
// its sync record, which sync then deletes on the server).
//
// The sync state lives in the store: per address in its entry's HREF,
// ETAG and HASH; the collection's URL and sync token in a record-0 entry
// of UID kSyncCollectionUid, as the STORED values "URL" and "TOKEN" of its
// kept text (no field holds a URL or a token of any length).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/kestrel_kept_store.h"
#include "tools/kestrel_session.h"
#include "tools/kestrel_sync.h"
#include "tools/kestrel_transfer.h"

namespace kestrel::tool {

class AddressBookSync : public SyncBook {
 public:
  // `directory` holds ADDRESS.DAT.
  explicit AddressBookSync(const std::string& directory);
  ~AddressBookSync() override;
  // Opens the address file for writing and the store; "" or why not.
  std::string open();
  // After open() failed: whether another program (the address book) holds
  // the files.
  bool held() const { return held_; }
  // Every change on disk; the files closed.
  void close();
  // Each change the import's rules made to a card laid in, one line each
  // ("transliterated", "cut", ...), as the import reports them.
  const std::vector<std::string>& changes() const { return changes_; }
  // Ctrl-C since open().
  bool stop_asked();

  std::vector<SyncCard> cards() override;
  std::vector<SyncDeleted> deleted() override;
  SyncPlace place() override;
  void set_place(const SyncPlace& place) override;
  std::string apply(const std::string& text, SyncCard& card) override;
  void set_synced(const SyncCard& card) override;
  void remove(const SyncCard& card) override;
  void forget(const std::string& uid) override;
  std::string new_uid() override;
  size_t full_name_room() override;
  // One statement of the engine (KeptStore::one_statement()): the
  // addresses and entries the steps write, one journal record.
  void together(const std::function<void()>& steps) override;

 private:
  bool get(uint32_t address);
  std::string card_text(uint32_t address, KeptEntry& entry);

  std::string directory_;
  Session s_;
  std::unique_ptr<KeptStore> store_;
  NameTables names_;
  std::unique_ptr<RecordBuilder> builder_;
  std::vector<std::string> changes_;
  bool open_ = false, held_ = false;
};

}  // namespace kestrel::tool
