// kestrel import with files that other programs write, and with records
// whose values the fields cannot hold as given: nothing changes without a
// report, and an export imported again gives back the same records.
#include <gtest/gtest.h>

#include "tests/tools/address_fixture.h"
#include "tests/tools/tool_rig.h"
#include "tools/kestrel_transfer.h"

namespace kestrel::test {
namespace {

const std::string kData = KESTREL_TEST_DATA;

// The address file with its state and category tables beside it.
void make_tables(const ToolFolder& folder) {
  // ASSERT macros return from the function they stand in, which is why this helper returns void.
  // The tests rely on these three names: lookups and checks of states and categories go to ADDRST
  // and ADDRCAT beside ADDRESS.
  for (const char* f : {"ADDRESS", "ADDRST", "ADDRCAT"}) ASSERT_EQ(folder.run({"create", f}).code, 0);
  // The expected reports depend on what these two tables hold and lack. "Texas" is found here and
  // becomes TX and "Friends" becomes FR, while Madrid, IL and ZZ are missing on purpose of the
  // cases that name them. An entry added here can change those results.
  folder.write("st.csv", "STATE_NAME,STATE_ABBR\r\nTexas,TX\r\nCalifornia,CA\r\nQuebec,QC\r\n");
  folder.write("cat.csv", "CAT_ABBR,CATEGORY\r\nFR,Friends\r\nWK,Work\r\n");
  ASSERT_EQ(folder.run({"import", "ADDRST.DAT", "--format", "csv", "st.csv"}).code, 0);
  ASSERT_EQ(folder.run({"import", "ADDRCAT.DAT", "--format", "csv", "cat.csv"}).code, 0);
}

// Every live record's bytes (record buffer and memo) in file order.
std::vector<std::string> record_images(const ToolFolder& folder, const std::string& file) {
  ::setenv("KESTREL_CLOCK", "2026-12-22 14:30:00", 1);
  // The records are read in this process through the tool's own session code, not by running the
  // program, so the comparison is of stored bytes and not of printed text. "copy/ADDRESS.DAT" is
  // split into the folder that ends in "copy", which the session works in, and the name
  // "ADDRESS.DAT".
  std::filesystem::path p = folder.dir() / file;
  tool::Session s(p.parent_path().string(), true);
  int code = 0;
  std::vector<std::string> images;
  // These calls answer with a message that is empty on success. The file has to be declared before
  // it can be opened, and opened before its records are visited.
  EXPECT_EQ(s.declare_existing(p.filename().string(), code), "");
  EXPECT_EQ(tool::open_target(s, tool::Access::Read), "");
  tool::for_each_record(s, values::kNoOperand, [&](uint32_t) { images.push_back(tool::record_image(s)); });
  return images;
}

// Each record's row starts with its number, then come the fields in file order with the notes
// last. Notes of several lines are quoted and run over several lines of the dump.
std::string dump_csv(const ToolFolder& folder) { return folder.run({"dump", "ADDRESS.DAT", "--csv"}).out; }

TEST(ToolImport, TheContactProgramsCsvLayoutsReachTheFields) {
  // `reports` are pieces of standard error, `rows` are beginnings of dump rows. In google.csv
  // "Texas" is found in the state table and stored as TX. "Madrid" is not, so the STATE field
  // stays blank and the notes get the line "State: Madrid"; the work phone that is no North
  // American number goes the same way. The UTF-16 case gives its row only up to the ZIP, as the
  // other cases cover the rest.
  struct Case {
    const char* file;
    std::vector<std::string> reports;
    std::vector<std::string> rows;
  } cases[] = {
      {"google.csv",
       {"record 1: looked up by name: ADD:STATE \"Texas\" as \"TX\"; ADD:CAT_ABBR1 \"Friends\" as \"FR\"\n",
        "record 2: kept in the notes: ADD:STATE \"Madrid\" (not a name in ADDRST.DAT); ADD:WPHONE \"08-123 456 78\"",
        "read 2 record(s) (UTF-8), added 2, skipped 0, changed 2"},
       {"1,J\xC3\xBCrgen M\xC3\xBCller,M\xC3\xBCller,12 Elm St,,Springfield,TX,62701,(555) 201-3344,,FR,,,,,"
        "\"Plays chess on Tuesdays\r\nE-mail: juergen@example.org\"",
        "2,Ana Gomez,Gomez,Calle Mayor 3,Piso 2,Madrid,,28013,,,,,,,,"
        "\"State: Madrid\r\nWork phone: 08-123 456 78\r\nE-mail: ana@example.net\""}},
      {"outlook.csv",
       {"record 1: transliterated: NOTES \"Caf\xC3\xA9 owner \xE2\x80\x93 \xE2\x80\x9C" "Chez Zo\xC3\xAB\xE2\x80\x9D\" as "
        "\"Caf\xC3\xA9 owner - \"Chez Zo\xC3\xAB\"\"\n",
        "record 2: kept in the notes: ADD:WPHONE \"415-555-0100 x12\"",
        "read 2 record(s) (Windows-1252, as the text is not valid UTF-8), added 2, skipped 0, changed 2"},
       {"1,Zo\xC3\xAB Bront\xC3\xAB,Bront\xC3\xAB,4 Rue Caf\xC3\xA9,Apt 1,Qu\xC3\xA9" "bec,QC,G1R 4P5,,(555) 987-6543,"
        "WK,FR,,,,\"Caf\xC3\xA9 owner - \"\"Chez Zo\xC3\xAB\"\"\r\nE-mail: zoe@example.ca\"",
        "2,Li Wei,Wei,1 Market St,,San Francisco,CA,94105,(555) 201-9999,,,,,,,Work phone: 415-555-0100 x12"}},
      {"google-utf16.csv",
       {"read 2 record(s) (UTF-16LE with a byte order mark), added 2"},
       {"1,J\xC3\xBCrgen M\xC3\xBCller,M\xC3\xBCller,12 Elm St,,Springfield,TX,62701,"}},
  };
  for (const Case& c : cases) {
    ToolFolder folder;
    make_tables(folder);
    ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "csv", kData + "/" + c.file});
    // Code 1 means that the import went through but some value was not stored as given. The
    // records are on file all the same, which the dump below confirms.
    EXPECT_EQ(r.code, 1) << c.file << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    for (const std::string& report : c.reports)
      EXPECT_TRUE(contains(r.err, report)) << c.file << ": " << report << "\n" << r.err;
    // Columns without a field are kept beside the record, and a mobile
    // number with them.
    EXPECT_FALSE(contains(r.err, "columns not read")) << r.err;
    EXPECT_FALSE(contains(r.err, "the phone \"")) << r.err;
    std::string dump = dump_csv(folder);
    // The line end in front ties the text to the start of a row, so a match in the middle of
    // another record does not count.
    for (const std::string& row : c.rows) EXPECT_TRUE(contains(dump, "\r\n" + row)) << c.file << ": " << row << "\n" << dump;
    EXPECT_EQ(folder.run({"check", "ADDRESS.DAT"}).code, 0) << c.file;
  }
}

