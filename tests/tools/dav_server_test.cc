// The CardDAV client against a private Radicale: the card calls with right
// and stale ETags, listings with and without a sync token, multiget in
// batches, and the discovery of the address book from whatever URL is
// given.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/support/fault_proxy.h"
#include "tests/support/radicale_server.h"
#include "tools/dav/carddav_server.h"
#include "tools/dav/connect.h"

namespace kestrel::dav {
namespace {

using test::RadicaleServer;
using test::test_card;

// Connects as the test user and hands back what connect() produced. A null server is not by itself
// a failure: when several books are found the result is ok, the server is null and the choice is
// left to the list of books. Tests therefore look at r as well as at the pointer.
std::unique_ptr<CardServer> connect_to(const std::string& url, Result& r, std::vector<BookInfo>* books = nullptr) {
  ConnectOptions o;
  o.url = url;
  o.user = test::kRadicaleUser;
  std::unique_ptr<CardServer> server;
  std::vector<BookInfo> found;
  r = connect(o, server, found);
  if (books != nullptr) *books = found;
  return server;
}

// Each test gets a Radicale of its own with one empty address book and a client connected to it,
// so no card or sync token carries over from one test to another.
class DavServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use the server
    // without checking it again.
    ASSERT_TRUE(radicale.running());
    radicale.make_address_book("/alice/book/", "Family");
    Result r;
    server = connect_to(radicale.url("/alice/book/"), r);
    ASSERT_TRUE(r.ok()) << r.message;
    ASSERT_NE(server, nullptr);
  }

  // A set, because the order of a listing is not part of what is tested. Duplicates would vanish
  // here too.
  std::set<std::string> hrefs(const std::vector<CardRef>& refs) {
    std::set<std::string> s;
    for (const CardRef& c : refs) s.insert(c.href);
    return s;
  }

  // Declared before the client so that it is destroyed after it: members go in reverse order, and
  // the client never outlives the server it talks to.
  RadicaleServer radicale;
  std::unique_ptr<CardServer> server;
};

