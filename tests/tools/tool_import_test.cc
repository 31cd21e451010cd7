// kestrel import with files that other programs write, and with records
// whose values the fields cannot hold as given: nothing changes without a
// report, and an export imported again gives back the same records.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/address_fixture.h"
#include "tests/tools/tool_rig.h"
#include "tools/kestrel_transfer.h"

namespace kestrel::test {
namespace {

const std::string kData = KESTREL_TEST_DATA;

// The address file with its state and category tables beside it.
void make_tables(const ToolFolder& folder) {
  for (const char* f : {"ADDRESS", "ADDRST", "ADDRCAT"}) ASSERT_EQ(folder.run({"create", f}).code, 0);
  folder.write("st.csv", "STATE_NAME,STATE_ABBR\r\nTexas,TX\r\nCalifornia,CA\r\nQuebec,QC\r\n");
  folder.write("cat.csv", "CAT_ABBR,CATEGORY\r\nFR,Friends\r\nWK,Work\r\n");
  ASSERT_EQ(folder.run({"import", "ADDRST.DAT", "--format", "csv", "st.csv"}).code, 0);
  ASSERT_EQ(folder.run({"import", "ADDRCAT.DAT", "--format", "csv", "cat.csv"}).code, 0);
}

// Every live record's bytes (record buffer and memo) in file order.
std::vector<std::string> record_images(const ToolFolder& folder, const std::string& file) {
  ::setenv("KESTREL_CLOCK", "2026-12-22 14:30:00", 1);
  std::filesystem::path p = folder.dir() / file;
  tool::Session s(p.parent_path().string(), true);
  int code = 0;
  std::vector<std::string> images;
  EXPECT_EQ(s.declare_existing(p.filename().string(), code), "");
  EXPECT_EQ(tool::open_target(s, tool::Access::Read), "");
  tool::for_each_record(s, values::kNoOperand, [&](uint32_t) { images.push_back(tool::record_image(s)); });
  return images;
}

std::string dump_csv(const ToolFolder& folder) { return folder.run({"dump", "ADDRESS.DAT", "--csv"}).out; }

TEST(ToolImport, TheContactProgramsCsvLayoutsReachTheFields) {
  struct Case {
    const char* file;
    std::vector<std::string> reports;
    std::vector<std::string> rows;
  } cases[] = {
      {"google.csv",
       {"columns not read (no field of the file; --map reads one): \"Nickname\", \"Birthday\"\n",
        "record 1: looked up by name: ADD:STATE \"Texas\" as \"TX\"; ADD:CAT_ABBR1 \"Friends\" as \"FR\"\n",
        "record 1: has no place, not kept: the e-mail address \"jm@example.com\"; the phone \"+49 170 1234567\" "
        "(Mobile)\n",
        "record 2: kept in the notes: ADD:STATE \"Madrid\" (not a name in ADDRST.DAT); ADD:WPHONE \"08-123 456 78\"",
        "read 2 record(s) (UTF-8), added 2, skipped 0, changed 2"},
       {"1,J\xC3\xBCrgen M\xC3\xBCller,M\xC3\xBCller,12 Elm St,,Springfield,TX,62701,(555) 201-3344,,FR,,,,,"
        "\"Plays chess on Tuesdays\r\nE-mail: juergen@example.org\"",
        "2,Ana Gomez,Gomez,Calle Mayor 3,Piso 2,Madrid,,28013,,,,,,,,"
        "\"State: Madrid\r\nWork phone: 08-123 456 78\r\nE-mail: ana@example.net\""}},
      {"outlook.csv",
       {"columns not read (no field of the file; --map reads one): \"Title\", \"Suffix\", \"Company\", \"Mobile "
        "Phone\"\n",
        "record 1: characters that code page 437 lacks, stored as \"?\": NOTES \"Caf\xC3\xA9 owner \xE2\x80\x93 "
        "\xE2\x80\x9C" "Chez Zo\xC3\xAB\xE2\x80\x9D\"\n",
        "record 2: kept in the notes: ADD:WPHONE \"415-555-0100 x12\"",
        "read 2 record(s) (Windows-1252, as the text is not valid UTF-8), added 2, skipped 0, changed 2"},
       {"1,Zo\xC3\xAB Bront\xC3\xAB,Bront\xC3\xAB,4 Rue Caf\xC3\xA9,Apt 1,Qu\xC3\xA9" "bec,QC,G1R 4P5,,(555) 987-6543,"
        "WK,FR,,,,\"Caf\xC3\xA9 owner ? ?Chez Zo\xC3\xAB?\r\nE-mail: zoe@example.ca\"",
        "2,Li Wei,Wei,1 Market St,,San Francisco,CA,94105,(555) 201-9999,,,,,,,Work phone: 415-555-0100 x12"}},
      {"google-utf16.csv",
       {"read 2 record(s) (UTF-16LE with a byte order mark), added 2"},
       {"1,J\xC3\xBCrgen M\xC3\xBCller,M\xC3\xBCller,12 Elm St,,Springfield,TX,62701,"}},
  };
  for (const Case& c : cases) {
    ToolFolder folder;
    make_tables(folder);
    ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "csv", kData + "/" + c.file});
    EXPECT_EQ(r.code, 1) << c.file << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    for (const std::string& report : c.reports)
      EXPECT_TRUE(contains(r.err, report)) << c.file << ": " << report << "\n" << r.err;
    // The unknown columns are named once, not for every row.
    size_t first = r.err.find("columns not read");
    EXPECT_EQ(r.err.find("columns not read", first + 1), std::string::npos) << r.err;
    std::string dump = dump_csv(folder);
    for (const std::string& row : c.rows) EXPECT_TRUE(contains(dump, "\r\n" + row)) << c.file << ": " << row << "\n" << dump;
    EXPECT_EQ(folder.run({"check", "ADDRESS.DAT"}).code, 0) << c.file;
  }
}