// The desktop mail client's layout and two webmail exports, comma, semicolon
// in Windows-1252 and tab in UTF-16: separator, encoding and columns found.
TEST(ToolImport, CsvAsPeopleHaveIt) {
  // The length of a state or category decides what happens when the table lacks it. Two letters
  // are taken as a code and stored: "il" becomes IL, is reported as not on file and still reaches
  // the STATE field. ZZ is kept in its category field in the same way, whereas a longer name such
  // as Madrid in the test before goes to the notes.
  struct Case {
    const char* file;
    std::vector<std::string> reports;
    std::vector<std::string> rows;
  } cases[] = {
      {"desktop-mail.csv",
       {"record 2: transliterated: ADD:FULL_NAME \"Tomáš Dvořák\" as \"Tomás Dvorák\"",
        "record 2: upper-cased: ADD:STATE \"il\" as \"IL\"\n",
        "record 2: not on file, stored as given: ADD:STATE \"IL\" (not in ADDRST.DAT)\n",
        "read 2 record(s) (UTF-8), added 2"},
       {"1,Mia Lind,Lind,Storgatan 1,Lgh 1102,Uppsala,,753 20,,(555) 201-4444,,,,,,\"Likes jazz, and \"\"bebop\"\"\r\n"
        "Home phone: 070-123 45 67\r\nE-mail: mia@example.se\"",
        "2,Tomás Dvorák,Dvorák,Národní 1,,Praha,IL,110 00,(555) 201-5555,,,,,,,E-mail: tomas@example.cz"}},
      {"webmail-semicolon-1252.csv",
       {"webmail-semicolon-1252.csv: fields separated by semicolons, as the header row is\n",
        "record 2: not on file, stored as given: ADD:CAT_ABBR1 \"ZZ\" (not in ADDRCAT.DAT)\n",
        "read 2 record(s) (Windows-1252, as the text is not valid UTF-8), added 2"},
       {"1,François Lefèvre,Lefèvre,12 Rue de l'Église,,Montréal,QC,H2X 1Y4,(514) 555-0199,,FR,,,,,"
        "\"Aime le café; très fort\r\nE-mail: francois@example.fr\"",
        "2,Jörg Müller,Müller,Hauptstraße 7,,Köln,,50667,,,ZZ,,,,,\"Work phone: 0221 654321\r\nE-mail: jm@example.de\""}},
      {"webmail-tab-utf16.csv",
       {"webmail-tab-utf16.csv: fields separated by tabs, as the header row is\n",
        "record 2: no number, stored blank: ADD:HPHONE \"(000) 000-0000\"\n",
        "read 2 record(s) (UTF-16LE with a byte order mark), added 2"},
       {"1,Giorgos Papadopoulos,Papadopoulos,Odos Aiolou 10,,Athena,,105 51,,,,,,,,\"Thelei kaphe\r\n"
        "Home phone: +30 691 234 5678\r\nE-mail: giorgos@example.gr\"",
        "2,Shan Tian Tai Lang,Shan Tian,,,,NY,,,(212) 555-0134,WK,,,,,E-mail: taro@example.jp"}},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty address file, since the expected rows begin with the record
    // numbers 1 and 2.
    ToolFolder folder;
    make_tables(folder);
    ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "csv", kData + "/" + c.file});
    EXPECT_EQ(r.code, 1) << c.file << r.err;
    for (const std::string& report : c.reports)
      EXPECT_TRUE(contains(r.err, report)) << c.file << ": " << report << "\n" << r.err;
    std::string dump = dump_csv(folder);
    for (const std::string& row : c.rows) EXPECT_TRUE(contains(dump, "\r\n" + row)) << c.file << ": " << row << "\n" << dump;
  }
  // A separator given wins over the header row: read with commas, the
  // semicolon file is one column of names no field has.
  ToolFolder folder;
  // A new folder, so that the count of added records below is not touched by the cases above.
  make_tables(folder);
  ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "--separator", "comma",
                          kData + "/webmail-semicolon-1252.csv"});
  EXPECT_FALSE(contains(r.err, "separated by")) << r.err;
  // With no column matched to a field there is nothing to store, so both records are skipped and
  // no empty ones are added.
  EXPECT_TRUE(contains(r.err, "added 0, skipped 2")) << r.err;
  // st.csv was written by make_tables and is there to be read, so code 64 comes from the separator
  // name "pipe" and not from a missing file.
  EXPECT_EQ(folder.run({"import", "ADDRESS.DAT", "--format", "csv", "--separator", "pipe", "st.csv"}).code, 64);
}

