// Two-way sync of address books in their files with a collection in memory
// (memory_card_server.h): the first sync both ways, pairing by UID, changes
// and deletes reaching the other side, conflicts kept, 412, and runs
// stopped or killed at every few requests then run again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "tests/tools/address_fixture.h"
#include "tests/tools/memory_card_server.h"
#include "tests/tools/tool_rig.h"
#include "runtime/files/file_statements.h"
#include "tools/kestrel_kept_store.h"
#include "tools/kestrel_records.h"
#include "tools/kestrel_sync.h"
#include "tools/kestrel_sync_book.h"
#include "tools/kestrel_sync_cards.h"
#include "tools/kestrel_vcard.h"

namespace kestrel::test {
namespace {

using tool::SyncResult;

std::string card(const std::string& uid, const std::string& full, const std::string& note = "",
                 const std::string& extra = "") {
  std::string last = full.substr(full.rfind(' ') + 1);
  std::string c = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + full + "\r\nN:" + last + ";" +
                  full.substr(0, full.rfind(' ')) + ";;;\r\n";
  if (!note.empty()) c += "NOTE:" + tool::vcard_escape(note) + "\r\n";
  return c + extra + "END:VCARD\r\n";
}

// A book in the folder `name` of the test's folder, with these cards.
void make_book(const ToolFolder& folder, const std::string& name, const std::string& cards) {
  std::filesystem::create_directories(folder.dir() / name);
  ASSERT_EQ(folder.run({"create", "ADDRESS", "--dir", name}).code, 0);
  if (cards.empty()) return;
  folder.write(name + ".vcf", cards);
  ToolRun r = folder.run({"import", name + "/ADDRESS.DAT", "--format", "vcard", name + ".vcf"});
  ASSERT_LE(r.code, 1) << r.err;
}

// Changes addresses as the user would, by a card of the same UID.
void change_book(const ToolFolder& folder, const std::string& name, const std::string& cards) {
  folder.write(name + ".vcf", cards);
  ToolRun r = folder.run({"import", name + "/ADDRESS.DAT", "--format", "vcard", name + ".vcf"});
  ASSERT_LE(r.code, 1) << r.err;
}

SyncResult sync(const ToolFolder& folder, const std::string& name, dav::CardServer& server,
                tool::SyncOptions options = {}) {
  options.today = "2026-12-22";
  tool::AddressBookSync book(folder.path(name));
  std::string why = book.open();
  EXPECT_EQ(why, "");
  if (!why.empty()) return {};
  SyncResult r = tool::sync_book(book, server, options);
  book.close();
  return r;
}

// The cards of a book as its export writes them, by UID; a UID held twice
// fails the test.
std::map<std::string, tool::Contact> book_cards(const ToolFolder& folder, const std::string& name) {
  ToolRun r = folder.run({"export", name + "/ADDRESS.DAT", "--format", "vcard"});
  EXPECT_EQ(r.code, 0) << r.err;
  std::map<std::string, tool::Contact> out;
  for (tool::Contact& c : tool::parse_vcards(r.out).contacts) {
    std::string uid = c.uid;
    EXPECT_TRUE(out.emplace(uid, std::move(c)).second) << "UID twice in " << name << ": " << uid;
  }
  return out;
}

std::map<std::string, tool::Contact> server_cards(const MemoryCardServer& server) {
  std::map<std::string, tool::Contact> out;
  for (const auto& [href, c] : server.cards) {
    tool::VcardParse p = tool::parse_vcards(c.text);
    EXPECT_EQ(p.contacts.size(), 1u) << c.text;
    if (p.contacts.empty()) continue;
    std::string uid = p.contacts[0].uid;
    EXPECT_TRUE(out.emplace(uid, p.contacts[0]).second) << "UID twice on the server: " << uid;
  }
  return out;
}

std::set<std::string> uids(const std::map<std::string, tool::Contact>& cards) {
  std::set<std::string> out;
  for (const auto& [uid, c] : cards) out.insert(uid);
  return out;
}

void expect_counts(const SyncResult& r, int sent, int received, int deleted_here, int deleted_there, int conflicts) {
  EXPECT_EQ(r.stop, tool::SyncStop::None) << r.message;
  EXPECT_EQ(r.sent, sent);
  EXPECT_EQ(r.received, received);
  EXPECT_EQ(r.deleted_here, deleted_here);
  EXPECT_EQ(r.deleted_there, deleted_there);
  EXPECT_EQ(r.conflicts, conflicts);
  EXPECT_EQ(r.problems, 0);
  for (const std::string& line : r.reports) EXPECT_TRUE(contains(line, "conflict")) << line;
}

// Deletes the address of `uid` from the book's file, as the form does.
void delete_uid(const ToolFolder& folder, const std::string& name, const std::string& uid) {
  uint32_t address = 0;
  {
    tool::KeptStore store(folder.path(name), true);
    ASSERT_EQ(store.open(), "");
    tool::KeptEntry e;
    ASSERT_TRUE(store.find_uid(uid, e, true)) << uid;
    address = e.address;
  }
  delete_records(folder, name + "/ADDRESS.DAT", {address});
}

// Both names of the address of `uid` changed in its record, as the form
// changes them (the entry keeps the names it was stored with).
void rename_in_file(const ToolFolder& folder, const std::string& name, const std::string& uid, const std::string& full,
                    const std::string& last) {
  uint32_t address = 0;
  {
    tool::KeptStore store(folder.path(name), true);
    ASSERT_EQ(store.open(), "");
    tool::KeptEntry e;
    ASSERT_TRUE(store.find_uid(uid, e, true)) << uid;
    address = e.address;
  }
  tool::Session s(folder.path(name));
  int code = 0;
  ASSERT_EQ(s.declare_existing("ADDRESS.DAT", code), "");
  ASSERT_EQ(tool::open_target(s, tool::Access::Write), "");
  s.machine().int32_stack.push(static_cast<int32_t>(address));
  files::GET(s.engine(), s.target().decl.file, values::kInt32Top);
  ASSERT_EQ(s.machine().error_code, 0);
  for (const tool::FieldLayout& f : s.target().fields) {
    const std::string* value = f.name == "ADD:FULL_NAME" ? &full : f.name == "ADD:LAST_NAME" ? &last : nullptr;
    if (value == nullptr) continue;
    std::string padded = *value;
    padded.resize(f.length, ' ');
    std::memcpy(s.target().file->record + f.offset, padded.data(), f.length);
  }
  files::PUT(s.engine(), s.target().decl.file);
  ASSERT_EQ(s.machine().error_code, 0);
  files::CLOSE(s.engine(), s.target().decl.file);
}

class Sync : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("KESTREL_CLOCK", "2026-12-22 14:30:00", 1); }
};

