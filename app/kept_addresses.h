// The address book keeping its companion store (kept_store.h) right as
// the form changes the addresses: G_OPENFILES opens ADDRKEPT.DAT (made
// when missing; no message, the start-up screen stays as it is), and
// with the form's ADD, PUT or DELETE of an address:
//   - an address added gets its entry with a new UID at once;
//   - an address changed keeps its entry, but a field whose value is no
//     longer the one stored with the entry loses its kept original text
//     (the user's text wins); the card's properties stay;
//   - an address deleted loses its entry (a synced one leaves its sync
//     record).
// The store is joined to ADDRESS.DAT (files::FileEngine::join()), and
// the form's ADD, PUT or DELETE and keep_address() run inside one joint
// statement (files::ONE_STATEMENT): the address's writes and its entry's
// are one record of ADDRESS.JNL, synced once, so a crash leaves both or
// neither, and the next start-up's OPEN of ADDRESS.DAT replays the two
// together.
// A store that cannot be opened is left alone: the address book runs on
// without it, as before there was one.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "app/address_book.h"

namespace kestrel::app {

// Declares the store on `m` (after the address book's modules).
void declare_kept_addresses(values::Machine& m, AddressBook& book);
// Opens (or creates) the store; false when it could not be.
bool open_kept_addresses(AddressBook& book);

enum class KeptChange { Added, Changed, Deleted };
// The store after the statement on the address with record number
// `address` (inside the same joint statement), whose record is in the
// buffer (the one deleted, for Deleted).
void keep_address(AddressBook& book, KeptChange change, uint32_t address);

// The address record in the buffer as the store keeps it: each field's
// value as UTF-8 without trailing blanks, the memo as lines under its
// label (NOTES).
std::map<std::string, std::string> address_values(AddressBook& book);

}  // namespace kestrel::app