TEST(ToolImport, EncodingAndMapOptions) {
  ToolFolder folder;
  make_tables(folder);
  // Read as Latin-1 on request, and the unknown columns mapped by hand.
  // Blanks after a value are the field's padding, no cut.
  folder.write("people.csv", "Surname,Whole name,Town,Phone\r\nM\xFCller,J\xFCrgen M\xFCller,Z\xFCrich"
                             "                    ,555 201 3344\r\n");
  // The mappings differ in form: "whole name" differs in case from the header, "city" from the
  // field name, and LAST_NAME comes without the "ADD:" that FULL_NAME has. "none" drops the Phone
  // column. The byte FC is no valid UTF-8 but is ü in Latin-1, and it comes out of the dump as the
  // two bytes C3 BC.
  ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "CSV", "--encoding", "latin1", "--map",
                          "Surname=LAST_NAME", "--map", "whole name=ADD:FULL_NAME", "--map", "Town=city", "--map",
                          "Phone=none", "people.csv"});
  // Code 0 although the Town value ends in a run of blanks: losing them is not counted as a
  // change.
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "read 1 record(s) (ISO-8859-1, as chosen), added 1")) << r.err;
  EXPECT_TRUE(contains(dump_csv(folder), "\r\n1,J\xC3\xBCrgen M\xC3\xBCller,M\xC3\xBCller,,,Z\xC3\xBCrich,,,,,"))
      << dump_csv(folder);
  // A wrong field name is a usage error with code 64, and the message repeats the name so the user
  // can find it among several mappings.
  ToolRun wrong = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "--map", "Town=PLANET", "people.csv"});
  EXPECT_EQ(wrong.code, 64);
  EXPECT_TRUE(contains(wrong.err, "the file has no field \"PLANET\"")) << wrong.err;
  EXPECT_EQ(folder.run({"import", "ADDRESS.DAT", "--format", "csv", "--encoding", "ebcdic", "people.csv"}).code, 64);
}

