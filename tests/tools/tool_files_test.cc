// The tool as a program: help, create, info and dump.
#include <gtest/gtest.h>

#include "tests/tools/address_fixture.h"
#include "tests/tools/tool_rig.h"

namespace kestrel::test {
namespace {

// Help is a success: it goes to standard output with code 0, where a wrong command line gives 64
// and complains on standard error.
TEST(ToolProgram, HelpForTheToolAndEachCommand) {
  ToolFolder folder;
  ToolRun all = folder.run({"--help"});
  EXPECT_EQ(all.code, 0);
  for (const char* c : {"info", "dump", "check", "rebuild", "create", "export", "import"}) {
    EXPECT_TRUE(contains(all.out, std::string("kestrel ") + c)) << c;
    ToolRun one = folder.run({c, "--help"});
    EXPECT_EQ(one.code, 0) << c;
    EXPECT_TRUE(contains(one.out, std::string("kestrel ") + c)) << c;
  }
}

// The folder is empty, so A.DAT does not exist. Code 64 in place of the 2 of a missing file shows
// that the arguments are refused before any file is opened.
TEST(ToolProgram, RefusesAWrongCommandLine) {
  ToolFolder folder;
  struct Case {
    std::vector<std::string> args;
    std::string complaint;
  } cases[] = {
      {{}, "Usage:"},
      {{"frobnicate"}, "unknown command"},
      {{"dump"}, "expected 1 argument"},
      {{"dump", "A.DAT", "--sideways"}, "unknown option --sideways"},
      {{"dump", "A.DAT", "--order"}, "--order needs a value"},
      {{"export", "A.DAT"}, "--format csv or --format vcard"},
      {{"create", "PEOPLE"}, "is not ADDRESS, ADDRST, ADDRCAT or ADDRDEF"},
  };
  for (const Case& c : cases) {
    ToolRun r = folder.run(c.args);
    EXPECT_EQ(r.code, 64) << c.complaint;
    EXPECT_TRUE(contains(r.err, c.complaint)) << r.err;
  }
}

// The sizes are those of files without records, or for ADDRDEF as create leaves it. ADDRST has an
// 85-byte header, two field descriptors of 27 bytes and two key descriptors of 25, 189 in all. The
// 79 bytes of ADDRCAT are two fields and one key.
TEST(ToolProgram, CreatesTheFourFilesAsDeclared) {
  ToolFolder folder;
  struct Case {
    const char* name;
    size_t data_length;
    const char* attributes;
  } cases[] = {
      {"ADDRESS", 513, "0x00A8"},
      {"ADDRST", 85 + 2 * 27 + 2 * 25, "0x00A0"},
      {"ADDRCAT", 85 + 79, "0x00A0"},
      {"ADDRDEF", 85 + 45, "0x0066"},
  };
  for (const Case& c : cases) {
    ToolRun r = folder.run({"create", c.name});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string file = std::string(c.name) + ".DAT";
    EXPECT_EQ(folder.read(file).size(), c.data_length) << c.name;
    ToolRun info = folder.run({"info", file});
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_TRUE(contains(info.out, std::string("Attributes      ") + c.attributes)) << info.out;
    EXPECT_EQ(folder.run({"check", file}).code, 0) << c.name;
  }
  // A record has to be in the file, or a create that wrote over it would leave nothing to notice.
  folder.write("c.csv", "CAT_ABBR,CATEGORY\r\nFR,Friends\r\n");
  ASSERT_EQ(folder.run({"import", "ADDRCAT.DAT", "--format", "csv", "c.csv"}).code, 0);
  std::string kept = folder.read("ADDRCAT.DAT");
  ToolRun again = folder.run({"create", "ADDRCAT"});
  EXPECT_EQ(again.code, 64);
  EXPECT_TRUE(contains(again.err, "exists; --replace")) << again.err;
  EXPECT_EQ(folder.read("ADDRCAT.DAT"), kept) << "create wrote over a file of records";
  // With --replace the record is gone and the file is back to 164 bytes.
  EXPECT_EQ(folder.run({"create", "ADDRCAT", "--replace"}).code, 0);
  EXPECT_EQ(folder.read("ADDRCAT.DAT").size(), 85u + 79u);
  // An empty key file is two blocks of 512 bytes.
  EXPECT_EQ(folder.read("ADDRESS.K01").size(), 1024u);
  EXPECT_EQ(folder.read("ADDRESS.MEM").size(), 6u);
  EXPECT_EQ(folder.read("ADDRST.K02").size(), 1024u);
}

// Twelve people less record 4 leave 11 live records and a free chain that starts at 4. A node
// takes 9 entries, so 11 need two leaves and a root over them: 3 nodes on 2 levels.
TEST(ToolProgram, InfoShowsTheHeaderDescriptorsAndKeyFiles) {
  ToolFolder folder;
  make_address_book(folder, 12);
  delete_records(folder, "ADDRESS.DAT", {4});
  ToolRun r = folder.run({"info", "ADDRESS.DAT"});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* line : {"Records         12 slots, 1 deleted, 11 live", "Record length   175", "Data offset     513",
                           "Free chain      4", "Memo length     160", "Prefix          ADD",
                           "Changed         2026-12-22 14:30:", "ADD:HPHONE       pictured text   offset  132",
                           "ADD:NAME_KEY     flags 0x30 (key, duplicates allowed, upper-cased), length 50",
                           "\"p(###) ###-####p\"", "11 entries, 3 nodes, 2 levels, 9 entries per node"})
    EXPECT_TRUE(contains(r.out, line)) << line << "\n" << r.out;
}

// The password reaches the tool through the environment, and create and each later command must be
// given the same one.
TEST(ToolProgram, TheSettingsFileNeedsItsOwnerPassword) {
  ToolFolder folder;
  ASSERT_EQ(folder
                .run({"create", "ADDRDEF", "--heading", "Family addresses", "--mode", "mono"},
                     "KESTREL_OWNER_PASSWORD=Sesame")
                .code,
            0);
  ToolRun good = folder.run({"dump", "ADDRDEF.DAT"}, "KESTREL_OWNER_PASSWORD=Sesame");
  EXPECT_EQ(good.code, 0) << good.err;
  EXPECT_TRUE(contains(good.out, "DEF:HEADING       Family addresses")) << good.out;
  EXPECT_TRUE(contains(good.out, "DEF:COLOR_MODE    M")) << good.out;
  // Runs without the variable, so the file cannot be opened and the code is 2, not the 1 of a
  // finding.
  ToolRun wrong = folder.run({"check", "ADDRDEF.DAT"});
  EXPECT_EQ(wrong.code, 2);
  EXPECT_TRUE(contains(wrong.err, "INVALID DATA FILE")) << wrong.err;
  // Neither the successful run nor the refused one may print the password.
  for (const ToolRun& r : {good, wrong}) EXPECT_FALSE(contains(r.out + r.err, "Sesame"));
  // The heading shows in the dump above but must not stand readable in the file.
  EXPECT_FALSE(contains(folder.read("ADDRDEF.DAT"), "Family")) << "the settings record is not enciphered";
}

TEST(ToolProgram, DumpsInFileOrderKeyOrderAndWithDeletedSlots) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRCAT"}).code, 0);
  folder.write("c.csv", "CAT_ABBR,CATEGORY\r\nWK,Work\r\nFR,Friends\r\nBO,Book club\r\n");
  ASSERT_EQ(folder.run({"import", "ADDRCAT.DAT", "--format", "csv", "c.csv"}).code, 0);
  // Record 2 is "FR". Its slot stays in the file, so the records around it keep the numbers 1 and
  // 3.
  delete_records(folder, "ADDRCAT.DAT", {2});
  ToolRun file_order = folder.run({"dump", "ADDRCAT.DAT", "--csv"});
  EXPECT_EQ(file_order.out, "RECORD,CAT:CAT_ABBR,CAT:CATEGORY\r\n1,WK,Work\r\n3,BO,Book club\r\n");
  ToolRun with_deleted = folder.run({"dump", "ADDRCAT.DAT", "--csv", "--deleted"});
  EXPECT_EQ(
      with_deleted.out,
      "RECORD,STATUS,CAT:CAT_ABBR,CAT:CATEGORY\r\n1,live,WK,Work\r\n2,deleted,FR,Friends\r\n3,live,BO,Book club\r\n");
  // Such a dump imported again gives the live records only.
  folder.write("dumped.csv", with_deleted.out);
  // A second folder, because the copy has the same file name. Importing numbers the records
  // afresh: "BO" was record 3 here and becomes record 2 there.
  std::filesystem::create_directories(folder.dir() / "copy");
  ASSERT_EQ(folder.run({"create", "ADDRCAT", "--dir", "copy"}).code, 0);
  ToolRun imported = folder.run({"import", "copy/ADDRCAT.DAT", "--format", "csv", "dumped.csv"});
  EXPECT_TRUE(contains(imported.err, "dumped.csv record 2: not added: a deleted slot (STATUS deleted)"))
      << imported.err;
  EXPECT_EQ(folder.run({"dump", "copy/ADDRCAT.DAT", "--csv"}).out,
            "RECORD,CAT:CAT_ABBR,CAT:CATEGORY\r\n1,WK,Work\r\n2,BO,Book club\r\n");
  // The key puts "BO" before "WK", so record 3 comes ahead of record 1, the reverse of file order.
  ToolRun key_order = folder.run({"dump", "ADDRCAT.DAT", "--order", "KEY_CAT_ABBR"});
  EXPECT_EQ(key_order.code, 0);
  EXPECT_LT(key_order.out.find("RECORD 3"), key_order.out.find("RECORD 1")) << key_order.out;
  // An unknown key name is a mistake in the command line, so it gives 64 and not 2. Below, --order
  // is given a key by its number.
  EXPECT_EQ(folder.run({"dump", "ADDRCAT.DAT", "--order", "NO_SUCH_KEY"}).code, 64);
  // A header that counts far more slots than the file holds is refused
  // (an offset from it would wrap onto another record); check names the
  // fault and rebuild mends it from the slots.
  folder.put_u32("ADDRCAT.DAT", 5, 0xFFFFFF00u);
  ToolRun damaged = folder.run({"dump", "ADDRCAT.DAT", "--order", "1", "--deleted", "--csv"});
  EXPECT_EQ(damaged.code, 2);
  EXPECT_TRUE(contains(damaged.err, "INVALID DATA FILE")) << damaged.err;
  ToolRun checked = folder.run({"check", "ADDRCAT.DAT"});
  EXPECT_EQ(checked.code, 1);
  EXPECT_TRUE(contains(checked.out, "header: 4294967040 record slots, but the file holds only 3")) << checked.out;
  ToolRun mended = folder.run({"rebuild", "ADDRCAT.DAT"});
  EXPECT_EQ(mended.code, 0) << mended.err;
  EXPECT_TRUE(contains(mended.out, "mended: header: 4294967040 record slots")) << mended.out;
  EXPECT_EQ(folder.run({"check", "ADDRCAT.DAT"}).code, 0);
  // The rebuild restores the count without clearing out deleted slots: record 2 is still listed as
  // deleted, with its text intact.
  ToolRun repaired = folder.run({"dump", "ADDRCAT.DAT", "--order", "1", "--deleted", "--csv"});
  EXPECT_TRUE(contains(repaired.out, "2,deleted,FR,Friends\r\n")) << repaired.out;
}

