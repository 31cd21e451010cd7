// Bulk work's tails (journaled_files.h): the bytes statements add at the ends
// of the data, memo and key files are held and written together. Held, they
// are read back like the rest of the file; at each point that must put them
// on the files, the files hold exactly what writing every byte at once
// leaves; a kill while they are held recovers at OPEN to whole statements;
// a tail that cannot be written leaves the files as the last tails left them
// and the journal to the next OPEN, which puts back every statement that
// returned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "platform/posix_errors.h"
#include "runtime/values/keyboard_wait.h"
#include "tests/files/crash_disk.h"
#include "tests/files/files_rig.h"

namespace kestrel::test {
namespace {

constexpr int kMemoLength = 600;  // three memo blocks: one ADD outgrows a small bound
const char* const kData = "/DISK/TAIL.DAT";

struct Record {
  std::string name, memo;
  bool live = true;
};
using Model = std::vector<Record>;  // by record number - 1

// The file on a disk in memory, in bulk work with the given bound; CREATE
// on an empty disk, OPEN on one that holds the file.
struct Tailed : FilesRig {
  files::FileDeclaration d;
  CrashDisk* disk;
  int returned = 0;  // statements of run_statements that returned
  int limit = -1;    // when set, run_statements stops after this many
  Tailed(std::unique_ptr<CrashDisk> on, uint32_t bound)
      : FilesRig("", [&on](TestPlatform&) -> std::unique_ptr<platform::FileSystem> { return std::move(on); }),
        disk(&static_cast<CrashDisk&>(*own_files)) {
    d = files::declare_file(g, "TAIL.DAT", "TL")
            .attributes(files::kCreate | files::kMemo)
            .memo_label("NOTES")
            .text("TL:NAME", 12)
            .memo("NOTES", kMemoLength)
            .key("TL:NAME_KEY", files::kKeyNoCase, {"TL:NAME"})
            .done();
    finish();
    e().set_tail_bound(bound);
    e().set_write_through(false);
    // A small journal: the statements use it up and start it again while
    // tails are held.
    e().set_journal_room(64 * 1024);
    bool fresh = disk->names().empty();
    if (fresh) files::CREATE(e(), d.file);
    else files::OPEN(e(), d.file);
    EXPECT_EQ(m.error_code, 0);
  }
  files::OpenFile& state() { return e().file(d.file, "test"); }
  void fill(const Record& r) {
    set_text(d.field("TL:NAME"), r.name);
    std::string memo = r.memo;
    memo.resize(kMemoLength, ' ');
    std::memcpy(state().memo.buffer, memo.data(), kMemoLength);
  }
  bool get(uint32_t n) {
    m.int32_stack.push(static_cast<int32_t>(n));
    files::GET(e(), d.file, values::kInt32Top);
    return m.error_code == 0;
  }
  // What the engine reports as the data file's length, and what the disk
  // holds of it.
  uint32_t length() {
    uint32_t size = 0;
    EXPECT_EQ(e().fs().size(state().handle, size), 0);
    return size;
  }
  size_t on_disk() const { return disk->bytes(kData).size(); }
};

// A disk in memory that, once full, refuses every write that would make a
// file longer.
struct FillingDisk : CrashDisk {
  bool full = false;
  int write(platform::Handle h, uint32_t offset, const void* buffer, uint32_t count) override {
    uint32_t length = 0;
    if (full && size(h, length) == 0 && uint64_t{offset} + count > length) {
      set_last_error(platform::kDiskFull, platform::kDiskFull);
      return platform::kDiskFull;
    }
    return CrashDisk::write(h, offset, buffer, count);
  }
};

// The statements from the `from`th: ADDs with memos of one to three blocks,
// a PUT of an earlier record now and then (its memo grows or shrinks) and a
// DELETE.
void run_statements(Tailed& t, int from, int count, Model& model) {
  auto go = [&t] { return t.limit < 0 || t.returned < t.limit; };
  for (int i = from; i < from + count && go(); ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%03d", (i * 37) % 211);
    Record r{name, std::string(static_cast<size_t>(40 + (i * 131) % (kMemoLength - 40)), static_cast<char>('a' + i % 26))};
    t.fill(r);
    files::ADD(t.e(), t.d.file);
    ASSERT_EQ(t.m.error_code, 0) << i;
    ++t.returned;
    model.push_back(r);
    if (i % 5 == 4 && go()) {
      uint32_t n = static_cast<uint32_t>(i / 2 + 1);
      if (!model[n - 1].live) continue;
      ASSERT_TRUE(t.get(n));
      Record changed{model[n - 1].name, std::string(static_cast<size_t>(kMemoLength - i % 300), 'p')};
      t.fill(changed);
      files::PUT(t.e(), t.d.file);
      ASSERT_EQ(t.m.error_code, 0) << i;
      ++t.returned;
      model[n - 1] = changed;
    }
    if (i % 7 == 6 && go()) {
      uint32_t n = static_cast<uint32_t>(i / 3 + 1);
      if (!model[n - 1].live) continue;
      ASSERT_TRUE(t.get(n));
      files::DELETE(t.e(), t.d.file);
      ASSERT_EQ(t.m.error_code, 0) << i;
      ++t.returned;
      model[n - 1].live = false;
    }
  }
}

std::string trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

// Every live record reads back by number with its memo, a deleted one does
// not, and the key visits the live names in order.
void expect_records(Tailed& t, const Model& model) {
  std::vector<std::string> names;
  for (size_t i = 0; i < model.size(); ++i) {
    const Record& r = model[i];
    bool got = t.get(static_cast<uint32_t>(i + 1));
    if (!r.live) {
      EXPECT_FALSE(got && !(t.state().prefix_status & files::kStatusDeleted)) << "record " << i + 1;
      continue;
    }
    ASSERT_TRUE(got) << "record " << i + 1;
    EXPECT_EQ(t.trimmed(t.d.field("TL:NAME")), r.name) << "record " << i + 1;
    std::string memo(reinterpret_cast<const char*>(t.state().memo.buffer), kMemoLength);
    EXPECT_EQ(trimmed(memo), r.memo) << "record " << i + 1;
    names.push_back(r.name);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> visited;
  files::SET(t.e(), t.d.key("TL:NAME_KEY"));
  while (!files::EOF_(t.e(), t.d.file)) {
    files::NEXT(t.e(), t.d.file);
    if (t.m.error_code != 0) break;
    visited.push_back(t.trimmed(t.d.field("TL:NAME")));
  }
  EXPECT_EQ(visited, names);
}

void expect_same_disk(const CrashDisk& got, const CrashDisk& want, const std::string& what) {
  std::vector<std::string> got_names, want_names;
  for (const auto& [name, f] : got.names()) got_names.push_back(name);
  for (const auto& [name, f] : want.names()) want_names.push_back(name);
  ASSERT_EQ(got_names, want_names) << what;
  for (const std::string& name : want_names) EXPECT_TRUE(got.bytes(name) == want.bytes(name)) << what << ": " << name;
}

TEST(Tail, HeldRecordsReadBackAndCountInTheLength) {
  Tailed t(std::make_unique<CrashDisk>(), files::kTailBound);
  Model model;
  run_statements(t, 0, 40, model);
  // The slots added last are held: the file is longer than what the disk
  // has of it.
  const files::OpenFile& f = t.state();
  EXPECT_EQ(t.length(), f.slot_offset(1) + model.size() * f.record_length);
  EXPECT_LT(t.on_disk(), t.length());
  expect_records(t, model);
  EXPECT_EQ(files::RECORDS(t.e(), t.d.file), std::count_if(model.begin(), model.end(), [](const Record& r) { return r.live; }));
}

// At each point that puts the tails on the files, the disk is byte for byte
// what the same statements leave with every byte written at once (bound 0);
// with a bound smaller than one statement's additions too.
TEST(Tail, EachPointThatWritesTheTailsLeavesTheBytesOfWritingAtOnce) {
  struct Point {
    const char* what;
    std::function<void(Tailed&)> run;
  } points[] = {
      {"CLOSE", [](Tailed& t) { files::CLOSE(t.e(), t.d.file); }},
      {"flush_all", [](Tailed& t) { t.e().flush_all(); }},
      {"keyboard wait",
       [](Tailed& t) {
         t.tp.keyboard.keys.push_back(platform::RawKey{});
         values::wait_for_key(t.m, values::BreakPolicy::Ignore);
       }},
      {"durable statement",
       [](Tailed& t) {
         t.e().set_write_through(true);
         t.fill({"DURABLE", "d"});
         files::ADD(t.e(), t.d.file);
       }},
  };
  for (uint32_t bound : {300u, files::kTailBound}) {
    for (const Point& p : points) {
      std::string what = std::string(p.what) + ", bound " + std::to_string(bound);
      Tailed held(std::make_unique<CrashDisk>(), bound), at_once(std::make_unique<CrashDisk>(), 0);
      Model a, b;
      run_statements(held, 0, 30, a);
      run_statements(at_once, 0, 30, b);
      if (bound == files::kTailBound) {
        EXPECT_LT(held.on_disk(), held.length()) << what;
      }
      p.run(held);
      p.run(at_once);
      EXPECT_EQ(held.m.error_code, 0) << what;
      expect_same_disk(*held.disk, *at_once.disk, what);
      EXPECT_EQ(held.on_disk(), at_once.on_disk()) << what;
    }
  }
}

// A kill while tails are held (and the journal has been started again from
// its start in between): the next OPEN replays the journal and finds every
// statement, and after CLOSE the files are those of a run that was never
// killed.
TEST(Tail, AKillWhileTailsAreHeldRecoversWholeStatements) {
  for (int k : {1, 9, 45, 110}) {
    std::unique_ptr<CrashDisk> image;
    Model model;
    {
      Tailed t(std::make_unique<CrashDisk>(), files::kTailBound);
      run_statements(t, 0, k, model);
      EXPECT_LT(t.on_disk(), t.length()) << k;
      image = t.disk->after_kill();
    }
    Tailed again(std::move(image), files::kTailBound);
    expect_records(again, model);
    files::CLOSE(again.e(), again.d.file);
    Tailed whole(std::make_unique<CrashDisk>(), 0);
    Model same;
    run_statements(whole, 0, k, same);
    files::CLOSE(whole.e(), whole.d.file);
    expect_same_disk(*again.disk, *whole.disk, "after " + std::to_string(k));
  }
}

// A tail that cannot be written (a full disk) at a flush, at CLOSE, or at
// the bound in the middle of a statement: the failure is fatal, the one
// being committed goes whole, and the journal stays, so the next run finds
// every statement that returned, byte for byte as a run that wrote them
// all at once leaves them.
TEST(Tail, ATailThatCannotBeWrittenLeavesEveryReturnedStatementToTheNextOpen) {
  struct Case {
    const char* what;
    uint32_t bound;
    int held;  // statements added before the disk fills
    std::function<void(Tailed&, Model&)> fail;
  } cases[] = {
      {"flush_all", files::kTailBound, 3, [](Tailed& t, Model&) { t.e().flush_all(); }},
      {"CLOSE", files::kTailBound, 3, [](Tailed& t, Model&) { files::CLOSE(t.e(), t.d.file); }},
      {"the bound", 3000, 0,
       [](Tailed& t, Model& m) {
         for (int i = 12; i < 40; ++i) run_statements(t, i, 1, m);
       }},
  };
  for (const Case& c : cases) {
    auto filling = std::make_unique<FillingDisk>();
    FillingDisk& disk = *filling;
    Tailed t(std::move(filling), c.bound);
    Model model;
    run_statements(t, 0, 12, model);
    t.e().flush_all();
    run_statements(t, 12, c.held, model);
    disk.full = true;
    int fatal = 0;
    try {
      c.fail(t, model);
    } catch (const FilesFatal& x) {
      fatal = x.code;
    }
    EXPECT_EQ(fatal, platform::kDiskFull) << c.what;
    EXPECT_GT(t.returned, 12) << c.what;
    Tailed again(disk.after_kill(), files::kTailBound);
    expect_records(again, model);
    files::CLOSE(again.e(), again.d.file);
    Tailed whole(std::make_unique<CrashDisk>(), 0);
    whole.limit = t.returned;
    Model same;
    run_statements(whole, 0, 40, same);
    files::CLOSE(whole.e(), whole.d.file);
    expect_same_disk(*again.disk, *whole.disk, c.what);
  }
}

}  // namespace
}  // namespace kestrel::test