// Follows one card through create, a change by another device, update and removal. After each
// refused write the card is read back through the test server's own access, not the client, to see
// that the stored text did not change.
TEST_F(DavServer, WritesAreConditionalOnTheEtag) {
  CardRef card;
  Result r = server->create("x y@z", test_card("x y@z", "Ann Arbor"), card);
  ASSERT_TRUE(r.ok()) << r.message;
  // The location is made from the UID with reserved characters escaped: the space becomes %20 and
  // the at sign %40.
  EXPECT_EQ(card.href, "/alice/book/x%20y%40z.vcf");
  EXPECT_FALSE(card.etag.empty());
  EXPECT_NE(radicale.get(card.href).body.find("FN:Ann Arbor"), std::string::npos);

  // A second card at the same location is refused, and the location named.
  CardRef again;
  EXPECT_EQ(server->create("x y@z", test_card("x y@z", "Ann Other"), again).outcome, Outcome::PreconditionFailed);
  EXPECT_EQ(again.href, card.href);

  // Another device changes the card: the ETag held is stale.
  std::string theirs = radicale.put_card(card.href, test_card("x y@z", "Ann Changed"));
  std::string new_etag;
  r = server->update(card.href, card.etag, test_card("x y@z", "Ann Mine"), new_etag);
  EXPECT_EQ(r.outcome, Outcome::PreconditionFailed);
  EXPECT_EQ(r.status, 412);
  EXPECT_NE(r.message.find("PUT http://127.0.0.1:"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("412"), std::string::npos) << r.message;
  // Removal is held to the same condition as an update, so a card changed elsewhere is not deleted
  // on old knowledge.
  EXPECT_EQ(server->remove(card.href, card.etag).outcome, Outcome::PreconditionFailed);
  EXPECT_NE(radicale.get(card.href).body.find("FN:Ann Changed"), std::string::npos);

  // With the ETag of the other device's version the same update goes through, and the new ETag
  // comes back in the last argument.
  r = server->update(card.href, theirs, test_card("x y@z", "Ann Mine"), new_etag);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_FALSE(new_etag.empty());
  EXPECT_NE(new_etag, theirs);
  // Kept apart because new_etag is passed to the next update as well, and the removal at the end
  // needs the ETag of this version.
  std::string mine = new_etag;
  EXPECT_NE(radicale.get(card.href).body.find("FN:Ann Mine"), std::string::npos);

  // No ETag known: nothing is sent.
  EXPECT_EQ(server->update(card.href, "", test_card("x y@z", "Blind"), new_etag).outcome, Outcome::PreconditionFailed);
  EXPECT_NE(radicale.get(card.href).body.find("FN:Ann Mine"), std::string::npos);

  // The ETag that was right for the last update is itself stale now, since that update replaced
  // the version it named.
  EXPECT_EQ(server->remove(card.href, theirs).outcome, Outcome::PreconditionFailed);
  r = server->remove(card.href, mine);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(radicale.get(card.href).status, 404);
  // A card that is gone gives NotFound, not PreconditionFailed, although the ETag was the last
  // valid one.
  EXPECT_EQ(server->remove(card.href, mine).outcome, Outcome::NotFound);
}

TEST_F(DavServer, ListingWithATokenGivesOnlyTheChanges) {
  for (const char* uid : {"a", "b", "c"}) radicale.put_card(std::string("/alice/book/") + uid + ".vcf", test_card(uid, uid));
  Listing all;
  // An empty token asks for everything, and complete says so: a card missing from such a listing
  // does not exist.
  Result r = server->list("", all);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_TRUE(all.complete);
  EXPECT_FALSE(all.token.empty());
  EXPECT_EQ(hrefs(all.changed), (std::set<std::string>{"/alice/book/a.vcf", "/alice/book/b.vcf", "/alice/book/c.vcf"}));
  for (const CardRef& c : all.changed) EXPECT_FALSE(c.etag.empty()) << c.href;
  EXPECT_TRUE(all.gone.empty());

  Listing none;
  // Nothing has changed since the token was given, so the listing is empty. With complete false,
  // that must not be taken for an empty book.
  ASSERT_TRUE(server->list(all.token, none).ok());
  EXPECT_FALSE(none.complete);
  EXPECT_TRUE(none.changed.empty());
  EXPECT_TRUE(none.gone.empty());

  // Another device changes one card, deletes one and adds one.
  std::string b_etag = radicale.put_card("/alice/book/b.vcf", test_card("b", "b changed"));
  radicale.delete_card("/alice/book/c.vcf");
  radicale.put_card("/alice/book/d.vcf", test_card("d", "d"));
  Listing changes;
  r = server->list(all.token, changes);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_FALSE(changes.complete);
  EXPECT_NE(changes.token, all.token);
  // A changed card and a new one arrive in the same list; nothing marks which is which. The
  // untouched a.vcf is left out.
  EXPECT_EQ(hrefs(changes.changed), (std::set<std::string>{"/alice/book/b.vcf", "/alice/book/d.vcf"}));
  for (const CardRef& c : changes.changed) {
    // Only the ETag of b.vcf was kept from the direct write, so it is the one that can be
    // compared.
    if (c.href == "/alice/book/b.vcf") {
      EXPECT_EQ(c.etag, b_etag);
    }
  }
  EXPECT_EQ(changes.gone, std::vector<std::string>{"/alice/book/c.vcf"});
}

// A token the server never gave out has an outcome of its own, so it can be told from a network
// failure. A new listing with an empty token is the way on.
TEST_F(DavServer, AMadeUpTokenIsInvalid) {
  Listing out;
  Result r = server->list("http://radicale.org/ns/sync/0000000000000000000000000000000000000000", out);
  EXPECT_EQ(r.outcome, Outcome::TokenInvalid) << r.message;
}

TEST_F(DavServer, WithoutSyncCollectionEveryMemberIsListed) {
  for (const char* uid : {"a", "b"}) radicale.put_card(std::string("/alice/book/") + uid + ".vcf", test_card(uid, uid));
  // Built directly instead of through connect(), because the last argument is what turns
  // sync-collection off here; Radicale itself offers it.
  CarddavServer plain(std::make_unique<HttpClient>(), radicale.url("/alice/book/"), false);
  Listing out;
  // The token is of no use without sync-collection: the listing is complete all the same, and it
  // gives no token for a next time. The href of the collection itself is not among the members.
  Result r = plain.list("some token", out);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_TRUE(out.complete);
  EXPECT_TRUE(out.token.empty());
  EXPECT_EQ(hrefs(out.changed), (std::set<std::string>{"/alice/book/a.vcf", "/alice/book/b.vcf"}));
}

TEST_F(DavServer, FetchesManyCardsInBatches) {
  std::vector<std::string> wanted;
  for (int i = 0; i < 250; ++i) {
    std::string uid = "card-" + std::to_string(i);
    CardRef ref;
    ASSERT_TRUE(server->create(uid, test_card(uid, "Person " + std::to_string(i)), ref).ok());
    wanted.push_back(ref.href);
  }
  // One href without a card. The fetch as a whole still succeeds and the missing card is just left
  // out, so 251 hrefs give 250 cards.
  wanted.push_back("/alice/book/not-there.vcf");
  std::vector<Card> cards;
  Result r = server->fetch(wanted, cards);
  ASSERT_TRUE(r.ok()) << r.message;
  ASSERT_EQ(cards.size(), 250u);
  std::set<std::string> seen;
  for (const Card& c : cards) {
    EXPECT_FALSE(c.etag.empty());
    size_t at = c.text.find("UID:");
    ASSERT_NE(at, std::string::npos);
    // The value runs from behind the four characters of "UID:" to the line end. With the property
    // at 30 and the CR at 40 the length is 40 - 30 - 4 = 6, as for "card-7".
    std::string uid = c.text.substr(at + 4, c.text.find_first_of("\r\n", at) - at - 4);
    EXPECT_EQ(c.href, "/alice/book/" + uid + ".vcf");
    // The card as it was sent, CR LF line ends and all.
    EXPECT_EQ(c.text, test_card(uid, "Person " + uid.substr(5)));
    seen.insert(uid);
  }
  // Together with the size check above this shows that no card came twice where batches are
  // joined.
  EXPECT_EQ(seen.size(), 250u);
}

TEST(DavDiscovery, FindsTheBookFromTheRootAndThePrincipal) {
  RadicaleServer radicale;
  ASSERT_TRUE(radicale.running());
  radicale.make_address_book("/alice/book/", "Family");
  // The two paths without a final slash must lead to the same book, whose URL is reported with the
  // slash.
  for (const std::string path : {"/", "/alice/", "/alice", "/alice/book/", "/alice/book"}) {
    Result r;
    std::unique_ptr<CardServer> server = connect_to(radicale.url(path), r);
    ASSERT_TRUE(r.ok()) << path << ": " << r.message;
    ASSERT_NE(server, nullptr) << path;
    EXPECT_EQ(server->url(), radicale.url("/alice/book/")) << path;
    // offers_sync() is asked of the concrete class, so the cast is needed to see that discovery
    // noticed the report.
    auto* dav = dynamic_cast<CarddavServer*>(server.get());
    ASSERT_NE(dav, nullptr);
    EXPECT_TRUE(dav->offers_sync()) << path;
  }
}

TEST(DavDiscovery, TheWellKnownLocationLeadsOnFromARootThatSaysNothing) {
  RadicaleServer radicale;
  ASSERT_TRUE(radicale.running());
  radicale.make_address_book("/alice/book/", "Family");
  test::FaultProxy proxy(radicale.port());
  // Only the first PROPFIND on the root is answered with 404; later ones reach Radicale. This
  // forces the detour through the well-known location.
  proxy.answer("PROPFIND /", 1, 404);
  Result r;
  std::unique_ptr<CardServer> server = connect_to(proxy.url("/"), r);
  ASSERT_TRUE(r.ok()) << r.message;
  ASSERT_NE(server, nullptr);
  // The book's URL keeps the proxy's port: it is formed from the address the client used.
  EXPECT_EQ(server->url(), proxy.url("/alice/book/"));
  // Radicale sends /.well-known/carddav on to "/", which now answers.
  EXPECT_EQ(proxy.count("PROPFIND /.well-known/carddav"), 1);
  // One is the refused first try, the other the request after the redirect. The well-known request
  // is not counted in.
  EXPECT_EQ(proxy.count("PROPFIND /"), 2);
}

TEST(DavDiscovery, ListsSeveralBooksAndRefusesWhatIsNoBook) {
  RadicaleServer radicale;
  ASSERT_TRUE(radicale.running());
  radicale.make_calendar("/alice/plain/");
  Result r;
  // The user's home holds only a calendar at this point, and a calendar collection does not count
  // as a book.
  EXPECT_EQ(connect_to(radicale.url("/alice/"), r), nullptr);
  EXPECT_EQ(r.outcome, Outcome::NotAddressBook);

  radicale.make_address_book("/alice/home/", "Family");
  radicale.make_address_book("/alice/work/", "Office");
  // A URL that names a calendar is refused even though the same user now has two address books:
  // discovery does not put another collection in its place.
  EXPECT_EQ(connect_to(radicale.url("/alice/plain/"), r), nullptr);
  EXPECT_EQ(r.outcome, Outcome::NotAddressBook);
  EXPECT_EQ(r.message, radicale.url("/alice/plain/") + ": no address book collection there");
  EXPECT_EQ(connect_to(radicale.url("/alice/nothing/"), r), nullptr);
  EXPECT_EQ(r.outcome, Outcome::NotAddressBook);

  std::vector<BookInfo> books;
  // Two books leave no single answer, so no server is returned, yet the result is ok and both are
  // listed. The calendar is not among them.
  EXPECT_EQ(connect_to(radicale.url("/"), r, &books), nullptr);
  ASSERT_TRUE(r.ok()) << r.message;
  // Sorted by URL so that the checks by index do not rest on the order the server lists them in.
  std::sort(books.begin(), books.end(), [](const BookInfo& a, const BookInfo& b) { return a.url < b.url; });
  ASSERT_EQ(books.size(), 2u);
  EXPECT_EQ(books[0].url, radicale.url("/alice/home/"));
  EXPECT_EQ(books[0].name, "Family");
  EXPECT_EQ(books[1].url, radicale.url("/alice/work/"));
  EXPECT_EQ(books[1].name, "Office");
}

TEST(DavDiscovery, AStoppedServerIsANetworkError) {
  RadicaleServer radicale;
  ASSERT_TRUE(radicale.running());
  radicale.make_address_book("/alice/book/");
  Result r;
  std::unique_ptr<CardServer> server = connect_to(radicale.url("/alice/book/"), r);
  ASSERT_NE(server, nullptr) << r.message;
  radicale.stop();
  Listing out;
  r = server->list("", out);
  EXPECT_EQ(r.outcome, Outcome::NetworkError);
  // The message names the request that failed. A full listing also goes out as a REPORT when the
  // server offers sync-collection.
  EXPECT_NE(r.message.find("REPORT " + radicale.url("/alice/book/")), std::string::npos) << r.message;
  CardRef ref;
  EXPECT_EQ(server->create("u", test_card("u", "U"), ref).outcome, Outcome::NetworkError);
  // An unreachable server must not be reported as a place without an address book.
  EXPECT_EQ(connect_to(radicale.url("/alice/book/"), r), nullptr);
  EXPECT_EQ(r.outcome, Outcome::NetworkError);

  // Started again on its port and storage, the same client goes on.
  radicale.start();
  ASSERT_TRUE(radicale.running());
  r = server->create("u", test_card("u", "U"), ref);
  EXPECT_TRUE(r.ok()) << r.message;
  // Exactly one card: the create that failed while the server was down left nothing behind.
  EXPECT_EQ(radicale.list("/alice/book/"), std::vector<std::string>{"/alice/book/u.vcf"});
}

}  // namespace
}  // namespace kestrel::dav
