// Reading a journal back: the whole records in sequence, and nothing of a
// record that is cut short, damaged, or left from before.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace kestrel::test