// Names in scripts code page 437 lacks arrive transliterated, never as
// question marks, and each change is reported.
TEST(ToolImport, NamesInEveryScriptAreTransliterated) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  folder.write("in.csv",
               "FULL_NAME,LAST_NAME,CITY\r\n"
               "Γιώργος Παπαδόπουλος,"
               "Παπαδόπουλος,Αθήνα\r\n"
               "王小明,王,北京 🏮\r\n"
               "李小龍,李,\r\n");
  ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "in.csv"});
  EXPECT_TRUE(contains(r.err, "record 1: transliterated: ADD:FULL_NAME")) << r.err;
  EXPECT_TRUE(contains(r.err, "as \"Giorgos Papadopoulos\"")) << r.err;
  EXPECT_TRUE(contains(r.err, "added 3, skipped 0, changed 3")) << r.err;
  std::string dump = dump_csv(folder);
  // Known places get their usual name: Αθήνα arrives as Athena, where letter by letter it would be
  // Athina. Chinese names come out one syllable per character, so 王小明 is "Wang Xiao Ming". The
  // lantern after 北京 has no counterpart in letters and is dropped together with the blank before
  // it, which leaves "Bei Jing".
  for (const char* row : {"\r\n1,Giorgos Papadopoulos,Papadopoulos,,,Athena,", "\r\n2,Wang Xiao Ming,Wang,,,Bei Jing,",
                          "\r\n3,Li Xiao Long,Li,,,,"})
    EXPECT_TRUE(contains(dump, row)) << row << "\n" << dump;
  // The search can cover the whole dump because the input holds no question mark; one found here
  // would stand for a character that was lost.
  EXPECT_FALSE(contains(dump, "?")) << dump;
}

// Two letters of a state or category are upper-cased, and checked against
// the tables only when they have entries.
TEST(ToolImport, TwoLetterStatesAndCategoriesAreCheckedWhenTheTablesHaveEntries) {
  // One row covers three outcomes. "tx" becomes TX, which the state table has. "zz" becomes ZZ,
  // which the category table lacks. "x" is a single letter, so it is neither upper-cased nor
  // looked up.
  const std::string csv = "FULL_NAME,LAST_NAME,STATE,CAT_ABBR1,CAT_ABBR2\r\nAnn Lee,Lee,tx,zz,x\r\n";
  for (bool tables : {false, true}) {
    ToolFolder folder;
    if (tables) {
      make_tables(folder);
    } else {
      ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
    }
    folder.write("in.csv", csv);
    ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "in.csv"});
    EXPECT_TRUE(contains(r.err, "upper-cased: ADD:STATE \"tx\" as \"TX\"; ADD:CAT_ABBR1 \"zz\" as \"ZZ\"\n")) << r.err;
    // The report must appear exactly when the tables were made: without entries there is nothing
    // to check against, and silence is right.
    EXPECT_EQ(contains(r.err, "not on file, stored as given: ADD:CAT_ABBR1 \"ZZ\" (not in ADDRCAT.DAT)\n"), tables) << r.err;
    // Holds in both rounds for different reasons: with tables TX is on file, and without them no
    // check is made.
    EXPECT_FALSE(contains(r.err, "ADD:STATE \"TX\" (not in")) << r.err;
    EXPECT_FALSE(contains(r.err, "\"x\"")) << "one letter is stored as given\n" << r.err;
    // The stored row is the same in both rounds. The tables decide what is reported here, not what
    // is stored.
    EXPECT_TRUE(contains(dump_csv(folder), "\r\n1,Ann Lee,Lee,,,,TX,,,,ZZ,x,,,,\r\n")) << dump_csv(folder);
  }
}

