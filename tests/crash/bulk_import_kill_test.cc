// An import into an empty address file adds its records without their key
// and builds the key once at the end. Killed anywhere in that run, it leaves
// records the key does not show; the address book started on what it left
// must see that at OPEN, rebuild the key and reach its list with every
// record the data file holds, and `kestrel check` must then find the files
// sound.
//
// The import runs on a disk in memory (tests/files/crash_disk.h), stopped
// at points spread over its writes, flushes and name changes; what a kill
// leaves is written to a real folder beside the other three files of the
// address book, and the real program is started there under a key script.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/file_declarations.h"
#include "runtime/files/key_build.h"
#include "tests/app/book_run.h"
#include "tests/files/crash_disk.h"
#include "tests/files/files_rig.h"
#include "tools/kestrel_cli.h"

namespace kestrel::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 2000;

std::string full_name(int i) {
  char b[32];
  std::snprintf(b, sizeof b, "Pat Name%04d", i);
  return b;
}

struct Importer : FilesRig {
  app::AddressBookFiles book;
  explicit Importer(std::unique_ptr<CrashDisk> disk)
      : FilesRig("", [&disk](TestPlatform&) -> std::unique_ptr<platform::FileSystem> { return std::move(disk); }) {
    book = app::declare_address_book_files(g, app::kDefaultOwnerPassword);
    finish();
  }
  CrashDisk& disk() { return static_cast<CrashDisk&>(*own_files); }
  values::OperandNumber file() const { return book.address.file; }

  // What `kestrel import` does with a file that has no record: the records
  // added in bulk, then the key built, then the files flushed and closed.
  void import() {
    files::OPEN(e(), file());
    ASSERT_EQ(m.error_code, 0);
    files::OpenFile& f = e().file(file(), "test");
    e().set_write_through(false);
    e().begin_bulk_add(f);
    for (int i = 0; i < kRecords; ++i) {
      set_text(book.address.field("ADD:FULL_NAME"), full_name(i));
      set_text(book.address.field("ADD:LAST_NAME"), full_name(i).substr(4));
      set_text(book.address.field("ADD:CITY"), "Springfield");
      std::string note = i % 3 == 0 ? "" : "Note " + std::to_string(i);
      note.resize(f.memo.length, ' ');
      std::memcpy(f.memo.buffer, note.data(), note.size());
      files::ADD(e(), file());
      ASSERT_EQ(m.error_code, 0);
    }
    e().end_bulk_add();
    files::BUILD(e(), file());
    e().flush_all();
    files::CLOSE(e(), file());
  }
};

// The empty address file CREATE leaves.
CrashDisk::Names created() {
  Importer i(std::make_unique<CrashDisk>());
  files::CREATE(i.e(), i.file());
  EXPECT_EQ(i.m.error_code, 0);
  files::CLOSE(i.e(), i.file());
  return i.disk().after_kill()->names();
}

// The import stopped at operation `point` (-1: not at all): what it left.
std::unique_ptr<CrashDisk> import_stopped_at(const CrashDisk::Names& start, long point, long* operations = nullptr,
                                             std::vector<long>* rare = nullptr) {
  Importer i(CrashDisk(start).after_kill());  // a copy: the run changes its files
  i.disk().stop_at = point;
  try {
    i.import();
  } catch (const Stopped&) {
  } catch (const FilesFatal&) {
    // A dead disk refuses what the engine still writes on the way out.
  }
  if (operations) *operations = i.disk().operations;
  if (rare) *rare = i.disk().rare;
  i.disk().stop_at = -1;
  return i.disk().after_kill();
}

uint32_t live_records(const std::vector<uint8_t>& data) {
  return data.size() < 13 ? 0 : values::get_u32(&data[5]) - values::get_u32(&data[9]);
}

class BulkImportKill : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kestrel-bulk-kill-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A folder with what the kill left and the address book's other files.
  void lay_out(const CrashDisk& disk) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path others = fs::path(KESTREL_TEST_DATA).parent_path().parent_path() / "app/data/empty-key-362";
    for (const char* name : {"ADDRDEF.DAT", "ADDRST.DAT", "ADDRST.K01", "ADDRST.K02", "ADDRCAT.DAT", "ADDRCAT.K01"})
      fs::copy_file(others / name, dir_ / name);
    for (const auto& [name, f] : disk.names()) write_bytes((dir_ / name.substr(name.rfind('/') + 1)).string(), f->data);
  }

  fs::path dir_;
};

TEST_F(BulkImportKill, TheAddressBookStartedOnWhatAKilledImportLeftListsEveryRecord) {
  const CrashDisk::Names start = created();
  long total = 0;
  std::vector<long> rare;
  {
    std::unique_ptr<CrashDisk> whole = import_stopped_at(start, -1, &total, &rare);
    ASSERT_EQ(live_records(whole->bytes("/DISK/ADDRESS.DAT")), uint32_t{kRecords});
  }
  // The import writes in large pieces: every one of its operations is a
  // point.
  ASSERT_GE(total, 20);
  std::vector<long> points;
  for (long p = 1; p <= total; ++p) points.push_back(p);
  EXPECT_GE(rare.size(), 2u) << "the key build's new key file and its rename are among them";
  int without_their_key = 0;
  for (long point : points) {
    const std::string where = "killed at " + std::to_string(point) + " of " + std::to_string(total);
    std::unique_ptr<CrashDisk> left = import_stopped_at(start, point);
    const uint32_t live = live_records(left->bytes("/DISK/ADDRESS.DAT"));
    const std::vector<uint8_t> key = left->bytes("/DISK/ADDRESS.K01");
    if (key.size() >= 8 && values::get_u32(&key[4]) != live) ++without_their_key;
    lay_out(*left);
    // The list's first page, then its last page; with no record the list
    // leads straight into the form.
    const std::string script = live > 0 ? "Enter | snap Ctrl-PgDn | snap Esc Esc" : "Enter | snap Ctrl-Esc Esc";
    int code = run_address_program(dir_, script);
    std::vector<Snapshot> screens = read_snapshots(dir_ / "screens.txt");
    ASSERT_EQ(code, 0) << where;
    if (live > 0) {
      ASSERT_GE(screens.size(), 2u) << where;
      EXPECT_TRUE(screens[0].shows(full_name(0))) << where << ": the first page";
      EXPECT_TRUE(screens[1].shows(full_name(static_cast<int>(live) - 1))) << where << ": the last page";
    } else {
      ASSERT_GE(screens.size(), 1u) << where;
      EXPECT_TRUE(screens[0].shows("Record will be Added")) << where;
    }
    std::ostringstream out, err;
    EXPECT_EQ(tool::run_tool({"check", (dir_ / "ADDRESS.DAT").string()}, out, err), 0) << where << "\n" << out.str();
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name.back() != '~' && e.path().extension() != ".KTP") << where << ": " << name << " is left";
    }
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(without_their_key, static_cast<int>(total) / 2) << "most kills leave records their key does not show";
}

}  // namespace
}  // namespace kestrel::test
