// A statement's writes (journaled_files.h): held until the commit, read back
// over the files while it is open, and written as one journal record that
// holds each write in order, less those a later write covers wholly; then
// the files hold what writing every write in order leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/files/journaled_files.h"
#include "tests/files/crash_disk.h"

namespace kestrel::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kFileLength = 4096;

struct Put {
  int file;  // 0 the data file, 1 the key file
  uint32_t offset;
  uint32_t count;
};

Bytes pattern(size_t n, uint32_t count) {
  Bytes b(count);
  for (uint32_t i = 0; i < count; ++i) b[i] = static_cast<uint8_t>(n * 31 + i * 7 + 1);
  return b;
}

TEST(JournaledStatement, TheRecordHoldsTheUncoveredWritesAndReadsSeeThemAll) {
  const struct {
    const char* what;
    std::vector<Put> puts;
    std::vector<size_t> recorded;  // the puts the record keeps, in order
  } cases[] = {
      {"one write", {{0, 100, 40}}, {0}},
      {"the same range twice", {{0, 100, 40}, {1, 100, 40}, {0, 100, 40}}, {1, 2}},
      {"a write over two before it, one it overlaps in part and one of another file",
       {{0, 10, 8}, {0, 30, 8}, {0, 60, 20}, {1, 10, 8}, {0, 0, 70}},
       {2, 3, 4}},
      {"a covered write between kept ones", {{1, 0, 512}, {0, 200, 10}, {1, 512, 512}, {1, 0, 1024}, {0, 205, 10}},
       {1, 3, 4}},
      {"past the end, with a gap", {{0, 5000, 100}, {1, 4096, 30}, {0, 4090, 20}}, {0, 1, 2}},
      // Each pair of writes (one to each file) written again by the next
      // pair: the first of each two pairs goes.
      {"many writes, half of them covered later",
       [] {
         std::vector<Put> p;
         for (uint32_t i = 0; i < 24; ++i) p.push_back({static_cast<int>(i % 2), (i / 4) * 300, 600});
         return p;
       }(),
       [] {
         std::vector<size_t> r;
         for (size_t i = 0; i < 24; ++i)
           if (i % 4 >= 2) r.push_back(i);
         return r;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CrashDisk disk;
    const char* const names[] = {"/DISK/S.DAT", "/DISK/S.K01"};
    const char* const extensions[] = {".DAT", ".K01"};
    platform::Handle h[2];
    Bytes model[2];
    for (int f = 0; f < 2; ++f) {
      ASSERT_EQ(disk.create(names[f], h[f]), 0);
      model[f] = pattern(90 + f, kFileLength);
      ASSERT_EQ(disk.write(h[f], 0, model[f].data(), kFileLength), 0);
    }
    files::JournaledFiles jf(disk);
    jf.begin(names[0], {{h[0], extensions[0]}, {h[1], extensions[1]}}, true);
    std::vector<files::JournalWrite> expected;
    for (size_t i = 0; i < c.puts.size(); ++i) {
      const Put& p = c.puts[i];
      Bytes b = pattern(i, p.count);
      ASSERT_EQ(jf.write(h[p.file], p.offset, b.data(), p.count), 0);
      if (model[p.file].size() < p.offset + p.count) model[p.file].resize(p.offset + p.count, 0);
      std::copy(b.begin(), b.end(), model[p.file].begin() + p.offset);
    }
    for (size_t i : c.recorded)
      expected.push_back({extensions[c.puts[i].file], c.puts[i].offset, pattern(i, c.puts[i].count)});
    // While it is open: nothing on the files, everything in what is read.
    for (int f = 0; f < 2; ++f) {
      EXPECT_EQ(disk.bytes(names[f]), pattern(90 + f, kFileLength));
      uint32_t length = 0;
      ASSERT_EQ(jf.size(h[f], length), 0);
      EXPECT_EQ(length, model[f].size());
      Bytes got(model[f].size() + 50, 0xEE);
      uint32_t count = 0;
      ASSERT_EQ(jf.read(h[f], 0, got.data(), static_cast<uint32_t>(got.size()), count), 0);
      EXPECT_EQ(count, model[f].size());
      got.resize(count);
      EXPECT_EQ(got, model[f]) << f;
    }
    std::string failed;
    ASSERT_EQ(jf.commit(failed), 0);
    Bytes journal = disk.bytes("/DISK/S.JNL");
    Bytes record = files::encode_journal_record(1, expected);
    ASSERT_GE(journal.size(), record.size());
    EXPECT_EQ(Bytes(journal.begin(), journal.begin() + static_cast<long>(record.size())), record);
    for (int f = 0; f < 2; ++f) EXPECT_EQ(disk.bytes(names[f]), model[f]) << f;
  }
}

// The record's room is kept from one statement to the next: a short record
// after a long one is only as long as its own writes.
TEST(JournaledStatement, EachRecordHoldsOnlyItsOwnStatementsWrites) {
  CrashDisk disk;
  platform::Handle h;
  ASSERT_EQ(disk.create("/DISK/S.DAT", h), 0);
  files::JournaledFiles jf(disk);
  const uint32_t counts[] = {3000, 20, 700};
  uint32_t at = 0;
  for (uint32_t n = 0; n < 3; ++n) {
    jf.begin("/DISK/S.DAT", {{h, ".DAT"}}, true);
    Bytes b = pattern(n, counts[n]);
    ASSERT_EQ(jf.write(h, 10 * n, b.data(), counts[n]), 0);
    std::string failed;
    ASSERT_EQ(jf.commit(failed), 0);
    Bytes journal = disk.bytes("/DISK/S.JNL");
    Bytes record = files::encode_journal_record(n + 1, {{".DAT", 10 * n, b}});
    ASSERT_GE(journal.size(), at + record.size());
    EXPECT_EQ(Bytes(journal.begin() + at, journal.begin() + at + static_cast<long>(record.size())), record) << n;
    at = files::journal_record_end(at + static_cast<uint32_t>(record.size()));
  }
  // And an abandoned statement leaves nothing for the next one's record.
  jf.begin("/DISK/S.DAT", {{h, ".DAT"}}, true);
  Bytes dropped = pattern(7, 900);
  ASSERT_EQ(jf.write(h, 0, dropped.data(), 900), 0);
  jf.abandon();
  jf.begin("/DISK/S.DAT", {{h, ".DAT"}}, true);
  Bytes kept = pattern(8, 5);
  ASSERT_EQ(jf.write(h, 2, kept.data(), 5), 0);
  std::string failed;
  ASSERT_EQ(jf.commit(failed), 0);
  Bytes journal = disk.bytes("/DISK/S.JNL");
  Bytes record = files::encode_journal_record(4, {{".DAT", 2, kept}});
  EXPECT_EQ(Bytes(journal.begin() + at, journal.begin() + at + static_cast<long>(record.size())), record);
}


// Bulk work: statements that write inside the files over and over (the same
// range again, a longer one from the same offset, one inside another) while
// their tails are held; when a tail cannot be written, the files are as
// they were when the tails were last written, byte for byte. The second
// case makes enough copies, many at the same starts, for the table that
// finds them to grow several times.
TEST(JournaledStatement, AFailedTailPutsBackWhatEveryStatementSinceWroteInside) {
  const std::vector<std::vector<Put>> few = {
      {{0, 0, 8}, {1, 512, 512}, {0, 4096, 100}},
      {{0, 0, 8}, {1, 512, 512}, {1, 4096, 512}},
      {{0, 0, 8}, {1, 600, 20}, {0, 4196, 100}},
      {{0, 0, 64}, {1, 512, 512}, {1, 0, 1024}, {0, 4296, 100}},
      {{0, 4, 8}, {0, 0, 8}, {0, 4000, 96}, {1, 3000, 1096}},
  };
  const std::vector<std::vector<Put>> many = [&few] {
    // Copies at the same start in both files, the shorter one second.
    std::vector<std::vector<Put>> all = {few[0], few[1], {{0, 0, 300}, {1, 0, 8}, {0, 4196, 50}}};
    for (uint32_t n = 1; n < 150; ++n)
      all.push_back({{0, (n % 40) * 97, 8 * (1 + n % 3)}, {1, (n % 25) * 151, 16 + n % 7}, {0, 4196 + n * 50, 50}});
    return all;
  }();
  for (const std::vector<std::vector<Put>>* statements : {&few, &many}) {
    CrashDisk disk;
    const char* const names[] = {"/DISK/S.DAT", "/DISK/S.K01"};
    platform::Handle h[2];
    for (int f = 0; f < 2; ++f) {
      ASSERT_EQ(disk.create(names[f], h[f]), 0);
      Bytes b = pattern(90 + f, kFileLength);
      ASSERT_EQ(disk.write(h[f], 0, b.data(), kFileLength), 0);
    }
    files::JournaledFiles jf(disk);
    const std::vector<files::JournalMember> members = {{h[0], ".DAT"}, {h[1], ".K01"}};
    auto run = [&](size_t first, size_t n) {
      for (size_t s = first; s < first + n; ++s) {
        jf.begin(names[0], members, false);
        for (size_t i = 0; i < (*statements)[s].size(); ++i) {
          const Put& p = (*statements)[s][i];
          Bytes b = pattern(s * 10 + i, p.count);
          ASSERT_EQ(jf.write(h[p.file], p.offset, b.data(), p.count), 0);
        }
        std::string failed;
        ASSERT_EQ(jf.commit(failed), 0);
      }
    };
    run(0, 2);
    std::string failed;
    ASSERT_EQ(jf.write_tails(failed), 0);
    const Bytes written[] = {disk.bytes(names[0]), disk.bytes(names[1])};
    run(2, statements->size() - 2);
    disk.fail_at = disk.operations + 1;
    EXPECT_NE(jf.write_tails(failed), 0);
    for (int f = 0; f < 2; ++f) EXPECT_EQ(disk.bytes(names[f]), written[f]) << f << " of " << statements->size();
  }
}

}  // namespace
}  // namespace kestrel::test