TEST_F(Sync, FirstSyncBothWaysPairsByUidThenNothingToDo) {
  ToolFolder folder;
  make_book(folder, "a",
            card("u-ada", "Ada Lee", "", "ORG:Analytical\r\nEMAIL:ada@example.org\r\n") + card("u-bo", "Bo Chan") +
                card("u-cy", "Cy Dunn", "likes tea"));
  MemoryCardServer server;
  // The server has Cy already (the card an export of the book writes), and
  // a card of its own with properties the record has no field for.
  {
    ToolRun r = folder.run({"export", "a/ADDRESS.DAT", "--format", "vcard"});
    for (const tool::Contact& c : tool::parse_vcards(r.out).contacts)
      if (c.uid == "u-cy") server.put("u-cy", tool::write_vcard(c));
  }
  server.put("u-dee", card("u-dee", "Dee Fox", "from the phone", "TEL;TYPE=CELL:+44 20 7946 0000\r\n"));
  // Bo is there with other content: both kept.
  server.put("u-bo", card("u-bo", "Bo Chan", "the phone's Bo"));
  SyncResult first = sync(folder, "a", server);
  expect_counts(first, 2, 2, 0, 0, 1);
  std::map<std::string, tool::Contact> here = book_cards(folder, "a"), there = server_cards(server);
  EXPECT_EQ(here.at("u-bo").note, "the phone's Bo");
  std::string copy;
  for (const auto& [uid, c] : here)
    if (c.full_name == "Bo Chan (conflict)") copy = uid;
  ASSERT_NE(copy, "");
  EXPECT_EQ(uids(here), (std::set<std::string>{"u-ada", "u-bo", "u-cy", "u-dee", copy}));
  EXPECT_EQ(uids(there), uids(here));
  // What each side has is what the other sent, property for property.
  for (const auto& [uid, c] : here)
    EXPECT_TRUE(tool::same_card(tool::write_vcard(c), tool::write_vcard(there.at(uid)))) << uid;
  EXPECT_EQ(here.at("u-dee").note, "from the phone");
  EXPECT_TRUE(contains(server.cards.at("/user/book/u-ada.vcf").text, "EMAIL:ada@example.org"));
  // Nothing to do: one listing, no card fetched or written.
  server.requests = server.fetched = 0;
  std::map<std::string, MemoryCardServer::Stored> before = server.cards;
  SyncResult again = sync(folder, "a", server);
  expect_counts(again, 0, 0, 0, 0, 0);
  EXPECT_EQ(server.requests, 1);
  EXPECT_EQ(server.fetched, 0);
  EXPECT_EQ(server.cards.size(), before.size());
  for (const auto& [href, c] : before) EXPECT_EQ(server.cards.at(href).etag, c.etag) << href;
  // The same with a token the server no longer knows: the whole listing,
  // compared by ETag, fetches nothing either.
  server.forget_tokens();
  server.requests = server.fetched = 0;
  expect_counts(sync(folder, "a", server), 0, 0, 0, 0, 0);
  EXPECT_EQ(server.requests, 2);
  EXPECT_EQ(server.fetched, 0);
}