TEST(ToolProgram, ReadsButDoesNotWriteFilesAnotherProgramHoldsOpen) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRCAT"}).code, 0);
  // Keeps the file open for writing until the test ends, so both runs below meet a file that is in
  // use.
  tool::Session holder(folder.dir().string());
  int code = 0;
  ASSERT_EQ(holder.declare_existing("ADDRCAT.DAT", code), "");
  ASSERT_EQ(tool::open_target(holder, tool::Access::Write), "");
  // Reading beside the holder works, while the import, which has to write, is turned away with
  // code 2.
  EXPECT_EQ(folder.run({"check", "ADDRCAT.DAT"}).code, 0);
  folder.write("c.csv", "CAT_ABBR,CATEGORY\r\nFR,Friends\r\n");
  ToolRun r = folder.run({"import", "ADDRCAT.DAT", "--format", "csv", "c.csv"});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(contains(r.err, "FILE OPENED READ-ONLY")) << r.err;
}

// PLACES is not one of the four names the tool can create, so its fields and keys have to come
// from the descriptors stored in the file.
TEST(ToolProgram, AFileWithTheCreateAttributeDescribesItself) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRST"}).code, 0);
  folder.write("s.csv", "STATE_NAME,STATE_ABBR\r\nIllinois,IL\r\nOhio,OH\r\n");
  ASSERT_EQ(folder.run({"import", "ADDRST.DAT", "--format", "csv", "s.csv"}).code, 0);
  // The key files are found by the data file's base name, so all three are copied under the new
  // one.
  for (const char* ext : {".DAT", ".K01", ".K02"})
    folder.copy(std::string("ADDRST") + ext, std::string("PLACES") + ext);
  ToolRun info = folder.run({"info", "PLACES.DAT"});
  ASSERT_EQ(info.code, 0) << info.err;
  EXPECT_TRUE(contains(info.out, "Declared by     its own descriptors")) << info.out;
  ToolRun dump = folder.run({"dump", "PLACES.DAT", "--order", "2", "--csv"});
  EXPECT_EQ(dump.out, "RECORD,STA:STATE_NAME,STA:STATE_ABBR\r\n1,Illinois,IL\r\n2,Ohio,OH\r\n");
  EXPECT_EQ(folder.run({"check", "PLACES.DAT"}).code, 0);
  // Damaged descriptors are refused, not followed into a crash.
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  for (const char* ext : {".DAT", ".K01", ".MEM"})
    folder.copy(std::string("ADDRESS") + ext, std::string("PEOPLE") + ext);
  // Sound copies to start each damage from.
  std::string places = folder.read("PLACES.DAT"), people = folder.read("PEOPLE.DAT");
  // In PLACES.DAT the first key descriptor starts at 85 + 2 * 27 = 139, after the two field
  // descriptors. The second field descriptor starts at 112 and has its length 19 bytes in, at 131.
  struct Case {
    const char* file;
    size_t at;
    uint16_t value;  // written little-endian at `at`
    std::string refusal;
  } cases[] = {
      {"PLACES.DAT", 85 + 2 * 27, 0, "key STA:NAME_KEY has 0 components"},
      {"PLACES.DAT", 85 + 27 + 19, 0, "field STA:STATE_ABBR has the length 0"},
      {"PLACES.DAT", 85 + 27 + 19, 65281, "field STA:STATE_ABBR has the length 65281"},
      {"PEOPLE.DAT", 67, 0, "the header gives the memo the length 0"},
  };
  for (const Case& c : cases) {
    // Both files are put back for every case, whichever one it damages, so a refusal can only come
    // from the present damage.
    folder.write("PLACES.DAT", places);
    folder.write("PEOPLE.DAT", people);
    // The low byte goes first: 65281 is 0xFF01, so 0x01 is written here and 0xFF after it.
    folder.put_u8(c.file, c.at, static_cast<uint8_t>(c.value));
    // For a small value the byte after it is left as it was. The length cases with 0 therefore
    // rely on that byte being 0 already.
    if (c.value > 0xFF) folder.put_u8(c.file, c.at + 1, static_cast<uint8_t>(c.value >> 8));
    ToolRun damaged = folder.run({"check", c.file});
    EXPECT_EQ(damaged.code, 2) << c.refusal;
    EXPECT_TRUE(contains(damaged.err, c.refusal)) << damaged.err;
  }
  // Reported like the other files that cannot be opened, with code 2 and the reason on standard
  // error.
  ToolRun missing = folder.run({"info", "NOWHERE.DAT"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_TRUE(contains(missing.err, "FILE NOT FOUND")) << missing.err;
}

}  // namespace
}  // namespace kestrel::test
