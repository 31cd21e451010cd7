// A living writer's journal read beside it (journal_view.h): whatever the
// records wrote, in whatever order and overlap, a read of each file through
// the view gives the bytes and the length that replaying the records over
// the file gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/files/journal_view.h"
#include "runtime/files/redo_journal.h"
#include "tests/files/crash_disk.h"

namespace kestrel::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The file number indexes names, extensions, lengths and model alike. A put carries no bytes, as
// the test makes them up when it builds the record.
struct Put {
  int file;  // 0 the data file, 1 the key file
  uint32_t offset;
  uint32_t count;
};

TEST(JournalView, ReadsGiveWhatReplayingTheRecordsGives) {
  const struct {
    const char* what;
    // Each inner list becomes one journal record and its puts are that record's writes, in order.
    // A later put wins over an earlier one where they overlap, within a record or across records.
    std::vector<std::vector<Put>> records;
  } cases[] = {
      {"apart", {{{0, 10, 5}, {0, 100, 20}}, {{1, 0, 8}}}},
      {"the later over the earlier", {{{0, 40, 30}}, {{0, 50, 5}}, {{0, 30, 15}}}},
      {"touching", {{{0, 20, 10}, {0, 30, 10}}, {{0, 10, 10}}}},
      {"one over several", {{{0, 10, 4}, {0, 20, 4}, {0, 30, 4}}, {{0, 12, 20}}}},
      {"past the end, with a gap", {{{0, 290, 20}}, {{0, 400, 30}, {1, 100, 12}}, {{0, 395, 10}}}},
      {"a record of one file only", {{{1, 50, 60}}, {{1, 0, 512}}}},
  };
  const char* const names[] = {"/DISK/V.DAT", "/DISK/V.K01"};
  const char* const extensions[] = {".DAT", ".K01"};
  // The case past the end depends on these lengths: its put of 20 at 290 crosses the end at 300,
  // and the one at 400 then leaves a gap from 310.
  const uint32_t lengths[] = {300, 100};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CrashDisk disk;
    Bytes model[2];
    for (int f = 0; f < 2; ++f) {
      platform::Handle h;
      ASSERT_EQ(disk.create(names[f], h), 0);
      model[f].resize(lengths[f]);
      // The f term makes the two files differ at every offset, so bytes taken from the wrong one
      // show up.
      for (uint32_t i = 0; i < lengths[f]; ++i) model[f][i] = static_cast<uint8_t>(i * 7 + f + 1);
      ASSERT_EQ(disk.write(h, 0, model[f].data(), lengths[f]), 0);
    }
    Bytes journal;
    uint32_t sequence = 1, value = 1;
    for (const std::vector<Put>& puts : c.records) {
      std::vector<files::JournalWrite> writes;
      for (const Put& p : puts) {
        Bytes b(p.count);
        // The counter runs on from put to put, giving 0x81 up to 0xF7, then 0x80 and round again.
        for (uint8_t& x : b) x = static_cast<uint8_t>(0x80 + value++ % 120);
        writes.push_back({extensions[p.file], p.offset, b});
        Bytes& m = model[p.file];
        // Growing with zeros sets what a gap must read as: bytes 310 to 394 in the case past the
        // end.
        if (m.size() < p.offset + p.count) m.resize(p.offset + p.count, 0);
        std::copy(b.begin(), b.end(), m.begin() + p.offset);
      }
      Bytes record = files::encode_journal_record(sequence++, writes);
      // A record starts where journal_record_end puts it after the bytes so far, and zeros fill
      // the space between.
      journal.resize(files::journal_record_end(static_cast<uint32_t>(journal.size())), 0);
      journal.insert(journal.end(), record.begin(), record.end());
    }
    platform::Handle j;
    ASSERT_EQ(disk.create("/DISK/V.JNL", j), 0);
    ASSERT_EQ(disk.write(j, 0, journal.data(), static_cast<uint32_t>(journal.size())), 0);
    files::JournalView view;
    ASSERT_EQ(view.read(disk, names[0]), 0);
    for (int f = 0; f < 2; ++f) {
      EXPECT_EQ(view.length(extensions[f], lengths[f]), model[f].size()) << f;
      const Bytes file = disk.bytes(names[f]);
      // Every window of a few sizes, as the file's own read would get it
      // and then with the view laid over.
      for (uint32_t size : {1u, 7u, 64u, 600u})
        for (uint32_t offset = 0; offset < model[f].size() + 8; offset += 3) {
          Bytes out(size, 0xEE);
          // The count before the view is what the file alone can supply. For the case past the
          // end, 64 bytes at 297 start with 3, and lay_over must raise that to 64, with zeros over
          // the 0xEE filler from 310 on.
          uint32_t got = offset < file.size() ? std::min<uint32_t>(size, static_cast<uint32_t>(file.size()) - offset) : 0;
          // The clamp keeps the iterators inside the file when the window starts beyond its end.
          std::copy(file.begin() + std::min<size_t>(offset, file.size()), file.begin() + std::min<size_t>(offset, file.size()) + got,
                    out.begin());
          view.lay_over(extensions[f], offset, out.data(), size, got);
          const uint32_t want = offset < model[f].size() ? std::min<uint32_t>(size, static_cast<uint32_t>(model[f].size()) - offset) : 0;
          ASSERT_EQ(got, want) << f << " at " << offset << " size " << size;
          ASSERT_TRUE(std::equal(out.begin(), out.begin() + got, model[f].begin() + offset)) << f << " at " << offset;
        }
    }
  }
}

}  // namespace
}  // namespace kestrel::test