TEST_F(Sync, ASyncedAddressRenamedWhollyStaysItsCard) {
  ToolFolder folder;
  make_book(folder, "a", card("u-r", "Rae Smith", "", "EMAIL:rae@example.org\r\nPHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\n"));
  MemoryCardServer server;
  sync(folder, "a", server);
  rename_in_file(folder, "a", "u-r", "Rae Jones-Smythe", "Jones-Smythe");
  expect_counts(sync(folder, "a", server), 1, 0, 0, 0, 0);
  std::map<std::string, tool::Contact> there = server_cards(server);
  ASSERT_EQ(there.size(), 1u);
  EXPECT_EQ(there.at("u-r").full_name, "Rae Jones-Smythe");
  EXPECT_TRUE(contains(server.cards.at("/user/book/u-r.vcf").text, "PHOTO;ENCODING=b;TYPE=JPEG:AAAA"));
}

TEST_F(Sync, AServerThatGivesNoEtagForAWriteIsAskedForIt) {
  ToolFolder folder;
  make_book(folder, "a", card("u-m", "Mo Nye") + card("u-n", "Nan Oak"));
  MemoryCardServer server;
  server.etags_on_write = false;
  expect_counts(sync(folder, "a", server), 2, 0, 0, 0, 0);
  server.fetched = 0;
  expect_counts(sync(folder, "a", server), 0, 0, 0, 0, 0);
  EXPECT_EQ(server.fetched, 0);
  // A change here is an update with the card's ETag, no conflict.
  change_book(folder, "a", card("u-m", "Mo Nye", "new note"));
  expect_counts(sync(folder, "a", server), 1, 0, 0, 0, 0);
  EXPECT_EQ(server_cards(server).at("u-m").note, "new note");
  EXPECT_EQ(book_cards(folder, "a").size(), 2u);
}

