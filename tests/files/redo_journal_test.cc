// Reading a journal back: the whole records in sequence, and nothing of a
// record that is cut short, damaged, or left from before.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runtime/files/redo_journal.h"
#include "tests/files/crash_disk.h"

namespace kestrel::test {
namespace {

using files::JournalWrite;
using Bytes = std::vector<uint8_t>;

Bytes record(uint32_t sequence, uint8_t fill) {
  return files::encode_journal_record(sequence, {{".DAT", 85, Bytes(40, fill)}, {".K01", 1024, Bytes(512, fill)}});
}

// Records at page boundaries, as the engine writes them.
Bytes journal(const std::vector<Bytes>& records) {
  Bytes out;
  for (const Bytes& r : records) {
    out.resize(files::journal_record_end(static_cast<uint32_t>(out.size())), 0);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// The check value is the common CRC-32 (the one of zip files): its check
// value for "123456789", and the same result whatever the length's remainder
// of the eight-byte steps and however the bytes are split between calls.
TEST(RedoJournal, CheckValueIsTheCommonCrc32) {
  const std::string check = "123456789";
  EXPECT_EQ(files::crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  auto bitwise = [](const Bytes& b) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t x : b) {
      c ^= x;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
  };
  Bytes b;
  for (size_t n = 0; n < 40; ++n) {
    EXPECT_EQ(files::crc32(b.data(), b.size()), bitwise(b)) << n;
    for (size_t cut = 0; cut <= n; cut += 3)
      EXPECT_EQ(files::crc32(b.data() + cut, n - cut, files::crc32(b.data(), cut)), bitwise(b)) << n << " " << cut;
    b.push_back(static_cast<uint8_t>(n * 37 + 11));
  }
}

TEST(RedoJournal, OnlyWholeRecordsInSequenceAreRead) {
  const Bytes one = record(7, 1), two = record(8, 2), stale = record(3, 9);
  Bytes damaged = two;
  damaged[40] ^= 0x20;
  const struct {
    const char* what;
    Bytes bytes;
    size_t records;
  } cases[] = {
      {"two records", journal({one, two}), 2},
      {"the journal's end inside the page after a record", journal({one}), 1},
      {"a page of zeros after them", [&] { Bytes b = journal({one, two}); b.resize(3 * 4096, 0); return b; }(), 2},
      {"the last record cut short", [&] { Bytes b = journal({one, two}); b.resize(b.size() - 10); return b; }(), 1},
      {"a damaged byte in the last record", journal({one, damaged}), 1},
      {"an older record after them", journal({one, two, stale}), 2},
      {"a record out of sequence", journal({one, record(10, 3)}), 1},
      {"nothing", Bytes{}, 0},
      {"zeros only", Bytes(4096, 0), 0},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<JournalWrite>> got = files::decode_journal(c.bytes);
    ASSERT_EQ(got.size(), c.records) << c.what;
    if (c.records == 0) continue;
    ASSERT_EQ(got[0].size(), 2u) << c.what;
    EXPECT_EQ(got[0][0].extension, ".DAT") << c.what;
    EXPECT_EQ(got[0][1].offset, 1024u) << c.what;
    EXPECT_EQ(got[0][1].bytes, Bytes(512, 1)) << c.what;
  }
}


// A write to a joined companion's file names it whole; the record reads
// back with the name, and replay at the data file's OPEN puts its bytes in
// the companion's file beside the data file.
TEST(RedoJournal, AWholeNameReachesTheCompanionInTheDataFilesFolder) {
  const Bytes rec = files::encode_journal_record(
      1, {{".DAT", 4, Bytes(3, 0xD1)}, {"BOOKSIDE.DAT", 2, Bytes(5, 0xC2)}, {"BOOKSIDE.K01", 0, Bytes(2, 0xC3)}});
  // The head of the second write: 0x80 + 12, then the name.
  EXPECT_EQ(rec[16 + 1 + 4 + 8 + 3], 0x80 + 12);
  const std::vector<std::vector<JournalWrite>> got = files::decode_journal(rec);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].size(), 3u);
  EXPECT_EQ(got[0][1].extension, "BOOKSIDE.DAT");
  EXPECT_EQ(got[0][1].bytes, Bytes(5, 0xC2));
  EXPECT_EQ(files::journal_target_path("/DISK/BOOK.DAT", ".K01"), "/DISK/BOOK.K01");
  EXPECT_EQ(files::journal_target_path("/DISK/BOOK.DAT", "BOOKSIDE.MEM"), "/DISK/BOOKSIDE.MEM");
  EXPECT_EQ(files::journal_companion_name("/DISK/BOOK.DAT", "/DISK/BOOKSIDE.K02"), "BOOKSIDE.K02");
  EXPECT_EQ(files::journal_companion_name("/DISK/BOOK.DAT", "/ELSEWHERE/BOOKSIDE.DAT"), "");

  CrashDisk disk;
  for (const char* name : {"/DISK/BOOK.DAT", "/DISK/BOOKSIDE.DAT", "/DISK/BOOKSIDE.K01", "/DISK/BOOK.JNL"}) {
    platform::Handle h;
    ASSERT_EQ(disk.create(name, h), 0);
    const Bytes content = std::string(name) == "/DISK/BOOK.JNL" ? rec : Bytes(10, 0);
    ASSERT_EQ(disk.write(h, 0, content.data(), static_cast<uint32_t>(content.size())), 0);
    disk.close(h);
  }
  files::Recovery done;
  ASSERT_EQ(files::recover_journal(disk, "/DISK/BOOK.DAT", &done), 0);
  EXPECT_EQ(done.records, 1u);
  EXPECT_TRUE(done.missing.empty());
  EXPECT_EQ(disk.bytes("/DISK/BOOK.DAT"), (Bytes{0, 0, 0, 0, 0xD1, 0xD1, 0xD1, 0, 0, 0}));
  EXPECT_EQ(disk.bytes("/DISK/BOOKSIDE.DAT"), (Bytes{0, 0, 0xC2, 0xC2, 0xC2, 0xC2, 0xC2, 0, 0, 0}));
  EXPECT_EQ(disk.bytes("/DISK/BOOKSIDE.K01"), (Bytes{0xC3, 0xC3, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(disk.exists("/DISK/BOOK.JNL"));
}

// A journal written before companions could join, byte by byte as the
// engine wrote it then (extensions only), replays as it always did.
TEST(RedoJournal, AJournalOfExtensionsOnlyStillReplays) {
  Bytes rec = {0x4B, 0x52, 0x4E, 0x4C, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
               4, '.', 'D', 'A', 'T', 2, 0, 0, 0, 2, 0, 0, 0, 0xAA, 0xBB,
               4, '.', 'M', 'E', 'M', 0, 0, 0, 0, 1, 0, 0, 0, 0xCC};
  values::put_u32(rec.data() + 8, static_cast<uint32_t>(rec.size() - 16));
  values::put_u32(rec.data() + 12, files::crc32(rec.data() + 16, rec.size() - 16, files::crc32(rec.data() + 4, 8)));
  CrashDisk disk;
  for (const char* name : {"/DISK/OLD.DAT", "/DISK/OLD.MEM", "/DISK/OLD.JNL"}) {
    platform::Handle h;
    ASSERT_EQ(disk.create(name, h), 0);
    const Bytes content = std::string(name) == "/DISK/OLD.JNL" ? rec : Bytes(4, 0);
    ASSERT_EQ(disk.write(h, 0, content.data(), static_cast<uint32_t>(content.size())), 0);
    disk.close(h);
  }
  files::Recovery done;
  ASSERT_EQ(files::recover_journal(disk, "/DISK/OLD.DAT", &done), 0);
  EXPECT_EQ(done.records, 1u);
  EXPECT_EQ(disk.bytes("/DISK/OLD.DAT"), (Bytes{0, 0, 0xAA, 0xBB}));
  EXPECT_EQ(disk.bytes("/DISK/OLD.MEM"), (Bytes{0xCC, 0, 0, 0}));
}

// A name that could lead out of the data file's folder, or that is neither
// kind of name, is no write: the record and those after it are not read.
TEST(RedoJournal, ANameOutsideTheFolderEndsTheJournal) {
  auto with_name = [](uint8_t kind, const std::string& name) {
    Bytes body{kind};
    body.insert(body.end(), name.begin(), name.end());
    Bytes tail(8, 0);
    values::put_u32(tail.data() + 4, 1);
    body.insert(body.end(), tail.begin(), tail.end());
    body.push_back(0x55);
    Bytes rec(16 + body.size());
    std::copy(body.begin(), body.end(), rec.begin() + 16);
    files::seal_journal_record(rec.data(), rec.size(), 1);
    return rec;
  };
  const struct {
    uint8_t kind;
    std::string name;
    bool read;
  } cases[] = {
      {0x80 + 8, "SIDE.DAT", true},  {4, ".K01", true},
      {0x80 + 10, "../OUT.DAT", false}, {0x80 + 9, "A/OUT.DAT", false}, {0x80 + 9, "A\\OUT.DAT", false},
      {0x80 + 6, "C:X.DA", false},   {0x80 + 4, ".DAT", false},      {4, "KDAT", false},
      {0, "", false},                {5, ".DATA", false},           {0x80, "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(files::decode_journal(with_name(c.kind, c.name)).size(), c.read ? 1u : 0u) << c.name;
}

}  // namespace
}  // namespace kestrel::test
