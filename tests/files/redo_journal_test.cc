// Reading a journal back: the whole records in sequence, and nothing of a
// record that is cut short, damaged, or left from before.
#include <gtest/gtest.h>

#include "runtime/files/redo_journal.h"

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

}  // namespace
}  // namespace kestrel::test