TEST_F(Sync, TwoBooksThroughOneCollectionShareChangesAndDeletes) {
  ToolFolder folder;
  make_book(folder, "a", card("u-1", "Ann One") + card("u-2", "Ben Two") + card("u-3", "Cat Three"));
  make_book(folder, "b", card("u-4", "Dan Four") + card("u-5", "Eve Five"));
  MemoryCardServer server;
  expect_counts(sync(folder, "a", server), 3, 0, 0, 0, 0);
  expect_counts(sync(folder, "b", server), 2, 3, 0, 0, 0);
  expect_counts(sync(folder, "a", server), 0, 2, 0, 0, 0);
  EXPECT_EQ(uids(book_cards(folder, "a")), uids(book_cards(folder, "b")));
  EXPECT_EQ(uids(book_cards(folder, "a")).size(), 5u);

  // A change in a: its card, then b.
  change_book(folder, "a", card("u-2", "Ben Two", "moved to Leeds"));
  expect_counts(sync(folder, "a", server), 1, 0, 0, 0, 0);
  expect_counts(sync(folder, "b", server), 0, 1, 0, 0, 0);
  EXPECT_EQ(book_cards(folder, "b").at("u-2").note, "moved to Leeds");

  // Another device changes, adds and deletes on the server.
  std::string eve = server.cards.at("/user/book/u-5.vcf").text;
  server.put("u-5", card("u-5", "Eve Fivefold"));
  server.put("u-6", card("u-6", "Fay Six"));
  server.erase("/user/book/u-1.vcf");
  for (const char* name : {"a", "b"}) {
    expect_counts(sync(folder, name, server), 0, 2, 1, 0, 0);
    std::map<std::string, tool::Contact> cards = book_cards(folder, name);
    EXPECT_EQ(uids(cards), (std::set<std::string>{"u-2", "u-3", "u-4", "u-5", "u-6"})) << name;
    EXPECT_EQ(cards.at("u-5").full_name, "Eve Fivefold") << name;
  }

  // A delete in b reaches the server, then a.
  delete_uid(folder, "b", "u-3");
  expect_counts(sync(folder, "b", server), 0, 0, 0, 1, 0);
  EXPECT_EQ(server.cards.count("/user/book/u-3.vcf"), 0u);
  expect_counts(sync(folder, "a", server), 0, 0, 1, 0, 0);
  EXPECT_EQ(uids(book_cards(folder, "a")), uids(book_cards(folder, "b")));
}

TEST_F(Sync, BothChangedKeepsBothWithTheCopyNamedAndNoted) {
  struct Case {
    std::string name, copy_name;
  } cases[] = {
      {"Gus Hale", "Gus Hale (conflict)"},
      // 30 characters: cut so that the mark fits the field.
      {"Maximiliana Wolkenstein-Rodeo", "Maximiliana Wolkens (conflict)"},
  };
  for (const Case& c : cases) {
    ToolFolder folder;
    make_book(folder, "a", card("u-g", c.name, "first note"));
    make_book(folder, "b", "");
    MemoryCardServer server;
    sync(folder, "a", server);
    sync(folder, "b", server);
    change_book(folder, "a", card("u-g", c.name, "note from a"));
    change_book(folder, "b", card("u-g", c.name, "note from b"));
    expect_counts(sync(folder, "a", server), 1, 0, 0, 0, 0);
    SyncResult r = sync(folder, "b", server);
    expect_counts(r, 1, 1, 0, 0, 1);
    ASSERT_EQ(r.reports.size(), 1u);
    EXPECT_TRUE(contains(r.reports[0], "conflict")) << r.reports[0];
    std::map<std::string, tool::Contact> b = book_cards(folder, "b");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b.at("u-g").note, "note from a");
    b.erase("u-g");
    const tool::Contact& copy = b.begin()->second;
    EXPECT_EQ(copy.full_name, c.copy_name);
    EXPECT_EQ(copy.note, "conflict copy, 2026-12-22\nnote from b");
    // The copy went to the server as a card of its own, and reaches a.
    expect_counts(sync(folder, "a", server), 0, 1, 0, 0, 0);
    EXPECT_EQ(uids(book_cards(folder, "a")), uids(book_cards(folder, "b")));
    EXPECT_EQ(server.cards.size(), 2u);
  }
}