TEST(ToolImport, EncodingAndMapOptions) {
  ToolFolder folder;
  make_tables(folder);
  // Read as Latin-1 on request, and the unknown columns mapped by hand.
  // Blanks after a value are the field's padding, no cut.
  folder.write("people.csv", "Surname,Whole name,Town,Phone\r\nM\xFCller,J\xFCrgen M\xFCller,Z\xFCrich"
                             "                    ,555 201 3344\r\n");
  ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "CSV", "--encoding", "latin1", "--map",
                          "Surname=LAST_NAME", "--map", "whole name=ADD:FULL_NAME", "--map", "Town=city", "--map",
                          "Phone=none", "people.csv"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "read 1 record(s) (ISO-8859-1, as chosen), added 1")) << r.err;
  EXPECT_TRUE(contains(dump_csv(folder), "\r\n1,J\xC3\xBCrgen M\xC3\xBCller,M\xC3\xBCller,,,Z\xC3\xBCrich,,,,,"))
      << dump_csv(folder);
  ToolRun wrong = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "--map", "Town=PLANET", "people.csv"});
  EXPECT_EQ(wrong.code, 64);
  EXPECT_TRUE(contains(wrong.err, "the file has no field \"PLANET\"")) << wrong.err;
  EXPECT_EQ(folder.run({"import", "ADDRESS.DAT", "--format", "csv", "--encoding", "ebcdic", "people.csv"}).code, 64);
}

// The text with every "@" a NUL character.
std::string with_nuls(std::string text) {
  std::replace(text.begin(), text.end(), '@', '\0');
  return text;
}

TEST(ToolImport, EveryLineEndStyleImportsAndNulsAreReportedAndStoredAsBlanks) {
  struct Case {
    const char* what;
    std::string csv;
    int code;
    const char* said;  // in the report, or ""
    const char* stored;
  } cases[] = {
      {"CR LF", "FULL_NAME,LAST_NAME,CITY\r\nAda Lovelace,Lovelace,London\r\nBo Lee,Lee,Oslo\r\n", 0, "",
       "1,Ada Lovelace,Lovelace,,,London,"},
      {"bare CR", "FULL_NAME,LAST_NAME,CITY\rAda Lovelace,Lovelace,London\rBo Lee,Lee,Oslo\r", 0, "",
       "1,Ada Lovelace,Lovelace,,,London,"},
      {"bare LF", "FULL_NAME,LAST_NAME,CITY\nAda Lovelace,Lovelace,London\nBo Lee,Lee,Oslo", 0, "",
       "1,Ada Lovelace,Lovelace,,,London,"},
      {"NULs", with_nuls("FULL_NAME,LAST_NAME,CITY\r\nAda@Lovelace,Lovelace,Lon@@don\r\nBo Lee,Lee,Oslo\r\n"),
       1, "in.csv: 3 NUL character(s), stored as blanks", "1,Ada Lovelace,Lovelace,,,Lon  don,"},
  };
  for (const Case& c : cases) {
    ToolFolder folder;
    ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
    folder.write("in.csv", c.csv);
    ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "in.csv"});
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, "read 2 record(s) (UTF-8), added 2")) << c.what << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, c.said)) << c.what << "\n" << r.err;
    std::string dump = dump_csv(folder);
    EXPECT_TRUE(contains(dump, std::string("\r\n") + c.stored)) << c.what << "\n" << dump;
    EXPECT_TRUE(contains(dump, "\r\n2,Bo Lee,Lee,,,Oslo,")) << c.what << "\n" << dump;
    EXPECT_EQ(dump.find('\0'), std::string::npos) << c.what;
  }
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  folder.write("in.vcf", with_nuls("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada@Lee\r\nN:Lee;Ada;;;\r\nEND:VCARD\r\n"));
  ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "vcard", "in.vcf"});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "in.vcf: 1 NUL character(s), stored as blanks")) << r.err;
  EXPECT_TRUE(contains(dump_csv(folder), "\r\n1,Ada Lee,Lee,")) << dump_csv(folder);
}

