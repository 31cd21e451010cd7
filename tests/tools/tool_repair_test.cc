// What a crash or a damaged header can leave, as `kestrel check` reports it
// and `kestrel rebuild` mends it from the records.
#include <gtest/gtest.h>

#include "runtime/files/redo_journal.h"
#include "tests/tools/address_fixture.h"
#include "tests/tools/tool_rig.h"

namespace kestrel::test {
namespace {

// Low byte first. The casts to uint8_t come before the shift because a plain char may be signed,
// and a byte of 0x80 or more would then spread ones over the high byte. The file must reach at
// least to at + 1.
uint16_t u16(const ToolFolder& folder, const std::string& name, size_t at) {
  std::string b = folder.read(name);
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Every case starts from the same file: three records, of which the second is deleted, so the
// header counts 3 slots and 1 deleted slot and the free chain begins at slot 2. The damage touches
// header fields only. The slots still tell the truth, and rebuild must bring each case back to the
// same contents.
TEST(ToolRepair, CheckNamesAndRebuildMendsWhatTheSlotsTell) {
  struct Case {
    const char* what;
    std::function<void(const ToolFolder&)> damage;
    std::string reported;  // a line of check's report
    int check_code;
  } cases[] = {
      {"a deleted slot the header does not count",
       [](const ToolFolder& f) {
         // The header now denies the deletion altogether, with neither a count nor a chain, while
         // slot 2 still carries its deleted mark.
         f.put_u32("ADDRCAT.DAT", 9, 0);   // deleted
         f.put_u32("ADDRCAT.DAT", 33, 0);  // free-chain head
       },
       "header: the number of deleted slots is 0, the slots say 1", 1},
      {"a free chain that names a live slot", [](const ToolFolder& f) { f.put_u32("ADDRCAT.DAT", 33, 1); },
       "free chain: slot 1 is on the free chain but holds a live record", 1},
      {"an appended slot the header does not count",
       [](const ToolFolder& f) {
         // The header is set back as if slot 3 had never been counted. Its bytes are still in the
         // file, and rebuild has to take "BO" in again rather than cut it off.
         f.put_u32("ADDRCAT.DAT", 5, 2);   // records
         f.put_u32("ADDRCAT.DAT", 25, 1);  // highest live
       },
       "bytes after the last record slot 2", 1},
      {"a header that counts a slot the file lacks", [](const ToolFolder& f) { f.put_u32("ADDRCAT.DAT", 5, 4); },
       "header: 4 record slots, but the file holds only 3", 1},
  };
  for (const Case& c : cases) {
    ToolFolder folder;
    ASSERT_EQ(folder.run({"create", "ADDRCAT"}).code, 0);
    folder.write("c.csv", "CAT_ABBR,CATEGORY\r\nWK,Work\r\nFR,Friends\r\nBO,Book club\r\n");
    ASSERT_EQ(folder.run({"import", "ADDRCAT.DAT", "--format", "csv", "c.csv"}).code, 0);
    delete_records(folder, "ADDRCAT.DAT", {2});
    // Kept for its length: at the end, a record put into the free slot must not have made the file
    // longer.
    std::string sound = folder.read("ADDRCAT.DAT");
    c.damage(folder);
    ToolRun checked = folder.run({"check", "ADDRCAT.DAT"});
    EXPECT_EQ(checked.code, c.check_code) << c.what << "\n" << checked.out << checked.err;
    EXPECT_TRUE(contains(checked.out, c.reported)) << c.what << "\n" << checked.out << checked.err;
    ToolRun mended = folder.run({"rebuild", "ADDRCAT.DAT"});
    EXPECT_EQ(mended.code, 0) << c.what << "\n" << mended.err;
    EXPECT_TRUE(contains(mended.out, "mended: ")) << c.what << "\n" << mended.out;
    ToolRun after = folder.run({"check", "ADDRCAT.DAT"});
    EXPECT_EQ(after.code, 0) << c.what << "\n" << after.out;
    // "BO" keeps its number 3, so rebuild leaves records in their slots and does not close the gap
    // at 2.
    EXPECT_EQ(folder.run({"dump", "ADDRCAT.DAT", "--csv"}).out,
              "RECORD,CAT:CAT_ABBR,CAT:CATEGORY\r\n1,WK,Work\r\n3,BO,Book club\r\n")
        << c.what;
    // The deleted slot is reused: the free chain leads to it again.
    folder.write("d.csv", "CAT_ABBR,CATEGORY\r\nFA,Family\r\n");
    ASSERT_EQ(folder.run({"import", "ADDRCAT.DAT", "--format", "csv", "d.csv"}).code, 0);
    EXPECT_TRUE(contains(folder.run({"dump", "ADDRCAT.DAT", "--csv"}).out, "2,FA,Family")) << c.what;
    // Equal length means the new record went into slot 2 and was not appended as slot 4.
    EXPECT_EQ(folder.read("ADDRCAT.DAT").size(), sound.size()) << c.what;
  }
}

TEST(ToolRepair, AnOrphanMemoBlockIsAWarningThatRebuildMends) {
  ToolFolder folder;
  make_address_book(folder, 3);
  std::string memo = folder.read("ADDRESS.MEM");
  folder.write("ADDRESS.MEM", memo + std::string(256, '\0'));  // a block no chain holds
  ToolRun checked = folder.run({"check", "ADDRESS.DAT"});
  // Wasted space harms no record, so check gives a warning and still ends with 0.
  EXPECT_EQ(checked.code, 0) << checked.out;
  EXPECT_TRUE(contains(checked.out, "warning: memo: 1 block(s) belong to no chain (wasted space)")) << checked.out;
  ToolRun mended = folder.run({"rebuild", "ADDRESS.DAT"});
  EXPECT_EQ(mended.code, 0) << mended.err;
  EXPECT_TRUE(contains(mended.out, "mended: memo: 1 block(s) belong to no chain")) << mended.out;
  ToolRun after = folder.run({"check", "ADDRESS.DAT"});
  EXPECT_FALSE(contains(after.out, "warning")) << after.out;
  // A sound file is left byte for byte.
  std::string data = folder.read("ADDRESS.DAT"), memo_now = folder.read("ADDRESS.MEM");
  ASSERT_EQ(folder.run({"rebuild", "ADDRESS.DAT"}).code, 0);
  EXPECT_EQ(folder.read("ADDRESS.DAT"), data);
  EXPECT_EQ(folder.read("ADDRESS.MEM"), memo_now);
}

TEST(ToolRepair, AJournalACrashLeftIsReportedAndReplayed) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRCAT"}).code, 0);
  folder.write("c.csv", "CAT_ABBR,CATEGORY\r\nWK,Work\r\n");
  ASSERT_EQ(folder.run({"import", "ADDRCAT.DAT", "--format", "csv", "c.csv"}).code, 0);
  uint32_t first_slot = folder.u32("ADDRCAT.DAT", 21);
  // The journal entry below overwrites the bytes at offsets 5 and 6 of the first slot. This makes
  // sure that they lie within that slot.
  ASSERT_GT(u16(folder, "ADDRCAT.DAT", 19), 7);
  // A statement whose record reached the journal but not the data file.
  std::vector<uint8_t> record = files::encode_journal_record(1, {{".DAT", first_slot + 5, {'O', 'K'}}});
  folder.write("ADDRCAT.JNL", std::string(record.begin(), record.end()));
  ToolRun checked = folder.run({"check", "ADDRCAT.DAT"});
  // Unlike the orphan block, a waiting journal counts as an error, because the data file lacks a
  // change that was recorded. Check only reports it; the rebuild that follows still finds the
  // statement to replay.
  EXPECT_EQ(checked.code, 1);
  EXPECT_TRUE(contains(checked.out, "holds statements a crash left")) << checked.out;
  ToolRun rebuilt = folder.run({"rebuild", "ADDRCAT.DAT"});
  EXPECT_EQ(rebuilt.code, 0) << rebuilt.err;
  EXPECT_TRUE(contains(rebuilt.out, "replayed 1 statement(s)")) << rebuilt.out;
  EXPECT_EQ(folder.run({"dump", "ADDRCAT.DAT", "--csv"}).out, "RECORD,CAT:CAT_ABBR,CAT:CATEGORY\r\n1,OK,Work\r\n");
  EXPECT_EQ(folder.run({"check", "ADDRCAT.DAT"}).code, 0);
  // The journal has to be gone once it is replayed, or the same statement would be waiting again
  // at the next run.
  EXPECT_FALSE(std::filesystem::exists(folder.dir() / "ADDRCAT.JNL"));
}

}  // namespace
}  // namespace kestrel::test
