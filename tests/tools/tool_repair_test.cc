// What a crash or a damaged header can leave, as `kestrel check` reports it
// and `kestrel rebuild` mends it from the records.
#include <gtest/gtest.h>

#include <map>

#include "runtime/files/redo_journal.h"
#include "tests/tools/address_fixture.h"
#include "tests/tools/tool_rig.h"

namespace kestrel::test {
namespace {

// Each test builds a sound file with the tool, then damages it by writing numbers at fixed
// offsets, adding a memo block or leaving a journal. The path is the same each time: check has to
// report the damage, rebuild has to mend it, and a second check has to find it gone. Where records
// matter, the CSV dump shows that they came through with their numbers and values. This reader
// takes two bytes, low byte first, and both have to lie inside the file.
uint16_t u16(const ToolFolder& folder, const std::string& name, size_t at) {
  std::string b = folder.read(name);
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

TEST(ToolRepair, CheckNamesAndRebuildMendsWhatTheSlotsTell) {
  // All cases start from three slots with slot 2 deleted: three records counted, one deleted, and
  // slot 2 alone on the free chain. Each damage makes the header disagree with those slots, which
  // stay as they are.
  struct Case {
    const char* what;
    std::function<void(const ToolFolder&)> damage;
    std::string reported;  // a line of check's report
    int check_code;
  } cases[] = {
      {"a deleted slot the header does not count",
       [](const ToolFolder& f) {
         // Both numbers go to 0 together, so the header agrees with itself and only the slots show
         // that one is deleted.
         f.put_u32("ADDRCAT.DAT", 9, 0);   // deleted
         f.put_u32("ADDRCAT.DAT", 33, 0);  // free-chain head
       },
       "header: the number of deleted slots is 0, the slots say 1", 1},
      {"a free chain that names a live slot", [](const ToolFolder& f) { f.put_u32("ADDRCAT.DAT", 33, 1); },
       "free chain: slot 1 is on the free chain but holds a live record", 1},
      {"an appended slot the header does not count",
       [](const ToolFolder& f) {
         // With two records counted, slot 3 becomes bytes past the end. The highest live record is
         // then 1, because slot 2 is deleted.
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
    // Taken after the deletion and before the damage; its size is the measure for the last line of
    // the loop.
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
    // Records 1 and 3 keep their numbers: rebuild mends the counts and chains without moving a
    // record into the gap.
    EXPECT_EQ(folder.run({"dump", "ADDRCAT.DAT", "--csv"}).out,
              "RECORD,CAT:CAT_ABBR,CAT:CATEGORY\r\n1,WK,Work\r\n3,BO,Book club\r\n")
        << c.what;
    // The deleted slot is reused: the free chain leads to it again.
    folder.write("d.csv", "CAT_ABBR,CATEGORY\r\nFA,Family\r\n");
    ASSERT_EQ(folder.run({"import", "ADDRCAT.DAT", "--format", "csv", "d.csv"}).code, 0);
    EXPECT_TRUE(contains(folder.run({"dump", "ADDRCAT.DAT", "--csv"}).out, "2,FA,Family")) << c.what;
    // The new record went into slot 2, so the file is no longer than before. Had it been appended,
    // there would be a fourth slot.
    EXPECT_EQ(folder.read("ADDRCAT.DAT").size(), sound.size()) << c.what;
  }
}

TEST(ToolRepair, AnOrphanMemoBlockIsAWarningThatRebuildMends) {
  ToolFolder folder;
  make_address_book(folder, 3);
  std::string memo = folder.read("ADDRESS.MEM");
  // Blocks are 256 bytes, so this adds exactly one, and neither a record nor the free chain leads
  // to it.
  folder.write("ADDRESS.MEM", memo + std::string(256, '\0'));  // a block no chain holds
  ToolRun checked = folder.run({"check", "ADDRESS.DAT"});
  // Wasted space is only a warning, so the code stays 0; the damage in the other tests gives 1.
  EXPECT_EQ(checked.code, 0) << checked.out;
  EXPECT_TRUE(contains(checked.out, "warning: memo: 1 block(s) belong to no chain (wasted space)")) << checked.out;
  ToolRun mended = folder.run({"rebuild", "ADDRESS.DAT"});
  EXPECT_EQ(mended.code, 0) << mended.err;
  EXPECT_TRUE(contains(mended.out, "mended: memo: 1 block(s) belong to no chain")) << mended.out;
  ToolRun after = folder.run({"check", "ADDRESS.DAT"});
  // The text has to be searched, since the exit code was 0 before the rebuild too.
  EXPECT_FALSE(contains(after.out, "warning")) << after.out;
  // A sound file is left byte for byte.
  std::string data = folder.read("ADDRESS.DAT"), memo_now = folder.read("ADDRESS.MEM");
  ASSERT_EQ(folder.run({"rebuild", "ADDRESS.DAT"}).code, 0);
  EXPECT_EQ(folder.read("ADDRESS.DAT"), data);
  EXPECT_EQ(folder.read("ADDRESS.MEM"), memo_now);
}

// The memo chains a power cut can leave when the cut of a chain or the
// free chain's header never reached the disk: a chain that runs on past
// its note (into a blank block, another note or the free chain) and two
// notes on one block. Check names each; rebuild gives every record a chain
// of its own that ends with its note, and every note reads as before.
TEST(ToolRepair, MemoChainsThatRunOnOrShareBlocksAreReportedAndRebuiltApart) {
  // Reads and rewrites memo links straight in the files. It keeps a reference to the folder, which
  // has to outlive it, and its methods are const even where they write, because the cases receive
  // it as const.
  struct Memo {
    const ToolFolder& f;
    // The offset of a record's memo link, one byte into its slot. The header gives the first
    // slot's offset at 21 and the slot length at 19. If these were 1000 and 300, the link of
    // record 3 would be at 1000 + 2 * 300 + 1 = 1601.
    uint32_t slot(uint32_t record) const {
      return f.u32("ADDRESS.DAT", 21) + (record - 1) * u16(f, "ADDRESS.DAT", 19) + 1;
    }
    uint32_t link(uint32_t record) const { return f.u32("ADDRESS.DAT", slot(record)); }
    void relink(uint32_t record, uint32_t block) const { f.put_u32("ADDRESS.DAT", slot(record), block); }
    // Blocks are numbered from 1 and follow a 6-byte header, and each begins with the number of
    // the next one. Block 3 starts at 6 + 2 * 256 = 518.
    void chain(uint32_t block, uint32_t next) const { f.put_u32("ADDRESS.MEM", 6 + (block - 1) * 256, next); }
    uint32_t free_head() const { return f.u32("ADDRESS.MEM", 2); }
    // Returns the number of the added block: a file of 1286 bytes holds (1286 - 6) / 256 = 5
    // blocks, so the new one is 6. Its zero link ends any chain that is led into it.
    uint32_t append_blank() const {
      const std::string memo = f.read("ADDRESS.MEM");
      f.write("ADDRESS.MEM", memo + std::string(256, '\0'));
      return static_cast<uint32_t>((memo.size() - 6) / 256 + 1);
    }
  };
  // Block numbers are known only once the book is made, so the expected lines hold placeholders
  // that the loop fills in.
  struct Case {
    const char* what;
    std::function<void(const Memo&)> damage;
    std::vector<std::string> reported;  // lines of check's report, with {3} {6} {9} for blocks of those records
  } cases[] = {
      {"a chain running on into a blank block", [](const Memo& m) { m.chain(m.link(3), m.append_blank()); },
       {"memo: the chain of record 3 runs on past its note: 2 block(s), the note needs 1"}},
      {"a chain running on into another note", [](const Memo& m) { m.chain(m.link(3), m.link(6)); },
       {"memo: the chain of record 3 runs on past its note: 2 block(s), the note needs 1",
        "memo: block {6} is shared by record 3 and record 6"}},
      {"a chain running on into the free chain", [](const Memo& m) { m.chain(m.link(3), m.free_head()); },
       {"memo: the chain of record 3 runs on past its note: 2 block(s), the note needs 1",
        "memo: block {9} is shared by record 3 and the free chain"}},
      {"two notes on one block", [](const Memo& m) { m.relink(6, m.link(3)); },
       {"memo: block {3} is shared by record 3 and record 6"}},
      {"a blank note's chain", [](const Memo& m) { m.relink(1, m.append_blank()); },
       {"memo: the chain of record 1 runs on past its note: 1 block(s), the note needs none"}},
  };
  for (const Case& c : cases) {
    ToolFolder folder;
    make_address_book(folder, 12);
    const Memo m{folder};
    std::map<std::string, std::string> blocks;
    // Read before the deletion and the damage: record 9 is still live here, and record 6 still has
    // its own block, which the case with two notes on one block takes from it.
    for (uint32_t r : {3, 6, 9}) blocks["{" + std::to_string(r) + "}"] = std::to_string(m.link(r));
    delete_records(folder, "ADDRESS.DAT", {9});  // its block heads the free chain
    c.damage(m);
    // Dumped after the damage on purpose. When records 3 and 6 share a block, both read the same
    // note, and rebuild has to give each a block with that text; it cannot bring back the note
    // that record 6 lost.
    const std::string notes = folder.run({"dump", "ADDRESS.DAT", "--csv"}).out;
    ToolRun checked = folder.run({"check", "ADDRESS.DAT"});
    EXPECT_EQ(checked.code, 1) << c.what << "\n" << checked.out << checked.err;
    for (std::string line : c.reported) {
      for (const auto& [name, block] : blocks)
        if (size_t at = line.find(name); at != std::string::npos) line.replace(at, name.size(), block);
      EXPECT_TRUE(contains(checked.out, line)) << c.what << ": " << line << "\n" << checked.out;
    }
    ToolRun mended = folder.run({"rebuild", "ADDRESS.DAT"});
    EXPECT_EQ(mended.code, 0) << c.what << "\n" << mended.err;
    EXPECT_TRUE(contains(mended.out, "mended: memo: ")) << c.what << "\n" << mended.out;
    ToolRun after = folder.run({"check", "ADDRESS.DAT"});
    EXPECT_EQ(after.code, 0) << c.what << "\n" << after.out;
    // Blocks cut off a chain have to be put to use or freed; left lying, they would show up as the
    // orphan warning.
    EXPECT_FALSE(contains(after.out, "warning")) << c.what << "\n" << after.out;
    EXPECT_EQ(folder.run({"dump", "ADDRESS.DAT", "--csv"}).out, notes) << c.what;
    // Each note is its record's own: deleting record 3 frees only its chain.
    delete_records(folder, "ADDRESS.DAT", {3});
    ToolRun last = folder.run({"check", "ADDRESS.DAT"});
    EXPECT_EQ(last.code, 0) << c.what << "\n" << last.out;
    std::string without_3 = notes;
    // Cuts the row of record 3 with its line end. If "\r\n3," is at 100 and "\r\n4," at 140, 40
    // characters go from 102 on, and the row of record 4 moves up into the place.
    without_3.erase(without_3.find("\r\n3,") + 2, without_3.find("\r\n4,") - without_3.find("\r\n3,"));
    EXPECT_EQ(folder.run({"dump", "ADDRESS.DAT", "--csv"}).out, without_3) << c.what;
  }
}

TEST(ToolRepair, AJournalACrashLeftIsReportedAndReplayed) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRCAT"}).code, 0);
  folder.write("c.csv", "CAT_ABBR,CATEGORY\r\nWK,Work\r\n");
  ASSERT_EQ(folder.run({"import", "ADDRCAT.DAT", "--format", "csv", "c.csv"}).code, 0);
  uint32_t first_slot = folder.u32("ADDRCAT.DAT", 21);
  // The journal entry below writes bytes 5 and 6 of the slot, so the slot has to be long enough to
  // hold them.
  ASSERT_GT(u16(folder, "ADDRCAT.DAT", 19), 7);
  // A statement whose record reached the journal but not the data file.
  std::vector<uint8_t> record = files::encode_journal_record(1, {{".DAT", first_slot + 5, {'O', 'K'}}});
  // Those two bytes are the abbreviation of record 1, so replaying turns "WK" into "OK" and leaves
  // "Work" alone.
  folder.write("ADDRCAT.JNL", std::string(record.begin(), record.end()));
  ToolRun checked = folder.run({"check", "ADDRCAT.DAT"});
  // check only reports the journal; it is still there for rebuild to replay.
  EXPECT_EQ(checked.code, 1);
  EXPECT_TRUE(contains(checked.out, "holds statements a crash left")) << checked.out;
  ToolRun rebuilt = folder.run({"rebuild", "ADDRCAT.DAT"});
  EXPECT_EQ(rebuilt.code, 0) << rebuilt.err;
  EXPECT_TRUE(contains(rebuilt.out, "replayed 1 statement(s)")) << rebuilt.out;
  EXPECT_EQ(folder.run({"dump", "ADDRCAT.DAT", "--csv"}).out, "RECORD,CAT:CAT_ABBR,CAT:CATEGORY\r\n1,OK,Work\r\n");
  EXPECT_EQ(folder.run({"check", "ADDRCAT.DAT"}).code, 0);
  // The journal has to go once it is replayed, or the statement would be found and reported again.
  EXPECT_FALSE(std::filesystem::exists(folder.dir() / "ADDRCAT.JNL"));
}

}  // namespace
}  // namespace kestrel::test
