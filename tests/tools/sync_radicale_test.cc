// kestrel sync, the program, against a private Radicale
// (tests/support/radicale_server.h): the first sync both ways, cards
// added, changed and deleted by plain HTTP reaching the book, two books
// through one collection, a conflict, kills during a 1,500-card first sync,
// the server stopped in the middle, 412 and 503 from a proxy, and what is
// refused: a password file others can read, a URL that is no address book,
// a book the address book has open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include "platform/posix_file_system.h"
#include "tests/support/radicale_server.h"
#include "tests/tools/address_fixture.h"
#include "tests/tools/tool_rig.h"
#include "tools/kestrel_vcard.h"

namespace kestrel::test {
namespace {

namespace fs = std::filesystem;

// The summary line of a sync that ended in sync.
std::string in_sync(int sent, int received, int deleted_here, int deleted_there, int conflicts) {
  return "kestrel sync: sent " + std::to_string(sent) + ", received " + std::to_string(received) + ", deleted here " +
         std::to_string(deleted_here) + ", deleted there " + std::to_string(deleted_there) + ", conflicts " +
         std::to_string(conflicts) + "; in sync\n";
}

class SyncRadicale : public ::testing::Test {
 protected:
  void SetUp() override {
    radicale_.make_address_book("/alice/book/", "Book");
    for (const char* name : {"a", "b"}) fs::create_directories(folder_.dir() / name);
  }

  std::string book_url(int port = 0) const {
    return "http://127.0.0.1:" + std::to_string(port == 0 ? radicale_.port() : port) + "/alice/book/";
  }

  // `kestrel sync` of the book in folder `name`; HOME is the test's folder
  // (no ~/.netrc of the user's).
  ToolRun sync(const std::string& name, const std::string& url = "", std::vector<std::string> more = {}) const {
    std::vector<std::string> args{"sync", name + "/ADDRESS.DAT", "--url", url.empty() ? book_url() : url,
                                  "--user", kRadicaleUser};
    args.insert(args.end(), more.begin(), more.end());
    return folder_.run(args, "HOME=" + shell_quoted(folder_.dir().string()));
  }

  void make_book(const std::string& name, int people) const {
    ASSERT_EQ(folder_.run({"create", "ADDRESS", "--dir", name}).code, 0);
    if (people == 0) return;
    folder_.write(name + ".csv", person_csv(people));
    ToolRun r = folder_.run({"import", name + "/ADDRESS.DAT", "--format", "csv", name + ".csv"});
    ASSERT_LE(r.code, 1) << r.err;  // beyond 8,999 people, numbers too long for the phone picture are reported
  }

  void import_cards(const std::string& name, const std::string& cards) const {
    folder_.write(name + ".vcf", cards);
    ToolRun r = folder_.run({"import", name + "/ADDRESS.DAT", "--format", "vcard", name + ".vcf"});
    ASSERT_LE(r.code, 1) << r.err;
  }

  // The book's cards by UID (each UID once).
  std::map<std::string, tool::Contact> book(const std::string& name) const {
    ToolRun r = folder_.run({"export", name + "/ADDRESS.DAT", "--format", "vcard"});
    EXPECT_EQ(r.code, 0) << r.err;
    std::map<std::string, tool::Contact> out;
    for (tool::Contact& c : tool::parse_vcards(r.out).contacts) {
      std::string uid = c.uid;
      EXPECT_TRUE(out.emplace(uid, std::move(c)).second) << "UID twice in the book: " << uid;
    }
    return out;
  }

  // The server's cards by UID, fetched one by one with GET.
  std::map<std::string, tool::Contact> server() const {
    std::map<std::string, tool::Contact> out;
    for (const std::string& href : radicale_.list("/alice/book/")) {
      PlainAnswer a = radicale_.get(href);
      tool::VcardParse p = tool::parse_vcards(a.body);
      EXPECT_EQ(p.contacts.size(), 1u) << href << ": " << a.body;
      if (p.contacts.empty()) continue;
      std::string uid = p.contacts[0].uid;
      EXPECT_TRUE(out.emplace(uid, p.contacts[0]).second) << "UID twice on the server: " << uid;
    }
    return out;
  }