// Only a North American number goes through the phone picture; a field
// without a digit but zeros is no number on the way in or out.
TEST(ToolImport, PhoneNumbersInAndOut) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  // Four phone values, three outcomes. The zeros are no number and leave the field blank. "+1 555
  // 201 3344" loses its country code and is stored as "(555) 201-3344". "030 7654321" and the ten
  // digits without any separator do not go through the picture and are kept in the notes as "Work
  // phone:" lines.
  folder.write("in.csv",
               "FULL_NAME,LAST_NAME,HPHONE,WPHONE\r\n"
               "Ann Berlin,Berlin,(000) 000-0000,030 7654321\r\n"
               "Bob Boston,Boston,+1 555 201 3344,5552013344\r\n");
  ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "in.csv"});
  for (const char* report : {"record 1: no number, stored blank: ADD:HPHONE \"(000) 000-0000\"",
                             "record 1: kept in the notes: ADD:WPHONE \"030 7654321\" (not a North American number",
                             "record 2: kept in the notes: ADD:WPHONE \"5552013344\""})
    EXPECT_TRUE(contains(r.err, report)) << report << "\n" << r.err;
  std::string dump = dump_csv(folder);
  for (const char* row : {"\r\n1,Ann Berlin,Berlin,,,,,,,,,,,,,Work phone: 030 7654321\r\n",
                          "\r\n2,Bob Boston,Boston,,,,,,(555) 201-3344,,,,,,,Work phone: 5552013344\r\n"})
    EXPECT_TRUE(contains(dump, row)) << row << "\n" << dump;

  // A record that holds the zeros the form once stored for an empty field
  // exports no TEL for it.
  std::string data = folder.read("ADDRESS.DAT");
  size_t at = data.find("(555) 201-3344");
  // Without this stop, a number that was not found would make replace() throw for a position past
  // the end.
  ASSERT_NE(at, std::string::npos);
  // Old and new text are both 14 characters long, so the file keeps its size and nothing after the
  // field moves. The check run that follows confirms that the files still agree after the edit by
  // hand.
  data.replace(at, 14, "(000) 000-0000");
  folder.write("ADDRESS.DAT", data);
  ASSERT_EQ(folder.run({"check", "ADDRESS.DAT"}).code, 0);
  std::string vcards = folder.run({"export", "ADDRESS.DAT", "--format", "vcard"}).out;
  EXPECT_TRUE(contains(vcards, "FN:Bob Boston")) << vcards;
  // No other value in these two records contains three zeros in a row, so the plain search is
  // enough to show that the blank number was not exported.
  EXPECT_FALSE(contains(vcards, "000")) << vcards;
  // A number the phone picture does not take goes out as its TEL, as given,
  // and not as a line of the notes.
  EXPECT_TRUE(contains(vcards, "\r\nTEL;TYPE=WORK:030 7654321\r\n")) << vcards;
  EXPECT_TRUE(contains(vcards, "\r\nTEL;TYPE=WORK:5552013344\r\n")) << vcards;
  // The notes of both records consist of nothing but the "Work phone:" line. Once that goes out as
  // a TEL, no note is left to write.
  EXPECT_FALSE(contains(vcards, "NOTE")) << vcards;
}

TEST(ToolImport, VcardsOfVersions21And40) {
  ToolFolder folder;
  make_tables(folder);
  ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "vcard", kData + "/contacts21.vcf"});
  EXPECT_EQ(r.code, 1);
  // The mobile of a card with a home number is kept beside the address.
  EXPECT_FALSE(contains(r.err, "not kept")) << r.err;
  // Looked for in the export and not in the dump, because the mobile number has no field of its
  // own and is kept beside the record.
  EXPECT_TRUE(contains(folder.run({"export", "ADDRESS.DAT", "--format", "vcard"}).out, "+34 612 345 678"));
  // Goes into the same file as the first import, so record numbers run on: the first card of this
  // input, Dr. Li Wei, is record 3 in the dump below.
  r = folder.run({"import", "ADDRESS.DAT", "--format", "vcard", kData + "/contacts40.vcf"});
  // Three values that do not fit: a card without a last name takes the last word, "Wei", from its
  // full name. The extension does not fit the phone picture, and "Book club" is in no table. The
  // last two end up in the notes of record 3.
  for (const char* report : {"vCard 1: last name taken from the last word of the full name: \"Wei\"",
                             "ADD:WPHONE \"+1-555-201-5555 ext. 102\"", "ADD:CAT_ABBR2 \"Book club\" (not a name in "
                                                                         "ADDRCAT.DAT)"})
    EXPECT_TRUE(contains(r.err, report)) << report << "\n" << r.err;
  std::string dump = dump_csv(folder);
  for (const char* row :
       {"\r\n1,Ana Gomez,Gomez,Stra\xC3\x9F" "e 5,,M\xC3\xBCnchen,,80331,(555) 201-7777,,,,,,,\"F\xC3\xBCr Ana: call\r\n"
        "after six, ask for the gate code E-mail: ana@example.net\"",
        "\r\n2,Prince,,,,,,,,,,,,,,A note folded at a blank\r\n",
        "\r\n3,Dr. Li Wei,Wei,1 Market St,,San Francisco,CA,94105,(555) 201-4444,,FR,WK,,,,\"Met at the conference in "
        "2019\r\nWork phone: +1-555-201-5555 ext. 102 Category: Book club\"\r\n"})
    EXPECT_TRUE(contains(dump, row)) << row << "\n" << dump;
}

