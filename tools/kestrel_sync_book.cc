#include "tools/kestrel_sync_book.h"

#include <algorithm>

#include "runtime/files/file_statements.h"
#include "runtime/values/errors.h"
#include "tools/kestrel_records.h"
#include "tools/kestrel_vcard.h"

namespace kestrel::tool {

namespace {

constexpr const char* kPlaceUrl = "URL";
constexpr const char* kPlaceToken = "TOKEN";

// What the import reports of a card it laid over the address of its UID:
// no change of the card's own.
bool about_the_uid(const std::string& line) {
  return line.find(": changed the address of the same UID") != std::string::npos ||
         line.find(": the same as the address of its UID") != std::string::npos;
}

}  // namespace

AddressBookSync::AddressBookSync(const std::string& directory) : directory_(directory), s_(directory) {}

AddressBookSync::~AddressBookSync() {
  try {
    close();
  } catch (...) {
    // After a fatal error the files go with the sessions.
  }
}

std::string AddressBookSync::open() {
  int code = 0;
  if (std::string why = s_.declare_existing("ADDRESS.DAT", code); !why.empty()) return why;
  if (!is_address_file(s_.target())) return "not the address file";
  if (!s_.engine().held_elsewhere(*s_.target().file).empty()) {
    held_ = true;
    return "held by another program";
  }
  if (std::string why = open_target(s_, Access::Write); !why.empty()) {
    // Opened read-only: another program has it open for writing.
    held_ = s_.held().empty() && why.find(error_words(values::kFileOpenedReadOnly)) != std::string::npos;
    return why;
  }
  open_ = true;
  // The store on the address file's session, joined to it: an address and
  // its entry are one statement (together()).
  store_ = std::make_unique<KeptStore>(s_, false);
  if (std::string why = store_->open(); !why.empty()) return std::string(kKeptStoreName) + ": " + why;
  s_.engine().set_write_through(false);
  // Ctrl-C never stops a statement half way: the sync looks at it between
  // requests (stop_asked()).
  s_.finish_at_break();
  names_ = name_tables(directory_);
  RecordBuilder::Rules rules;
  rules.names = &names_;
  rules.allow_duplicates = true;
  rules.store = store_.get();
  builder_ = std::make_unique<RecordBuilder>(s_, rules);
  return "";
}

void AddressBookSync::close() {
  if (store_ != nullptr) store_->close();
  store_.reset();
  if (!open_) return;
  open_ = false;
  s_.engine().flush_all();
  files::CLOSE(s_.engine(), s_.target().decl.file);
}

bool AddressBookSync::get(uint32_t address) {
  s_.machine().int32_stack.push(static_cast<int32_t>(address));
  files::GET(s_.engine(), s_.target().decl.file, values::kInt32Top);
  return s_.machine().error_code == 0;
}

// The card of the address in the buffer; an address without its own entry
// gets one with a new UID first. A synced entry stays the address's even
// when both its names were changed since (in the form): the card on the
// server is changed, not deleted and made anew without what it kept.
std::string AddressBookSync::card_text(uint32_t address, KeptEntry& entry) {
  std::string full, last;
  for (const FieldLayout& f : s_.target().fields) {
    if (f.name == "ADD:FULL_NAME") full = field_value(s_, f);
    if (f.name == "ADD:LAST_NAME") last = field_value(s_, f);
  }
  bool found = store_->find(address, entry);
  if (!found || (entry.href.empty() && !kept_entry_belongs(entry, full, last))) {
    entry = KeptEntry{};
    entry.address = address;
    entry.uid = store_->new_uid();
    for (const FieldLayout& f : s_.target().fields) entry.stored[f.name] = field_value(s_, f);
    entry.stored[s_.target().memo_label] = memo_lines(s_);
    store_->one_statement([&] {
      store_->remove(address);
      store_->put(entry);
    });
  }
  return write_vcard(whole_contact(s_, &entry), "3.0");
}

std::vector<SyncCard> AddressBookSync::cards() {
  // Entries of addresses no longer in the file go (a synced one leaves its
  // sync record).
  std::vector<uint32_t> kept_for, live;
  store_->for_each([&](const KeptEntry& e) { kept_for.push_back(e.address); }, true);
  for_each_record(s_, values::kNoOperand, [&](uint32_t n) { live.push_back(n); });
  std::sort(live.begin(), live.end());
  for (uint32_t n : kept_for)
    if (!std::binary_search(live.begin(), live.end(), n)) store_->remove(n);
  std::vector<SyncCard> out;
  out.reserve(live.size());
  KeptEntry entry;
  for_each_record(s_, values::kNoOperand, [&](uint32_t n) {
    std::string text = card_text(n, entry);
    out.push_back({n, entry.uid, std::move(text), entry.href, entry.etag, entry.hash});
  });
  return out;
}

std::vector<SyncDeleted> AddressBookSync::deleted() {
  std::vector<SyncDeleted> out;
  store_->for_each_sync_record([&](const KeptEntry& e) {
    if (e.uid != kSyncCollectionUid && !e.href.empty()) out.push_back({e.uid, e.href, e.etag});
  });
  return out;
}

SyncPlace AddressBookSync::place() {
  SyncPlace p;
  store_->for_each_sync_record([&](const KeptEntry& e) {
    if (e.uid != kSyncCollectionUid) return;
    auto url = e.stored.find(kPlaceUrl), token = e.stored.find(kPlaceToken);
    if (url != e.stored.end()) p.url = url->second;
    if (token != e.stored.end()) p.token = token->second;
  });
  return p;
}

void AddressBookSync::set_place(const SyncPlace& place) {
  KeptEntry e;
  e.uid = kSyncCollectionUid;
  e.stored[kPlaceUrl] = place.url;
  e.stored[kPlaceToken] = place.token;
  store_->one_statement([&] { store_->put_sync_record(e); });
}

std::string AddressBookSync::apply(const std::string& text, SyncCard& card) {
  VcardParse parse = parse_vcards(text);
  if (parse.contacts.size() != 1) return parse.problems.empty() ? "not one vCard" : parse.problems.front();
  const Contact& c = parse.contacts.front();
  RecordBuilder& r = *builder_;
  r.start("card " + c.uid);
  contact_to_record(c, r);
  bool added = r.add();
  std::string why;
  for (const std::string& line : r.lines()) {
    if (about_the_uid(line)) continue;
    if (added) changes_.push_back(line);
    if (!added) why += (why.empty() ? "" : "; ") + line;
  }
  if (!added) return why.empty() ? "not added" : why;
  KeptEntry entry;
  if (!store_->find_uid(c.uid, entry) || entry.address == 0 || !get(entry.address)) return "not found after it was added";
  card = {entry.address, entry.uid, write_vcard(whole_contact(s_, &entry), "3.0"), entry.href, entry.etag, entry.hash};
  return "";
}

void AddressBookSync::set_synced(const SyncCard& card) {
  KeptEntry e;
  if (!store_->find(card.address, e)) return;
  e.href = card.href;
  e.etag = card.etag;
  e.hash = card.hash;
  // One statement: put() replaces the entry's records, and a kill between
  // its removal and its writing would leave the address without an entry,
  // which the next run would give a new UID (the card then twice).
  store_->one_statement([&] { store_->put(e); });
}

void AddressBookSync::remove(const SyncCard& card) {
  if (get(card.address)) {
    files::DELETE(s_.engine(), s_.target().decl.file);
    if (int rc = s_.machine().error_code; rc != 0) throw EngineFailure{rc, s_.target().file->path};
  }
  store_->remove(card.address);
  store_->forget(card.uid);
}

bool AddressBookSync::stop_asked() { return s_.stop_asked(); }

void AddressBookSync::together(const std::function<void()>& steps) { store_->one_statement(steps); }

void AddressBookSync::forget(const std::string& uid) { store_->forget(uid); }

std::string AddressBookSync::new_uid() { return store_->new_uid(); }

size_t AddressBookSync::full_name_room() {
  for (const FieldLayout& f : s_.target().fields)
    if (f.name == "ADD:FULL_NAME") return f.length;
  return 30;
}

}  // namespace kestrel::tool