TEST(ToolImport, VcardsOfVersions21And40) {
  ToolFolder folder;
  make_tables(folder);
  ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "vcard", kData + "/contacts21.vcf"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(contains(r.err, "vCard 1: has no place, not kept: TEL;TYPE=CELL \"+34 612 345 678\"")) << r.err;
  r = folder.run({"import", "ADDRESS.DAT", "--format", "vcard", kData + "/contacts40.vcf"});
  for (const char* report : {"vCard 1: last name taken from the last word of the full name: \"Wei\"",
                             "ADD:WPHONE \"+1-555-201-5555 ext. 102\"", "ADD:CAT_ABBR2 \"Book club\" (not a name in "
                                                                         "ADDRCAT.DAT)"})
    EXPECT_TRUE(contains(r.err, report)) << report << "\n" << r.err;
  std::string dump = dump_csv(folder);
  for (const char* row :
       {"\r\n1,Ana Gomez,Gomez,Stra\xC3\x9F" "e 5,,M\xC3\xBCnchen,,80331,(555) 201-7777,,,,,,,\"F\xC3\xBCr Ana: call\r\n"
        "after six, ask for the gate code\r\nE-mail: ana@example.net\"",
        "\r\n2,Prince,,,,,,,,,,,,,,A note folded at a blank\r\n",
        "\r\n3,Dr. Li Wei,Wei,1 Market St,,San Francisco,CA,94105,(555) 201-4444,,FR,WK,,,,\"Met at the conference in "
        "2019\r\nWork phone: +1-555-201-5555 ext. 102\r\nCategory: Book club\"\r\n"})
    EXPECT_TRUE(contains(dump, row)) << row << "\n" << dump;
}

TEST(ToolImport, ARecordEqualToOneStoredIsSkippedUnlessAllowed) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  folder.write("in.csv", "FULL_NAME,LAST_NAME,NOTES\r\nAda Lovelace,Lovelace,Poet\r\nAda Lovelace,Lovelace,Poet\r\n"
                         "Zoe Lee,Lee,\r\n");
  ToolRun first = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "in.csv"});
  EXPECT_EQ(first.code, 0) << "two equal records in one input are both added: " << first.err;
  folder.write("again.csv", "FULL_NAME,LAST_NAME,NOTES\r\nAda Lovelace,Lovelace,Poet\r\nAda Lovelace,Lovelace,"
                            "Poet and mathematician\r\nZoe Lee,Lee,\r\n");
  ToolRun again = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "again.csv"});
  EXPECT_EQ(again.code, 1);
  for (const char* report : {"again.csv record 1: not added: the same as a record already in the file",
                             "again.csv record 3: not added: the same", "read 3 record(s) (UTF-8), added 1, skipped 2"})
    EXPECT_TRUE(contains(again.err, report)) << report << "\n" << again.err;
  EXPECT_FALSE(contains(again.err, "record 2:")) << again.err;
  ToolRun quiet = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "--quiet", "--allow-duplicates", "in.csv"});
  EXPECT_EQ(quiet.err, "kestrel import: in.csv: read 3 record(s) (UTF-8), added 3, skipped 0, changed 0; into "
                       "ADDRESS.DAT\n");
  EXPECT_EQ(record_images(folder, "ADDRESS.DAT").size(), 7u);
}

TEST(ToolImport, TheSettingsFileTakesNoImport) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRDEF"}).code, 0);
  std::string kept = folder.read("ADDRDEF.DAT");
  folder.write("def.csv", "HEADING,COLOR_MODE\r\nSecond,M\r\n");
  ToolRun r = folder.run({"import", "ADDRDEF.DAT", "--format", "csv", "def.csv"});
  EXPECT_EQ(r.code, 64);
  EXPECT_TRUE(contains(r.err, "is the settings file, which holds exactly one record")) << r.err;
  EXPECT_EQ(folder.read("ADDRDEF.DAT"), kept);
}