TEST(ToolImport, ARecordEqualToOneStoredIsSkippedUnlessAllowed) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  // The first two rows are equal on purpose. Rows of one input are not compared with each other,
  // so all three are added and the code is 0.
  folder.write("in.csv", "FULL_NAME,LAST_NAME,NOTES\r\nAda Lovelace,Lovelace,Poet\r\nAda Lovelace,Lovelace,Poet\r\n"
                         "Zoe Lee,Lee,\r\n");
  ToolRun first = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "in.csv"});
  EXPECT_EQ(first.code, 0) << "two equal records in one input are both added: " << first.err;
  // Rows 1 and 3 match stored records and are skipped. Row 2 differs from a stored record in its
  // note alone, and that is enough to add it, so the memo is part of the comparison. The result is
  // added 1, skipped 2.
  folder.write("again.csv", "FULL_NAME,LAST_NAME,NOTES\r\nAda Lovelace,Lovelace,Poet\r\nAda Lovelace,Lovelace,"
                            "Poet and mathematician\r\nZoe Lee,Lee,\r\n");
  ToolRun again = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "again.csv"});
  EXPECT_EQ(again.code, 1);
  for (const char* report : {"again.csv record 1: not added: the same as a record already in the file",
                             "again.csv record 3: not added: the same", "read 3 record(s) (UTF-8), added 1, skipped 2"})
    EXPECT_TRUE(contains(again.err, report)) << report << "\n" << again.err;
  EXPECT_FALSE(contains(again.err, "record 2:")) << again.err;
  ToolRun quiet = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "--quiet", "--allow-duplicates", "in.csv"});
  // Compared as a whole and not searched, so that with --quiet the summary line must be the one
  // thing written. --allow-duplicates is why the three known records are added again and none is
  // skipped.
  EXPECT_EQ(quiet.err, "kestrel import: in.csv: read 3 record(s) (UTF-8), added 3, skipped 0, changed 0; into "
                       "ADDRESS.DAT\n");
  // 3 from the first import, 1 from the second and 3 from the third make 7.
  EXPECT_EQ(record_images(folder, "ADDRESS.DAT").size(), 7u);
}

