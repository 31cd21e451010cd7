// Two-way sync of the address book with a CardDAV address book collection
// (dav::CardServer), so that the same addresses are on every device. The
// rules it keeps:
//
//  1. A card is a vCard 3.0 of the address with every kept property,
//     exactly as "kestrel export" writes it. A card received is applied as
//     "kestrel import" applies one: to the address of its UID, or added.
//     A received card without a UID takes the name of its resource.
//  2. The book remembers, per address, the card's location on the server
//     (its href, relative to the collection when it lies inside it), its
//     ETag and a hash of the card the address made when it was last in
//     sync. An address whose card hashes otherwise now was changed here.
//  3. First sync (no state): cards whose UID matches an address are paired
//     (the same content: only paired; different: a conflict, rule 6); the
//     other cards are added here, the other addresses sent there.
//  4. Later syncs ask for the server's changes since the collection's sync
//     token (list(token); a token it no longer knows: the whole listing).
//     A whole listing is compared by ETag with the stored ones: a member
//     of another ETag changed there, an unknown one is new, a stored card
//     not listed was deleted there. Changed and new cards are fetched in
//     batches. Local changes are found by rule 2 and sent with update()
//     (If-Match the stored ETag) or create() (If-None-Match: *); the sync
//     record of an address deleted here is sent as remove() (If-Match).
//  5. A card changed on one side only takes that side's version. A card
//     that reads the same on both sides (property for property, whatever
//     the order) is only paired, however it came to be so.
//  6. Conflict (changed on both sides, different content): the server's
//     version becomes the address; this book's version is saved as a
//     second address with a new UID, whose full name ends in
//     " (conflict)" (the name cut so that it fits the field) and whose
//     note begins "conflict copy, YYYY-MM-DD"; it is sent as a card of its
//     own. Each conflict is reported.
//  7. Delete against change: the change wins. A card deleted here but
//     changed there comes back as an address; an address changed here
//     whose card was deleted there is created there again. Deleted on
//     both sides: the sync record is dropped.
//  8. 412 Precondition Failed: the card is fetched again and decided
//     again by these rules, at most kSyncTries times per card in a run.
//     create() answered 412 finds the card already there (an add that
//     reached the server but not this book): fetched and paired by rule 5.
//  9. A network failure, an answer that cannot be read, a 5xx or a refused
//     login stops the run at once: what is done stays done, the sync token
//     is not saved, and the next run finishes the work. Every step is
//     written so that doing it twice, or being stopped between any two
//     requests, leaves no card missing and none twice: an address written
//     here keeps its UID and is found again by it; a card written there is
//     found again by its UID (rule 8) or its ETag.
// 10. The collection's sync token is saved only after every change of the
//     listing it came with is applied here. Collection URL and token are
//     kept in one entry of the companion store of their own (record 0,
//     UID kSyncCollectionUid). A book synced before with another
//     collection is refused (SyncStop::OtherCollection): syncing it with a
//     second collection would pour both address books into each other;
//     SyncOptions::new_collection drops the old state first and the run is
//     a first sync (rule 3), which loses nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/dav/card_server.h"

namespace kestrel::tool {

constexpr int kSyncTries = 3;
constexpr size_t kSyncFetchBatch = 100;  // hrefs per fetch()
constexpr const char* kSyncCollectionUid = "kestrel-sync:collection";

// An address as sync sees it.
struct SyncCard {
  uint32_t address = 0;
  std::string uid;
  std::string text;              // the card the address makes now
  std::string href, etag, hash;  // as last in sync; "" when never synced
};

// The sync record of an address deleted here, still on the server.
struct SyncDeleted {
  std::string uid, href, etag;
};

// The collection the book was last synced with.
struct SyncPlace {
  std::string url, token;  // "" url: never synced
};

// The book's side of the sync: the addresses as cards, and the changes
// sync makes to them. Every change is whole when the call returns.
class SyncBook {
 public:
  virtual ~SyncBook() = default;
  virtual std::vector<SyncCard> cards() = 0;
  virtual std::vector<SyncDeleted> deleted() = 0;
  virtual SyncPlace place() = 0;
  virtual void set_place(const SyncPlace& place) = 0;
  // Lays a received card into the address of its UID, or adds an address
  // for it; `card` gets the address as it is now (its sync state as it
  // was). "" or why the card was not taken.
  virtual std::string apply(const std::string& text, SyncCard& card) = 0;
  // Keeps card.href, card.etag and card.hash as the sync state of
  // card.address.
  virtual void set_synced(const SyncCard& card) = 0;
  // The address deleted, its entry too (no sync record stays).
  virtual void remove(const SyncCard& card) = 0;
  // The sync record of `uid` dropped.
  virtual void forget(const std::string& uid) = 0;
  virtual std::string new_uid() = 0;
  // Characters the full name field holds.
  virtual size_t full_name_room() = 0;
  // The changes `steps` makes to the book as one: after a crash or a kill
  // either all of them are there or none.
  virtual void together(const std::function<void()>& steps) { steps(); }
};

struct SyncOptions {
  std::string today;             // "YYYY-MM-DD", for the conflict copy's note
  bool new_collection = false;   // rule 10
  // Called now and then with how far the run is ("received 100 of 1200").
  std::function<void(const std::string&)> progress;
  // Asked before each request: true stops the run there (Ctrl-C), as a
  // failure would (rule 9).
  std::function<bool()> stop;
};

enum class SyncStop {
  None,             // in sync
  Server,           // a request failed: `failure` says which
  OtherCollection,  // rule 10: `message` says which one it was
  Asked,            // SyncOptions::stop said so
};

struct SyncResult {
  SyncStop stop = SyncStop::None;
  dav::Result failure;
  std::string message;  // for the user, when stopped
  int sent = 0, received = 0, deleted_here = 0, deleted_there = 0, conflicts = 0;
  std::vector<std::string> reports;  // each conflict, each card not taken or not sent, one line each
  int problems = 0;                  // cards not taken or not sent: the next sync tries again
  int requests = 0;                  // calls made to the server
};

SyncResult sync_book(SyncBook& book, dav::CardServer& server, const SyncOptions& options);

}  // namespace kestrel::tool
