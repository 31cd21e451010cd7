// kestrel sync as a command, with a collection in memory behind its
// connect function: the summary, no password on the command line, several
// books to choose from, the running address book waited for, a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <sstream>
#include <thread>

#include "platform/posix_file_system.h"
#include "tests/tools/address_fixture.h"
#include "tests/tools/memory_card_server.h"
#include "tests/tools/tool_rig.h"
#include "tools/kestrel_records.h"
#include "tools/kestrel_sync_command.h"

namespace kestrel::test {
namespace {

// Runs tool::sync_command inside the test process against a MemoryCardServer and checks its exit
// code and the text it writes. run_sync builds the invocation, hands over a connect function that
// notes the options of each call, and returns the outcome as a Said. The folder and the server
// belong to the test and outlive a run, so a second run_sync shows what the first one left behind.
// SetUp sets the clock and the environment password before each test.
struct Said {
  int code = -1;
  std::string err;
  std::vector<dav::ConnectOptions> asked;  // what connect was given, each time
};

// The URL "…/home/" holds two books; any other is the collection `server`.
Said run_sync(const ToolFolder& folder, MemoryCardServer& server, std::vector<std::string> options,
              std::istream* answers = nullptr) {
  Said said;
  tool::Invocation in;
  in.command = "sync";
  in.args = {folder.path("ADDRESS.DAT")};
  // Options come as name and value in turn: {"url", U, "wait", "1"} is read at i = 0 and 2. A last
  // name without a value is dropped.
  for (size_t i = 0; i + 1 < options.size(); i += 2) {
    in.options[options[i]] = options[i + 1];
    in.given.emplace_back(options[i], options[i + 1]);
  }
  auto connect = [&](const dav::ConnectOptions& o, std::unique_ptr<dav::CardServer>& out,
                     std::vector<dav::BookInfo>& books) {
    said.asked.push_back(o);
    // "/home/" has six characters; without the size check a shorter URL would make size() - 6 wrap
    // round and compare() throw.
    if (o.url.size() > 5 && o.url.compare(o.url.size() - 6, 6, "/home/") == 0) {
      books = {{"http://127.0.0.1:5232/user/book/", "Family"}, {"http://127.0.0.1:5232/user/work/", ""}};
      return dav::Result{};
    }
    // The command gets a server it owns, so it is given a wrapper; destroying that leaves the
    // cards and counts in `server` for the test to read.
    out = std::make_unique<LentCardServer>(server);
    return dav::Result{};
  };
  std::ostringstream err;
  said.code = tool::sync_command(in, err, connect, {answers, false});
  said.err = err.str();
  return said;
}

class SyncCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KESTREL_CLOCK", "2026-12-22 14:30:00", 1);
    ::setenv("KESTREL_SYNC_PASSWORD", "from-the-environment", 1);
  }
  // The variable belongs to the whole process and would otherwise still be set for tests outside
  // this fixture.
  void TearDown() override { ::unsetenv("KESTREL_SYNC_PASSWORD"); }
};

TEST_F(SyncCommand, SaysWhatItDidAndPassesTheCredentialsOn) {
  ToolFolder folder;
  make_address_book(folder, 3);
  MemoryCardServer server;
  server.put("u-x", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u-x\r\nFN:Xan Yu\r\nN:Yu;Xan;;;\r\nEND:VCARD\r\n");
  Said first = run_sync(folder, server,
                        {"url", "http://127.0.0.1:5232/user/book/", "user", "pat", "password-file", "secret"});
  EXPECT_EQ(first.code, 0) << first.err;
  // Three people from the book go out and the one card put on the server comes in.
  EXPECT_EQ(first.err, "kestrel sync: sent 3, received 1, deleted here 0, deleted there 0, conflicts 0; in sync\n");
  ASSERT_EQ(first.asked.size(), 1u);
  EXPECT_EQ(first.asked[0].user, "pat");
  EXPECT_EQ(first.asked[0].password_file, "secret");
  ASSERT_NE(first.asked[0].environment_password, nullptr);
  EXPECT_STREQ(first.asked[0].environment_password, "from-the-environment");
  // Neither side has changed since the first run, so every count must be 0.
  Said again = run_sync(folder, server, {"url", "http://127.0.0.1:5232/user/book/"});
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.err, "kestrel sync: sent 0, received 0, deleted here 0, deleted there 0, conflicts 0; in sync\n");
}

TEST_F(SyncCommand, RefusesAPasswordOnTheCommandLine) {
  ToolFolder folder;
  make_address_book(folder, 1);
  MemoryCardServer server;
  Said r = run_sync(folder, server, {"url", "http://127.0.0.1:5232/user/book/", "password", "hunter2"});
  EXPECT_EQ(r.code, 64);
  for (const char* way : {"--password-file", "KESTREL_SYNC_PASSWORD", "~/.netrc"}) EXPECT_TRUE(contains(r.err, way)) << r.err;
  EXPECT_FALSE(contains(r.err, "hunter2"));
  // No connect call and no request: the refusal comes before the server is approached.
  EXPECT_TRUE(r.asked.empty());
  EXPECT_EQ(server.requests, 0);
}