TEST_F(Sync, AChangeWinsOverADeleteOnEitherSide) {
  ToolFolder folder;
  make_book(folder, "a", card("u-h", "Hal Ives") + card("u-i", "Ida Jones"));
  MemoryCardServer server;
  sync(folder, "a", server);
  // Deleted here, changed there: it comes back.
  delete_uid(folder, "a", "u-h");
  server.put("u-h", card("u-h", "Hal Ives", "changed on the phone"));
  // Changed here, deleted there: it is created there again.
  change_book(folder, "a", card("u-i", "Ida Jones", "changed here"));
  server.erase("/user/book/u-i.vcf");
  expect_counts(sync(folder, "a", server), 1, 1, 0, 0, 0);
  std::map<std::string, tool::Contact> here = book_cards(folder, "a"), there = server_cards(server);
  EXPECT_EQ(uids(here), (std::set<std::string>{"u-h", "u-i"}));
  EXPECT_EQ(uids(there), uids(here));
  EXPECT_EQ(here.at("u-h").note, "changed on the phone");
  EXPECT_EQ(there.at("u-i").note, "changed here");
  // Deleted on both sides: nothing left to do.
  delete_uid(folder, "a", "u-h");
  server.erase("/user/book/u-h.vcf");
  expect_counts(sync(folder, "a", server), 0, 0, 0, 0, 0);
  expect_counts(sync(folder, "a", server), 0, 0, 0, 0, 0);
  EXPECT_EQ(server.cards.size(), 1u);
}

TEST_F(Sync, PreconditionFailedFetchesAgainAndDecidesAgain) {
  ToolFolder folder;
  make_book(folder, "a", card("u-j", "Jo King") + card("u-k", "Kim Law"));
  MemoryCardServer server;
  // u-k reaches the server after this sync's listing (an add of a run
  // killed before it kept the card's location): create() gets 412 and the
  // card found there is paired.
  std::string k;
  {
    ToolRun r = folder.run({"export", "a/ADDRESS.DAT", "--format", "vcard"});
    for (const tool::Contact& c : tool::parse_vcards(r.out).contacts)
      if (c.uid == "u-k") k = tool::write_vcard(c);
  }
  server.before = [&](int, const std::string& method) {
    if (method == "create" && server.cards.empty()) server.put("u-k", k);
  };
  expect_counts(sync(folder, "a", server), 1, 0, 0, 0, 0);
  EXPECT_EQ(server.cards.size(), 2u);
  EXPECT_EQ(book_cards(folder, "a").size(), 2u);
  // Another device changes u-j between this sync's listing and its update.
  change_book(folder, "a", card("u-j", "Jo King", "mine"));
  server.before = [&](int, const std::string& method) {
    if (method == "update") server.put("u-j", card("u-j", "Jo King", "theirs"));
  };
  SyncResult r = sync(folder, "a", server);
  server.before = nullptr;
  expect_counts(r, 1, 1, 0, 0, 1);
  std::map<std::string, tool::Contact> here = book_cards(folder, "a");
  EXPECT_EQ(here.size(), 3u);
  EXPECT_EQ(here.at("u-j").note, "theirs");
  EXPECT_EQ(uids(server_cards(server)), uids(here));
  // A 412 when nothing changed there (a proxy's, say): the card fetched
  // again is the one last in sync, and the change here is sent again.
  change_book(folder, "a", card("u-k", "Kim Law", "changed here"));
  server.requests = 0;
  server.fail_at = 2;  // the update after the listing
  server.fail_with = dav::Outcome::PreconditionFailed;
  expect_counts(sync(folder, "a", server), 1, 0, 0, 0, 0);
  EXPECT_EQ(server_cards(server).at("u-k").note, "changed here");
  EXPECT_EQ(book_cards(folder, "a").size(), 3u);
}

