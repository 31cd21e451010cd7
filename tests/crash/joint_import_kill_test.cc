// An import of addresses with their entries in the companion store, as
// `kestrel import` makes it (write-through off; into an empty address file
// in bulk, without its key, then into a file that has addresses, through
// its key): each address and its entry are one statement. Killed at points
// spread over the run, what is left is opened again as the address book's
// start-up opens it (the address file first, its key built when OPEN says
// it must be, then the store), with no rebuild of the store: every address
// has its entry, with its own UID, and no entry is left without its
// address.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "app/file_declarations.h"
#include "app/kept_store.h"
#include "runtime/files/key_build.h"
#include "runtime/values/errors.h"
#include "tests/files/crash_disk.h"
#include "tests/files/files_rig.h"

namespace kestrel::test {
namespace {

constexpr int kInBulk = 240;
constexpr int kLater = 60;

std::string full_name(int i) {
  char b[32];
  std::snprintf(b, sizeof b, "Pat Name%04d", i);
  return b;
}

struct Book : FilesRig {
  app::AddressBookFiles book;
  files::FileDeclaration kept;
  std::unique_ptr<app::KeptStore> store;
  explicit Book(std::unique_ptr<CrashDisk> disk)
      : FilesRig("", [&disk](TestPlatform&) -> std::unique_ptr<platform::FileSystem> { return std::move(disk); }) {
    book = app::declare_address_book_files(g, app::kDefaultOwnerPassword);
    kept = app::declare_kept_store(g);
    finish();
  }
  CrashDisk& disk() { return static_cast<CrashDisk&>(*own_files); }
  values::OperandNumber file() const { return book.address.file; }
  files::OpenFile& address() { return e().file(file(), "test"); }
  // The address file opened as the start-up opens it, then the store
  // joined to it.
  int open_both() {
    files::OPEN(e(), file());
    if (m.error_code == values::kKeyFileMustBeRebuilt) files::BUILD(e(), file());
    if (m.error_code != 0) return m.error_code;
    store = std::make_unique<app::KeptStore>(e(), kept, false);
    store->join(address());
    return store->open().empty() ? 0 : -1;
  }
  void close_both() {
    e().flush_all();
    files::CLOSE(e(), file());
    store->close();
  }
  // One address and its entry, as the import adds them.
  void add(int i) {
    set_text(book.address.field("ADD:FULL_NAME"), full_name(i));
    set_text(book.address.field("ADD:LAST_NAME"), full_name(i).substr(4));
    std::string note = i % 3 == 0 ? "" : "Note " + std::to_string(i);
    note.resize(address().memo.length, ' ');
    std::memcpy(address().memo.buffer, note.data(), note.size());
    files::ONE_STATEMENT(e(), file(), [&] {
      files::ADD(e(), file());
      ASSERT_EQ(m.error_code, 0);
      app::KeptEntry entry;
      entry.address = address().in_buffer;
      entry.uid = "uid-" + std::to_string(i);
      entry.stored["ADD:FULL_NAME"] = full_name(i);
      entry.properties.push_back({"", "ORG", {}, std::string(i % 5 == 0 ? 3000 : 20, 'o')});
      store->put_new(entry);
    });
  }
  void import() {
    files::CREATE(e(), file());
    ASSERT_EQ(m.error_code, 0);
    files::CLOSE(e(), file());
    ASSERT_EQ(open_both(), 0);
    e().set_write_through(false);
    e().begin_bulk_add(address());
    for (int i = 0; i < kInBulk; ++i) add(i);
    e().end_bulk_add();
    files::KeyBuildLimits limits;
    files::BUILD(e(), file(), limits);
    ASSERT_EQ(m.error_code, 0);
    close_both();
    ASSERT_EQ(open_both(), 0);
    for (int i = kInBulk; i < kInBulk + kLater; ++i) add(i);
    close_both();
  }
};

TEST(JointImport, AKilledImportLeavesEveryAddressWithItsEntry) {
  long total = 0;
  {
    Book b(std::make_unique<CrashDisk>());
    b.import();
    ASSERT_FALSE(::testing::Test::HasFailure());
    total = b.disk().operations;
  }
  constexpr int kPoints = 120;
  int partial = 0;
  for (int k = 0; k < kPoints; ++k) {
    const long point = 1 + (k * (total - 1)) / kPoints + k % 3;
    const std::string where = "kill at " + std::to_string(point) + " of " + std::to_string(total);
    std::unique_ptr<CrashDisk> image;
    {
      Book b(std::make_unique<CrashDisk>());
      b.disk().stop_at = point;
      try {
        b.import();
      } catch (const Stopped&) {
      }
      b.disk().stop_at = -1;
      image = b.disk().after_kill();
    }
    if (!image->names().count("/DISK/ADDRESS.DAT")) continue;  // CREATE cut short
    Book b(std::move(image));
    try {
      ASSERT_EQ(b.open_both(), 0) << where;
      std::set<uint32_t> live;
      files::SET(b.e(), b.file());
      while (true) {
        files::NEXT(b.e(), b.file());
        if (b.m.error_code != 0) break;
        const uint32_t n = b.address().in_buffer;
        live.insert(n);
        const std::string name = b.trimmed(b.book.address.field("ADD:FULL_NAME"));
        app::KeptEntry e;
        ASSERT_TRUE(b.store->find(n, e)) << where << ": " << name << " has no entry";
        EXPECT_EQ(e.stored["ADD:FULL_NAME"], name) << where;
        EXPECT_EQ(e.uid, "uid-" + std::to_string(std::stoi(name.substr(8)))) << where;
        ASSERT_EQ(e.properties.size(), 1u) << where;
      }
      size_t entries = 0;
      b.store->for_each([&](const app::KeptEntry& e) {
        ++entries;
        EXPECT_TRUE(live.count(e.address)) << where << ": the entry of " << e.address << " has no address";
      }, true);
      EXPECT_EQ(entries, live.size()) << where;
      if (!live.empty() && live.size() < kInBulk + kLater) ++partial;
      b.close_both();
    } catch (const FilesFatal& x) {
      FAIL() << where << ": fatal " << x.code << " " << x.detail;
    }
    if (::testing::Test::HasFailure()) return;
  }
  // The kills do fall in the middle of the adding.
  EXPECT_GT(partial, kPoints / 2);
}

}  // namespace
}  // namespace kestrel::test