TEST_F(SyncCommand, SeveralBooksAreListedAndOneIsChosenAtATerminal) {
  ToolFolder folder;
  make_address_book(folder, 2);
  MemoryCardServer server;
  Said listed = run_sync(folder, server, {"url", "http://127.0.0.1:5232/user/home/"});
  EXPECT_EQ(listed.code, 2);
  // The second book has an empty name, so its line ends right after the URL, without trailing
  // blanks.
  EXPECT_TRUE(contains(listed.err, "  1. http://127.0.0.1:5232/user/book/  Family\n  2. http://127.0.0.1:5232/user/work/\n"))
      << listed.err;
  EXPECT_TRUE(contains(listed.err, "give the URL of one of them with --url")) << listed.err;
  EXPECT_EQ(server.requests, 0);
  std::istringstream answer("2\n");
  Said chosen = run_sync(folder, server, {"url", "http://127.0.0.1:5232/user/home/"}, &answer);
  EXPECT_EQ(chosen.code, 0) << chosen.err;
  // Connect is called once with the home URL, which yields the list, and again with the chosen
  // book's URL, which yields the server.
  ASSERT_EQ(chosen.asked.size(), 2u);
  EXPECT_EQ(chosen.asked[1].url, "http://127.0.0.1:5232/user/work/");
  EXPECT_EQ(server.cards.size(), 2u);
  // Only 1 and 2 are on the list, so 7 chooses nothing and the run ends with code 2.
  std::istringstream wrong("7\n");
  EXPECT_EQ(run_sync(folder, server, {"url", "http://127.0.0.1:5232/user/home/"}, &wrong).code, 2);
}

TEST_F(SyncCommand, WaitsForTheRunningBookThenGivesUpWithoutWriting) {
  ToolFolder folder;
  make_address_book(folder, 2);
  MemoryCardServer server;
  std::vector<std::string> before;
  for (const auto& e : std::filesystem::directory_iterator(folder.dir())) before.push_back(e.path().filename());
  // This process holds the data file as the running address book does.
  platform::PosixFileSystem holder;
  platform::Handle h = platform::kNoHandle;
  ASSERT_EQ(holder.open(folder.path("ADDRESS.DAT"), platform::OpenMode::ReadWrite, h), 0);
  Said r = run_sync(folder, server, {"url", "http://127.0.0.1:5232/user/book/", "wait", "1"});
  holder.close(h);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "kestrel sync: " + folder.path("ADDRESS.DAT") + ": the address book is open in another program\n");
  std::vector<std::string> after;
  for (const auto& e : std::filesystem::directory_iterator(folder.dir())) after.push_back(e.path().filename());
  // Directory iteration has no set order, so both lists are sorted before they are compared. They
  // hold names only: a file added or removed shows, changed contents do not.
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
  EXPECT_TRUE(server.cards.empty());
  // Closed while the sync waits: it goes on.
  ASSERT_EQ(holder.open(folder.path("ADDRESS.DAT"), platform::OpenMode::ReadWrite, h), 0);
  // The file is released after 600 ms, well within the 30 seconds the sync may wait.
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    holder.close(h);
  });
  Said waited = run_sync(folder, server, {"url", "http://127.0.0.1:5232/user/book/", "wait", "30"});
  // Joined before the checks, because the thread uses `holder` and `h` by reference, and
  // destroying a thread that is still joinable ends the process.
  closer.join();
  EXPECT_EQ(waited.code, 0) << waited.err;
  EXPECT_EQ(server.cards.size(), 2u);
}

TEST_F(SyncCommand, AFailureStopsTheRunAndTheNextFinishes) {
  ToolFolder folder;
  make_address_book(folder, 5);
  MemoryCardServer server;
  // The server counts a request before comparing, so two requests are carried out and the third
  // fails with nothing stored.
  server.fail_at = 3;
  server.fail_with = dav::Outcome::ServerError;
  Said stopped = run_sync(folder, server, {"url", "http://127.0.0.1:5232/user/book/"});
  EXPECT_EQ(stopped.code, 2);
  EXPECT_TRUE(contains(stopped.err, "failed as asked")) << stopped.err;
  EXPECT_TRUE(contains(stopped.err, "stopped after sent 1, received 0")) << stopped.err;
  EXPECT_TRUE(contains(stopped.err, "the next sync finishes the work")) << stopped.err;
  // Requests count from 1, so 0 matches none and the server works again.
  server.fail_at = 0;
  server.requests = 0;
  Said finished = run_sync(folder, server, {"url", "http://127.0.0.1:5232/user/book/"});
  EXPECT_EQ(finished.code, 0) << finished.err;
  // One of the five cards was sent before the failure; only the other four go out now, which shows
  // that the stopped run's work was kept.
  EXPECT_TRUE(contains(finished.err, "sent 4, received 0")) << finished.err;
  EXPECT_EQ(server.cards.size(), 5u);
}

}  // namespace
}  // namespace kestrel::test
