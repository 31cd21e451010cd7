// The writes a bulk add holds back: read back while held, written out in
// the order that keeps the files whole, dropped after a failed write-out.
#include "runtime/files/gathered_writes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/posix_file_system.h"
#include "tests/files/fault_file_system.h"
#include "tests/files/files_rig.h"

namespace kestrel::test {
namespace {

using files::GatheredWrites;

// Remembers every write that reaches the files: handle and offset.
class WriteLog : public FaultFileSystem {
 public:
  using FaultFileSystem::FaultFileSystem;
  std::vector<std::pair<platform::Handle, uint32_t>> log;
  int write(platform::Handle h, uint32_t offset, const void* buffer, uint32_t count) override {
    int rc = FaultFileSystem::write(h, offset, buffer, count);
    if (rc == 0) log.emplace_back(h, offset);
    return rc;
  }
};

struct Pair {
  TempDir dir;
  platform::PosixFileSystem disk;
  WriteLog log{disk};
  platform::Handle memo = platform::kNoHandle, data = platform::kNoHandle;
  Pair() {
    EXPECT_EQ(disk.create(dir.path + "/F.MEM", memo), 0);
    EXPECT_EQ(disk.create(dir.path + "/F.DAT", data), 0);
    EXPECT_EQ(disk.write(memo, 0, "MMMMMM", 6), 0);
    EXPECT_EQ(disk.write(data, 0, "HEADER--", 8), 0);
  }
  std::string bytes(const std::string& name) {
    std::vector<uint8_t> b = file_bytes(dir.path + "/" + name);
    return std::string(b.begin(), b.end());
  }
};

// Record n of the data file (8 bytes after the 8-byte header) and its memo
// block (6 bytes after the memo header).
void add(GatheredWrites& g, Pair& p, int n) {
  std::string memo = "memo" + std::to_string(n % 10) + "!";
  std::string slot = "record" + std::to_string(n % 10) + ";";
  std::string header = "HEAD" + std::to_string(1000 + n);
  ASSERT_EQ(g.write(p.memo, 6 + 6 * (n - 1), memo.data(), 6), 0);
  ASSERT_EQ(g.write(p.data, 8 + 8 * (n - 1), slot.data(), 8), 0);
  ASSERT_EQ(g.write(p.data, 0, header.data(), 8), 0);
}

TEST(GatheredWrites, HeldBytesAreReadBackAndWrittenOutMemoFirstAndEachFileFromItsEnd) {
  Pair p;
  GatheredWrites g(p.log, 1 << 20);
  ASSERT_EQ(g.gather(p.memo), 0);
  ASSERT_EQ(g.gather(p.data), 0);
  for (int n = 1; n <= 3; ++n) add(g, p, n);
  EXPECT_TRUE(p.log.log.empty()) << "nothing reaches the files while held";
  uint32_t size = 0;
  ASSERT_EQ(g.size(p.data, size), 0);
  EXPECT_EQ(size, 32u);
  // A read across the header and the held records sees the latest bytes.
  char got[20] = {};
  uint32_t n = 0;
  ASSERT_EQ(g.read(p.data, 4, got, 20, n), 0);
  EXPECT_EQ(std::string(got, n), "1003record1;record2;");
  ASSERT_EQ(g.read(p.data, 30, got, 10, n), 0);
  EXPECT_EQ(std::string(got, n), "3;") << "the file ends where the held bytes end";

  ASSERT_EQ(g.release(), 0);
  EXPECT_EQ(p.bytes("F.DAT"), "HEAD1003record1;record2;record3;");
  EXPECT_EQ(p.bytes("F.MEM"), "MMMMMMmemo1!memo2!memo3!");
  // The memo file first; the data file's records before its header.
  ASSERT_EQ(p.log.log.size(), 3u);
  EXPECT_EQ(p.log.log[0], std::make_pair(p.memo, 6u));
  EXPECT_EQ(p.log.log[1], std::make_pair(p.data, 8u));
  EXPECT_EQ(p.log.log[2], std::make_pair(p.data, 0u));
  // Released: writes go straight to the files again.
  ASSERT_EQ(g.write(p.data, 0, "HEADnext", 8), 0);
  EXPECT_EQ(p.log.log.size(), 4u);
}

TEST(GatheredWrites, TheBoundWritesOutInPiecesAndAFailedWriteOutDropsTheRest) {
  Pair p;
  GatheredWrites g(p.log, 200);
  ASSERT_EQ(g.gather(p.memo), 0);
  ASSERT_EQ(g.gather(p.data), 0);
  for (int n = 1; n <= 20; ++n) add(g, p, n);
  EXPECT_FALSE(p.log.log.empty()) << "more than the bound is written out before the release";
  EXPECT_LT(p.log.log.size(), 20u) << "in pieces, not a write per record";
  // What reached the files is whole records, counted by the header.
  ASSERT_EQ(g.release(), 0);
  std::string data = p.bytes("F.DAT");
  EXPECT_EQ(data.substr(0, 8), "HEAD1020");
  EXPECT_EQ(data.size(), 8u + 20 * 8);

  // A write-out that fails: the data file gets nothing after the memo
  // file's failure, and the failure is returned.
  Pair q;
  GatheredWrites h(q.log, 1 << 20);
  ASSERT_EQ(h.gather(q.memo), 0);
  ASSERT_EQ(h.gather(q.data), 0);
  for (int n = 1; n <= 3; ++n) add(h, q, n);
  q.log.write_error = 112;
  q.log.failures = 1;
  EXPECT_EQ(h.release(), 112);
  EXPECT_EQ(q.bytes("F.DAT"), "HEADER--");
  EXPECT_EQ(q.bytes("F.MEM"), "MMMMMM");
  uint32_t size = 0;
  ASSERT_EQ(h.size(q.data, size), 0);
  EXPECT_EQ(size, 8u) << "the length is the file's again";
}

}  // namespace
}  // namespace kestrel::test