// Addresses as people keep them: every field full or blank, values with
// the characters CSV and vCard escape, notes that run on across rows, end
// rows in blanks, leave rows blank or fill all four.
std::string varied_addresses() {
  std::string full_note(160, 'n');
  std::string csv = tool::csv_row({"FULL_NAME", "LAST_NAME", "ADDRESS1", "ADDRESS2", "CITY", "STATE", "ZIP", "HPHONE",
                                   "WPHONE", "CAT_ABBR1", "CAT_ABBR2", "CAT_ABBR3", "CAT_ABBR4", "CAT_ABBR5", "NOTES"});
  csv += tool::csv_row({"Ada Augusta King-Noel Lovelace", "Lovelace", "12 St. James's Square", "Flat 2; rear",
                        "London, Westminster", "LN", "SW1Y 4JH", "555-201-3344", "(555) 987-6543", "FR", "WK", "BO", "XX",
                        "YY", "Met at the Analytical Society; likes poetry, maths, and \"engines\"."});
  csv += tool::csv_row({"Zo\xC3\xAB \xC3\x85sa M\xC3\xBCller", "M\xC3\xBCller", "Stra\xC3\x9F" "e 5", "", "M\xC3\xBCnchen",
                        "by", "80331", "", "5552014444", "", "FR", "", "", "", "short\n\nafter a blank row"});
  csv += tool::csv_row({"Prince", "", "", "", "", "", "", "", "", "", "", "", "", "", full_note});
  csv += tool::csv_row({"Li Wei", "Wei", "1 Market St", "", "San Francisco", "CA", "94105", "1 555 201 9999", "", "WK",
                        "", "", "", "", std::string(40, 'r') + "\n\nrow three  \n   indented"});
  csv += tool::csv_row({"Li Wei", "Wei", "1 Market St", "", "San Francisco", "CA", "94105", "1 555 201 9999", "", "WK",
                        "", "", "", "", std::string(40, 'r') + "\n\nrow three  \n   indented"});
  csv += tool::csv_row({"O'Brien \\ Sons", "O'Brien", "", "", "", "", "", "", "", "", "", "", "", "", "back\\slash, and ;"});
  return csv;
}

TEST(ToolImport, AnExportImportedAgainGivesBackTheSameRecords) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  folder.write("varied.csv", varied_addresses());
  ToolRun made = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "varied.csv"});
  ASSERT_EQ(made.code, 0) << made.err;
  delete_records(folder, "ADDRESS.DAT", {3});
  std::vector<std::string> original = record_images(folder, "ADDRESS.DAT");
  ASSERT_EQ(original.size(), 5u);
  for (const char* format : {"csv", "vcard"}) {
    ToolRun exported = folder.run({"export", "ADDRESS.DAT", "--format", format});
    ASSERT_EQ(exported.code, 0) << exported.err;
    // One line-end convention in the whole file.
    size_t lf = std::count(exported.out.begin(), exported.out.end(), '\n');
    size_t crlf = 0;
    for (size_t at = exported.out.find("\r\n"); at != std::string::npos; at = exported.out.find("\r\n", at + 1)) ++crlf;
    EXPECT_EQ(lf, crlf) << format;
    folder.write("exported", exported.out);
    std::filesystem::remove_all(folder.dir() / "copy");
    std::filesystem::create_directories(folder.dir() / "copy");
    ASSERT_EQ(folder.run({"create", "ADDRESS", "--dir", "copy"}).code, 0);
    ToolRun in = folder.run({"import", "copy/ADDRESS.DAT", "--format", format, "exported"});
    EXPECT_EQ(in.code, 0) << format << "\n" << in.err;
    std::vector<std::string> copied = record_images(folder, "copy/ADDRESS.DAT");
    ASSERT_EQ(copied.size(), original.size()) << format;
    for (size_t i = 0; i < original.size(); ++i) EXPECT_EQ(copied[i], original[i]) << format << " record " << i;
  }
  // The note as a reader sees it: no line break inside the text that runs on.
  ToolRun csv = folder.run({"export", "ADDRESS.DAT", "--format", "csv"});
  EXPECT_TRUE(contains(csv.out, "\"Met at the Analytical Society; likes poetry, maths, and \"\"engines\"\".\""))
      << csv.out;
}

}  // namespace
}  // namespace kestrel::test