TEST(ToolImport, TheSettingsFileTakesNoImport) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRDEF"}).code, 0);
  // The whole file is kept as bytes, so the last check finds any change to it, not just a second
  // record.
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
  // The notes have four rows of 40 characters, so 160 characters fill them exactly, without a
  // blank that would mark the end of a row.
  std::string full_note(160, 'n');
  std::string csv = tool::csv_row({"FULL_NAME", "LAST_NAME", "ADDRESS1", "ADDRESS2", "CITY", "STATE", "ZIP", "HPHONE",
                                   "WPHONE", "CAT_ABBR1", "CAT_ABBR2", "CAT_ABBR3", "CAT_ABBR4", "CAT_ABBR5", "NOTES"});
  // The record with every field filled. Its note is 66 characters long and so runs on from the
  // first row into the second, and its commas, semicolons and quotes need escaping in CSV or
  // vCard.
  csv += tool::csv_row({"Ada Augusta King-Noel Lovelace", "Lovelace", "12 St. James's Square", "Flat 2; rear",
                        "London, Westminster", "LN", "SW1Y 4JH", "555-201-3344", "(555) 987-6543", "FR", "WK", "BO", "XX",
                        "YY", "Met at the Analytical Society; likes poetry, maths, and \"engines\"."});
  csv += tool::csv_row({"Zo\xC3\xAB \xC3\x85sa M\xC3\xBCller", "M\xC3\xBCller", "Stra\xC3\x9F" "e 5", "", "M\xC3\xBCnchen",
                        "BY", "80331", "", "555-201-4444", "", "FR", "", "", "", "short\n\nafter a blank row"});
  csv += tool::csv_row({"Prince", "", "", "", "", "", "", "", "", "", "", "", "", "", full_note});
  // 40 characters fill the first row to its edge, an empty row follows, and the last two lines end
  // or begin in blanks. A reader that joined full rows, dropped empty ones or trimmed the indent
  // would change this note.
  csv += tool::csv_row({"Li Wei", "Wei", "1 Market St", "", "San Francisco", "CA", "94105", "1 555 201 9999", "", "WK",
                        "", "", "", "", std::string(40, 'r') + "\n\nrow three  \n   indented"});
  // The same record a second time: equal records must both survive the way out and back, which
  // works because rows of one input are not compared with each other.
  csv += tool::csv_row({"Li Wei", "Wei", "1 Market St", "", "San Francisco", "CA", "94105", "1 555 201 9999", "", "WK",
                        "", "", "", "", std::string(40, 'r') + "\n\nrow three  \n   indented"});
  // A backslash is the escape character of vCard, so it must be doubled on export and halved on
  // import. The semicolon in the note is escaped there as well.
  csv += tool::csv_row({"O'Brien \\ Sons", "O'Brien", "", "", "", "", "", "", "", "", "", "", "", "", "back\\slash, and ;"});
  return csv;
}

TEST(ToolImport, AnExportImportedAgainGivesBackTheSameRecords) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  folder.write("varied.csv", varied_addresses());
  ToolRun made = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "varied.csv"});
  // Code 0 matters here: had a value been changed on the way in, the round trip would start from
  // data other than what the rows above describe.
  ASSERT_EQ(made.code, 0) << made.err;
  // Six records were imported and one is deleted, so five remain. The gap in the middle checks
  // that an export passes over deleted records.
  delete_records(folder, "ADDRESS.DAT", {3});
  std::vector<std::string> original = record_images(folder, "ADDRESS.DAT");
  ASSERT_EQ(original.size(), 5u);
  for (const char* format : {"csv", "vcard"}) {
    ToolRun exported = folder.run({"export", "ADDRESS.DAT", "--format", format});
    ASSERT_EQ(exported.code, 0) << exported.err;
    // One line-end convention in the whole file.
    size_t lf = std::count(exported.out.begin(), exported.out.end(), '\n');
    size_t crlf = 0;
    // Steps through the "\r\n" pairs. When their number equals that of all "\n", no line in the
    // file ends in a bare one.
    for (size_t at = exported.out.find("\r\n"); at != std::string::npos; at = exported.out.find("\r\n", at + 1)) ++crlf;
    EXPECT_EQ(lf, crlf) << format;
    folder.write("exported", exported.out);
    // Clears the copy made for the format before. Records left in it would be equal to the new
    // ones, and the import would skip them.
    std::filesystem::remove_all(folder.dir() / "copy");
    std::filesystem::create_directories(folder.dir() / "copy");
    ASSERT_EQ(folder.run({"create", "ADDRESS", "--dir", "copy"}).code, 0);
    ToolRun in = folder.run({"import", "copy/ADDRESS.DAT", "--format", format, "exported"});
    EXPECT_EQ(in.code, 0) << format << "\n" << in.err;
    std::vector<std::string> copied = record_images(folder, "copy/ADDRESS.DAT");
    // Stops the test on a difference in number, since the loop below uses the indexes of
    // `original` for `copied` too.
    ASSERT_EQ(copied.size(), original.size()) << format;
    // Compared by position and byte for byte, memo included, so a lost blank at the end of a note
    // row or a changed phone format shows up here.
    for (size_t i = 0; i < original.size(); ++i) EXPECT_EQ(copied[i], original[i]) << format << " record " << i;
  }
  // The note as a reader sees it: no line break inside the text that runs on.
  ToolRun csv = folder.run({"export", "ADDRESS.DAT", "--format", "csv"});
  // The doubled quotes are CSV's own escape. The note fills more than one row in the file, yet the
  // exported text has no line break where one row passes into the next.
  EXPECT_TRUE(contains(csv.out, "\"Met at the Analytical Society; likes poetry, maths, and \"\"engines\"\".\""))
      << csv.out;
}

}  // namespace
}  // namespace kestrel::test