TEST_F(Sync, AnotherCollectionIsRefusedUnlessAsked) {
  ToolFolder folder;
  make_book(folder, "a", card("u-l", "Lee Moe"));
  MemoryCardServer first, second("http://127.0.0.1:5232/user/other/");
  sync(folder, "a", first);
  SyncResult r = sync(folder, "a", second);
  EXPECT_EQ(r.stop, tool::SyncStop::OtherCollection);
  EXPECT_TRUE(contains(r.message, "http://127.0.0.1:5232/user/book/")) << r.message;
  EXPECT_EQ(second.requests, 0);
  tool::SyncOptions o;
  o.new_collection = true;
  expect_counts(sync(folder, "a", second, o), 1, 0, 0, 0, 0);
  EXPECT_EQ(second.cards.count("/user/other/u-l.vcf"), 1u);
}

TEST_F(Sync, ALongRunSaysHowFarItIs) {
  ToolFolder folder;
  std::string cards;
  for (int i = 0; i < 250; ++i) cards += card("h-" + std::to_string(i), "Pat Here" + std::to_string(i));
  make_book(folder, "a", cards);
  MemoryCardServer server;
  for (int i = 0; i < 150; ++i) server.put("t-" + std::to_string(i), card("t-" + std::to_string(i), "Sam There" + std::to_string(i)));
  std::vector<std::string> said;
  tool::SyncOptions o;
  o.progress = [&](const std::string& line) { said.push_back(line); };
  expect_counts(sync(folder, "a", server, o), 250, 150, 0, 0, 0);
  EXPECT_EQ(said, (std::vector<std::string>{"received 100 of 150", "received 150 of 150", "sent 100 of 250",
                                            "sent 200 of 250"}));
}

// A first sync of 1,500 cards (750 on each side) stopped at every k-th
// request, by a failure or a kill, and run again until it ends: every card
// on both sides once.
TEST_F(Sync, StoppedEveryFewRequestsEndsWithEveryCardOnce) {
  constexpr int kEach = 750;
  struct Case {
    int every;
    const char* how;
  } cases[] = {{7, "kill"}, {97, "kill"}, {41, "network"}, {173, "server"}};
  std::string cards;
  for (int i = 0; i < kEach; ++i) cards += card("here-" + std::to_string(i), "Pat Here" + std::to_string(i));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ToolFolder folder;
    make_book(folder, "a", cards);
    MemoryCardServer server;
    for (int i = 0; i < kEach; ++i)
      server.put("there-" + std::to_string(i), card("there-" + std::to_string(i), "Sam There" + std::to_string(i)));
    int runs = 0;
    for (bool finished = false; !finished && runs < 400; ++runs) {
      server.requests = 0;
      if (std::string(c.how) == "kill") {
        server.kill_after = c.every;
      } else {
        server.fail_at = c.every;
        server.fail_with = std::string(c.how) == "network" ? dav::Outcome::NetworkError : dav::Outcome::ServerError;
      }
      try {
        SyncResult r = sync(folder, "a", server);
        finished = r.stop == tool::SyncStop::None;
        if (!finished) {
          EXPECT_EQ(r.stop, tool::SyncStop::Server);
          EXPECT_EQ(r.failure.outcome, server.fail_with);
        }
      } catch (const MemoryCardServer::Killed&) {
      }
    }
    EXPECT_GT(runs, 3);
    std::map<std::string, tool::Contact> here = book_cards(folder, "a"), there = server_cards(server);
    EXPECT_EQ(here.size(), 2u * kEach);
    EXPECT_EQ(uids(here), uids(there));
    server.kill_after = server.fail_at = 0;
    expect_counts(sync(folder, "a", server), 0, 0, 0, 0, 0);
  }
}

}  // namespace
}  // namespace kestrel::test
