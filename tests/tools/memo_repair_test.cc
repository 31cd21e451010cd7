// Notes of up to three memo blocks whose chains a power cut tangled, mended
// as `kestrel rebuild` mends them: every note reads as before, and every
// block then lies in one chain at most, each chain exactly as long as its
// note needs.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "platform/posix_file_system.h"
#include "runtime/files/file_statements.h"
#include "runtime/files/memo_file.h"
#include "runtime/values/storage.h"
#include "tests/files/files_rig.h"
#include "tools/kestrel_repair.h"

namespace kestrel::test {
namespace {

constexpr int kNoteLength = 700;

struct Notes : FilesRig {
  files::FileDeclaration d;
  Notes() {
    d = files::declare_file(g, "NOTES.DAT", "NOT")
            .attributes(files::kCreate | files::kReclaim | files::kMemo)
            .memo_label("NOTES")
            .text("NOT:NAME", 10)
            .memo("NOTES", kNoteLength)
            .done();
    finish();
  }
  files::OpenFile& state() { return e().file(d.file, "test"); }
  std::string path(const char* name) const { return dir.path + "/" + name; }
  // Every record's note as the engine reads it.
  std::vector<std::string> notes() {
    files::OPEN(e(), d.file);
    std::vector<std::string> out;
    for (uint32_t n = 1; n <= state().records; ++n) {
      m.int32_stack.push(static_cast<int32_t>(n));
      files::GET(e(), d.file, values::kInt32Top);
      out.emplace_back(reinterpret_cast<const char*>(state().memo.buffer), kNoteLength);
    }
    files::CLOSE(e(), d.file);
    return out;
  }
};

uint32_t block_at(uint32_t b) { return files::kMemoHeaderSize + (b - 1) * files::kMemoBlockSize; }

TEST(MemoRepair, TangledChainsOfLongNotesComeApartAndEveryNoteReadsAsBefore) {
  // Records 1, 2, 3 with notes of three, two and one blocks: blocks 1-3,
  // 4-5 and 6.
  const struct {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> links;  // block -> new next block
    uint32_t record = 0, first = 0;                    // a record's slot made to name another first block
  } cases[] = {
      {"a chain that joins another in its middle", {{4, 2}}},
      {"a chain that joins another at its last block", {{6, 5}}},
      {"a one-block note whose block links to itself", {{6, 6}}},
      {"a chain that loops back after its note", {{3, 1}}},
      {"two records on one first block", {}, 3, 4},
  };
  for (const auto& c : cases) {
    Notes rig;
    files::CREATE(rig.e(), rig.d.file);
    for (size_t length : {600, 400, 100}) {
      std::string note;
      for (size_t i = 0; i < length; ++i) note += static_cast<char>('a' + (i * 7 + length) % 26);
      note.resize(kNoteLength, ' ');
      std::memcpy(rig.state().memo.buffer, note.data(), kNoteLength);
      files::ADD(rig.e(), rig.d.file);
    }
    files::CLOSE(rig.e(), rig.d.file);
    std::vector<uint8_t> memo = file_bytes(rig.path("NOTES.MEM"));
    ASSERT_EQ(memo.size(), block_at(7)) << c.what;
    for (auto [block, next] : c.links) values::put_u32(&memo[block_at(block)], next);
    write_bytes(rig.path("NOTES.MEM"), memo);
    platform::PosixFileSystem fs;
    tool::SlotSurvey slots;
    ASSERT_EQ(tool::survey_slots(fs, rig.path("NOTES.DAT"), false, 0, false, slots), 0);
    if (c.record) {
      std::vector<uint8_t> data = file_bytes(rig.path("NOTES.DAT"));
      values::put_u32(&data[slots.memo_owners[c.record - 1].link_offset], c.first);
      write_bytes(rig.path("NOTES.DAT"), data);
      slots.memo_owners[c.record - 1].link = c.first;
    }
    const std::vector<std::string> before = rig.notes();

    std::vector<std::string> findings;
    ASSERT_EQ(tool::survey_memos(fs, rig.path("NOTES.MEM"), rig.path("NOTES.DAT"), {kNoteLength, false, 0},
                                 slots.memo_owners, true, findings),
              0)
        << c.what;
    EXPECT_FALSE(findings.empty()) << c.what;
    EXPECT_EQ(rig.notes(), before) << c.what;
    // The chains as they now lie: none shares a block, none runs on.
    tool::SlotSurvey after;
    ASSERT_EQ(tool::survey_slots(fs, rig.path("NOTES.DAT"), false, 0, false, after), 0);
    memo = file_bytes(rig.path("NOTES.MEM"));
    std::set<uint32_t> held;
    for (size_t r = 0; r < after.memo_owners.size(); ++r) {
      size_t length = 0;
      for (uint32_t b = after.memo_owners[r].link; b != 0 && length <= 3; b = values::get_u32(&memo[block_at(b)])) {
        ++length;
        EXPECT_TRUE(held.insert(b).second) << c.what << ": block " << b << " again in record " << r + 1;
      }
      const size_t text = before[r].find_last_not_of(' ') + 1;
      EXPECT_EQ(length, (text + files::kMemoTextSize - 1) / files::kMemoTextSize) << c.what << ": record " << r + 1;
    }
    findings.clear();
    ASSERT_EQ(tool::survey_memos(fs, rig.path("NOTES.MEM"), rig.path("NOTES.DAT"), {kNoteLength, false, 0},
                                 after.memo_owners, false, findings),
              0);
    EXPECT_TRUE(findings.empty()) << c.what << ": " << findings.front();
  }
}

}  // namespace
}  // namespace kestrel::test