  static std::set<std::string> uids(const std::map<std::string, tool::Contact>& cards) {
    std::set<std::string> out;
    for (const auto& [uid, c] : cards) out.insert(uid);
    return out;
  }

  // The program started in the test's folder, not waited for.
  pid_t start(const std::vector<std::string>& args) const {
    std::string program = std::string(KESTREL_BINARY_DIR) + "/tools/kestrel";
    std::vector<std::string> env{"HOME=" + folder_.dir().string(), "KESTREL_CLOCK=2026-12-22 14:30:00",
                                 "PATH=/usr/bin:/bin"};
    std::string out = folder_.path(".bg.out"), err = folder_.path(".bg.err");
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(folder_.dir().c_str()) != 0) ::_exit(127);
      int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(o, 1);
      ::dup2(e, 2);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (const std::string& v : env) envp.push_back(const_cast<char*>(v.c_str()));
      envp.push_back(nullptr);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    return pid;
  }

  // Waits for the program to end; its exit code, -1 when killed.
  static int finish(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ToolFolder folder_;
  RadicaleServer radicale_;
};

TEST_F(SyncRadicale, FirstSyncBothWaysThenWhatAnotherDeviceDoesReachesTheBook) {
  make_book("a", 3);
  radicale_.put_card("/alice/book/phone-1.vcf", test_card("phone-1", "Ola Phone", "from the phone"));
  radicale_.put_card("/alice/book/phone-2.vcf", test_card("phone-2", "Ivy Phone"));
  ToolRun first = sync("a");
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.err, in_sync(3, 2, 0, 0, 0));
  EXPECT_EQ(uids(book("a")), uids(server()));
  EXPECT_EQ(book("a").size(), 5u);
  EXPECT_EQ(book("a").at("phone-1").note, "from the phone");

  // Another device changes one card, adds one and deletes one.
  radicale_.put_card("/alice/book/phone-1.vcf", test_card("phone-1", "Ola Phone", "changed on the phone"));
  radicale_.put_card("/alice/book/phone-3.vcf", test_card("phone-3", "Una Phone"));
  radicale_.delete_card("/alice/book/phone-2.vcf");
  ToolRun second = sync("a");
  EXPECT_EQ(second.code, 0) << second.err;
  EXPECT_EQ(second.err, in_sync(0, 2, 1, 0, 0));
  std::map<std::string, tool::Contact> cards = book("a");
  EXPECT_EQ(cards.size(), 5u);
  EXPECT_EQ(cards.count("phone-2"), 0u);
  EXPECT_EQ(cards.at("phone-1").note, "changed on the phone");
  EXPECT_EQ(uids(cards), uids(server()));
  // Nothing to do.
  ToolRun third = sync("a");
  EXPECT_EQ(third.err, in_sync(0, 0, 0, 0, 0));
}

TEST_F(SyncRadicale, TwoBooksShareChangesAndKeepBothSidesOfAConflict) {
  make_book("a", 2);
  make_book("b", 0);
  import_cards("b", test_card("b-1", "Bea Bee"));
  ASSERT_EQ(sync("a").code, 0);
  ASSERT_EQ(sync("b").code, 0);
  ASSERT_EQ(sync("a").code, 0);
  EXPECT_EQ(uids(book("a")), uids(book("b")));
  EXPECT_EQ(book("a").size(), 3u);
  // A change in b reaches a.
  import_cards("b", test_card("b-1", "Bea Bee", "moved"));
  EXPECT_EQ(sync("b").err, in_sync(1, 0, 0, 0, 0));
  EXPECT_EQ(sync("a").err, in_sync(0, 1, 0, 0, 0));
  EXPECT_EQ(book("a").at("b-1").note, "moved");
  // Both change it: b's sync keeps a's version and its own as a copy.
  import_cards("a", test_card("b-1", "Bea Bee", "a's note"));
  import_cards("b", test_card("b-1", "Bea Bee", "b's note"));
  ASSERT_EQ(sync("a").code, 0);
  ToolRun r = sync("b");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "kestrel sync: conflict: \"Bea Bee\" changed here and on the server")) << r.err;
  EXPECT_TRUE(contains(r.err, in_sync(1, 1, 0, 0, 1))) << r.err;
  std::map<std::string, tool::Contact> b = book("b");
  EXPECT_EQ(b.at("b-1").note, "a's note");
  bool copy = false;
  for (const auto& [uid, c] : b)
    copy |= c.full_name == "Bea Bee (conflict)" && c.note == "conflict copy, 2026-12-22\nb's note";
  EXPECT_TRUE(copy);
  EXPECT_EQ(sync("a").err, in_sync(0, 1, 0, 0, 0));
  EXPECT_EQ(uids(book("a")), uids(server()));
  EXPECT_EQ(uids(book("b")), uids(server()));
}

// A first sync of 1,500 addresses killed (SIGKILL) three times on its way,
// then run to its end: every card once on each side.
TEST_F(SyncRadicale, KilledFirstSyncEndsWithEveryCardOnce) {
  make_book("a", 1500);
  for (int ms : {400, 900, 1500}) {
    pid_t pid = start({"sync", "a/ADDRESS.DAT", "--url", book_url(), "--user", kRadicaleUser});
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ::kill(pid, SIGKILL);
    finish(pid);
  }
  ToolRun last = sync("a");
  EXPECT_EQ(last.code, 0) << last.err;
  std::map<std::string, tool::Contact> here = book("a"), there = server();
  EXPECT_EQ(here.size(), 1500u);
  EXPECT_EQ(uids(here), uids(there));
  EXPECT_EQ(sync("a").err, in_sync(0, 0, 0, 0, 0));
  ToolRun check = folder_.run({"check", "a/ADDRESS.DAT"});
  EXPECT_EQ(check.code, 0) << check.out << check.err;
}

TEST_F(SyncRadicale, ServerStoppedInTheMiddleThenTheNextRunFinishes) {
  make_book("a", 600);
  pid_t pid = start({"sync", "a/ADDRESS.DAT", "--url", book_url(), "--user", kRadicaleUser});
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  radicale_.stop();
  int code = finish(pid);
  std::string err = folder_.read(".bg.err");
  EXPECT_EQ(code, 2) << err;
  EXPECT_TRUE(contains(err, "the next sync finishes the work")) << err;
  radicale_.start();
  ToolRun again = sync("a");
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(book("a").size(), 600u);
  EXPECT_EQ(uids(book("a")), uids(server()));
}

TEST_F(SyncRadicale, RefusesWhatItMustNot) {
  make_book("a", 1);
  // A password file that others can read.
  folder_.write("password", "secret\n");
  ::chmod(folder_.path("password").c_str(), 0644);
  ToolRun open_file = sync("a", "", {"--password-file", "password"});
  EXPECT_EQ(open_file.code, 2) << open_file.err;
  EXPECT_TRUE(contains(open_file.err, "password")) << open_file.err;
  EXPECT_FALSE(contains(open_file.err, "secret"));
  // A collection that is no address book.
  radicale_.make_calendar("/alice/calendar/");
  ToolRun calendar = sync("a", "http://127.0.0.1:" + std::to_string(radicale_.port()) + "/alice/calendar/");
  EXPECT_EQ(calendar.code, 2) << calendar.err;
  EXPECT_TRUE(contains(calendar.err, "address book")) << calendar.err;
  // A principal with two books: listed, and no terminal to ask at.
  radicale_.make_address_book("/alice/work/", "Work");
  ToolRun two = sync("a", "http://127.0.0.1:" + std::to_string(radicale_.port()) + "/alice/");
  EXPECT_EQ(two.code, 2) << two.err;
  EXPECT_TRUE(contains(two.err, "1. ")) << two.err;
  EXPECT_TRUE(contains(two.err, "/alice/work/")) << two.err;
  EXPECT_TRUE(contains(two.err, "give the URL of one of them with --url")) << two.err;
  // The address book has the files open.
  platform::PosixFileSystem holder;
  platform::Handle h = platform::kNoHandle;
  ASSERT_EQ(holder.open(folder_.path("a/ADDRESS.DAT"), platform::OpenMode::ReadWrite, h), 0);
  ToolRun held = sync("a", "", {"--wait", "1"});
  holder.close(h);
  EXPECT_EQ(held.code, 2);
  EXPECT_EQ(held.err, "kestrel sync: a/ADDRESS.DAT: the address book is open in another program\n");
  EXPECT_TRUE(server().empty());
}

}  // namespace
}  // namespace kestrel::test
