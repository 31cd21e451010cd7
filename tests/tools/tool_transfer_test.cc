// kestrel export and import: round trips, a vCard library reading our
// vCards, our import reading its vCards, and the reports of an import.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/address_fixture.h"
#include "tests/tools/tool_rig.h"

namespace kestrel::test {
namespace {

// Export, import into an empty file in a subfolder, export again.
std::string round_trip(const ToolFolder& folder, const std::string& format) {
  // EXPECT is used throughout, since ASSERT does not compile in a function that returns a string;
  // after a failure the remaining steps still run.
  ToolRun first = folder.run({"export", "ADDRESS.DAT", "--format", format});
  EXPECT_EQ(first.code, 0) << first.err;
  std::filesystem::create_directories(folder.dir() / "copy");
  folder.write("exported", first.out);
  EXPECT_EQ(folder.run({"create", "ADDRESS", "--dir", "copy"}).code, 0);
  ToolRun in = folder.run({"import", "copy/ADDRESS.DAT", "--format", format, "exported"});
  // Only 0 will do: a 1 would mean that import changed or skipped something the tool itself had
  // written.
  EXPECT_EQ(in.code, 0) << in.out << in.err;
  ToolRun second = folder.run({"export", "copy/ADDRESS.DAT", "--format", format});
  // Equal texts show that nothing was lost between the two exports, but not what the first may
  // have left out. That is why the text is returned, for the caller to look for known values in
  // it.
  EXPECT_EQ(second.out, first.out) << format;
  return first.out;
}

TEST(ToolTransfer, ExportThenImportGivesBackTheSameRecords) {
  ToolFolder folder;
  make_address_book(folder, 25);
  delete_records(folder, "ADDRESS.DAT", {7});
  for (const char* format : {"csv", "vcard"}) {
    std::string exported = round_trip(folder, format);
    EXPECT_TRUE(contains(exported, "(555) 201-1003")) << exported;
    EXPECT_TRUE(contains(exported, "two rows of it")) << exported;
    EXPECT_FALSE(contains(exported, "NameX7")) << "a deleted record was exported";
    // The next format needs the subfolder gone, so that it again imports into a newly created,
    // empty file.
    std::filesystem::remove_all(folder.dir() / "copy");
  }
  EXPECT_EQ(folder.run({"export", "ADDRST.DAT", "--format", "vcard"}).code, 2) << "there is no ADDRST.DAT";
}

// Tries the system's interpreter before the python3 found on the PATH, because Debian's package
// installs the module for the former. The probe fails alike for a missing interpreter and a
// missing module, and the caller then fails the test instead of skipping it.
std::string python_with_vobject() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    std::string probe = std::string(python) + " -c 'import vobject' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return "";
}

TEST(ToolTransfer, AVcardLibraryReadsWhatWeExport) {
  ToolFolder folder;
  std::string python = python_with_vobject();
  ASSERT_FALSE(python.empty()) << "this test needs python3 with vobject: install the Debian package python3-vobject "
                                  "(tools/setup.sh test does)";
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  // The values hold the characters that vCard uses as separators, a comma in the street and a
  // semicolon in "Apt; 2", and the note has both and a line break. If export did not escape them,
  // the library would split the values in the wrong places.
  folder.write("in.csv",
               "FULL_NAME,LAST_NAME,ADDRESS1,ADDRESS2,CITY,STATE,ZIP,HPHONE,WPHONE,CAT_ABBR1,CAT_ABBR2,NOTES\r\n"
               "Zo\xC3\xAB Ann Lee,Lee,\"1 Main St, Rear\",Apt; 2,Springfield,IL,62701,555 201 3344,(555) 987-6543,FR,WK,"
               "\"Likes tea, not coffee; call after six in the evening\nBack door\"\r\n");
  // The home number is stored as "(555) 201-3344", but putting it into that form does not count as
  // a change, so the code is 0.
  ASSERT_EQ(folder.run({"import", "ADDRESS.DAT", "--format", "csv", "in.csv"}).code, 0);
  ToolRun exported = folder.run({"export", "ADDRESS.DAT", "--format", "vcard"});
  folder.write("out.vcf", exported.out);
  // The note is printed with repr, so its line break appears as \n and the note stays on one line
  // of the output.
  folder.write("read.py",
               "import vobject\n"
               "for c in vobject.readComponents(open('out.vcf', encoding='utf-8').read()):\n"
               "    a = c.adr.value\n"
               "    print('FN=' + c.fn.value)\n"
               "    print('N=' + c.n.value.family + '|' + c.n.value.given)\n"
               "    print('ADR=' + '|'.join([a.extended, a.street, a.city, a.region, a.code]))\n"
               "    for t in c.contents['tel']:\n"
               "        print('TEL ' + ','.join(t.type_paramlist) + '=' + t.value)\n"
               "    print('CATEGORIES=' + ','.join(c.categories.value))\n"
               "    print('NOTE=' + repr(c.note.value))\n");
  // The script opens out.vcf by its bare name, so it has to run inside the folder. Errors go into
  // the same file as the output, which the failure message then shows.
  std::string command = "cd " + shell_quoted(folder.dir().string()) + " && " + python + " read.py > parsed 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << folder.read("parsed");
  // ADDRESS2 comes back as the extended part of the address and ADDRESS1 as the street. The given
  // name is what remains of the full name once the last name is taken off.
  EXPECT_EQ(folder.read("parsed"),
            "FN=Zo\xC3\xAB Ann Lee\n"
            "N=Lee|Zo\xC3\xAB Ann\n"
            "ADR=Apt; 2|1 Main St, Rear|Springfield|IL|62701\n"
            "TEL HOME=(555) 201-3344\n"
            "TEL WORK=(555) 987-6543\n"
            "CATEGORIES=FR,WK\n"
            "NOTE='Likes tea, not coffee; call after six in the evening\\nBack door'\n");
}

TEST(ToolTransfer, ImportsVcardsWrittenByAVcardLibrary) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  ToolRun r =
      folder.run({"import", "ADDRESS.DAT", "--format", "vcard", std::string(KESTREL_TEST_DATA) + "/contacts.vcf"});
  // Both cards are added, yet the code is 1, because a value of the second was changed.
  EXPECT_EQ(r.code, 1) << r.err;
  for (const char* report :
       {"vCard 2: transliterated: ADD:FULL_NAME \"Zo\xC3\xAB \xC3\x98rsted\" as \"Zo\xC3\xAB Orsted\"",
        "read 2 record(s) (UTF-8), added 2, skipped 0, changed 1"})
    EXPECT_TRUE(contains(r.err, report)) << report << "\n" << r.err;
  // The country and the mobile are kept beside the address, not dropped.
  EXPECT_FALSE(contains(r.err, "not kept")) << r.err;
  EXPECT_FALSE(contains(r.err, "vCard 1:")) << r.err;
  ToolRun dump = folder.run({"dump", "ADDRESS.DAT", "--csv"});
  // The \xC3\xAB of the second name is kept while \xC3\x98 becomes a plain O, so only letters that
  // the file cannot hold are replaced. The note's line break comes out as "\r\n" inside the
  // quotes.
  EXPECT_EQ(dump.out,
            "RECORD,ADD:FULL_NAME,ADD:LAST_NAME,ADD:ADDRESS1,ADD:ADDRESS2,ADD:CITY,ADD:STATE,ADD:ZIP,ADD:HPHONE,"
            "ADD:WPHONE,ADD:CAT_ABBR1,ADD:CAT_ABBR2,ADD:CAT_ABBR3,ADD:CAT_ABBR4,ADD:CAT_ABBR5,NOTES\r\n"
            "1,Ada Lovelace,Lovelace,12 St. James's Square,Flat 2,London,LN,SW1Y 4JH,(555) 201-3344,(555) 987-6543,"
            "FR,WK,,,,\"Met at the Analytical Society; likes poetry, maths.\r\nCall before noon\"\r\n"
            "2,Zo\xC3\xAB Orsted,Orsted,Ostergade 5,,Kobenhavn,DK,1100,(555) 444-1212,,FR,,,,,\r\n");
}

TEST(ToolTransfer, ImportReportsWhatItCouldNotKeepAndChangesNothingOnFile) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRST"}).code, 0);
  folder.write("first.csv", "STATE_NAME,STATE_ABBR\r\nIllinois,IL\r\n");
  ASSERT_EQ(folder.run({"import", "ADDRST.DAT", "--format", "csv", "first.csv"}).code, 0);
  // Each row but the first meets one rule. "il,ILLINOIS" repeats the keys of the record on file,
  // since case does not count in them, and is skipped; the next three are added with a changed
  // name. That makes 5 read, 4 added, 1 skipped and 3 changed.
  folder.write("more.csv",
               "STA:STATE_ABBR,STA:STATE_NAME,PLANET\r\n"
               "OH,Ohio,Earth\r\n"
               "il,ILLINOIS,Earth\r\n"
               "NC,North Carolina State,Earth\r\n"
               "LD,\xC5\x81\xC3\xB3"
               "d\xC5\xBA,Earth\r\n"
               "NY,\"New\r\nYork\",Earth\r\n");
  ToolRun r = folder.run({"import", "ADDRST.DAT", "--format", "csv", "more.csv"});
  EXPECT_EQ(r.code, 1);
  for (const char* report :
       {"more.csv: columns not read (no field of the file; --map reads one): \"PLANET\"\n",
        "more.csv record 2: not added: CREATES DUPLICATE KEY (40)\n",
        "more.csv record 3: longer than the field, cut: STA:STATE_NAME \"North Carolina State\" to 15 characters\n",
        "more.csv record 4: transliterated: STA:STATE_NAME \"\xC5\x81\xC3\xB3" "d\xC5\xBA\" as \"L\xC3\xB3" "dz\"",
        "more.csv record 5: line breaks and tabs stored as blanks: STA:STATE_NAME\n",
        "read 5 record(s) (UTF-8), added 4, skipped 1, changed 3"})
    EXPECT_TRUE(contains(r.err, report)) << report << "\n" << r.err;
  // Reports go to the error stream, and nothing is written to standard output.
  EXPECT_TRUE(r.out.empty()) << r.out;
  // The skipped row takes no record number, so Ohio is 2 and North Carolina is 3. The first 15
  // characters of "North Carolina State" end in a blank, which the dump does not show.
  EXPECT_EQ(folder.run({"dump", "ADDRST.DAT", "--csv"}).out,
            "RECORD,STA:STATE_NAME,STA:STATE_ABBR\r\n1,Illinois,IL\r\n2,Ohio,OH\r\n3,North Carolina,NC\r\n"
            "4,L\xC3\xB3"
            "dz,LD\r\n5,New York,NY\r\n");
  EXPECT_EQ(folder.run({"check", "ADDRST.DAT"}).code, 0);
}

TEST(ToolTransfer, ImportSkipsBlankLinesAndRecordsThatNoListWouldShow) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  // As a spreadsheet saves it: a byte order mark, a blank line, an empty row.
  folder.write("in.csv",
               "\xEF\xBB\xBF"
               "FULL_NAME,LAST_NAME,CITY\r\nAda Lovelace,Lovelace,London\r\n\r\n,,\r\n,,Nowhere\r\n"
               "Zoe Lee,Lee,\r\n\r\n");
  // A card whose name fields are all empty, to meet the same rule as the row that has only a city.
  folder.write("in.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\nN:;;;;\r\nEND:VCARD\r\n");
  ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "csv", "in.csv"});
  EXPECT_EQ(r.code, 1);
  for (const char* report : {"in.csv record 3: not added: no values",
                             "in.csv record 4: not added: the fields of every key are blank",
                             "read 4 record(s) (UTF-8 with a byte order mark), added 2, skipped 2"})
    EXPECT_TRUE(contains(r.err, report)) << report << "\n" << r.err;
  // If the byte order mark were taken as part of the first heading, FULL_NAME would be reported as
  // a column not read.
  EXPECT_FALSE(contains(r.err, "columns")) << r.err;
  r = folder.run({"import", "ADDRESS.DAT", "--format", "vcard", "in.vcf"});
  EXPECT_TRUE(contains(r.err, "in.vcf vCard 1: not added: the fields of every key are blank")) << r.err;
  ToolRun dump = folder.run({"export", "ADDRESS.DAT", "--format", "csv"});
  EXPECT_TRUE(contains(dump.out, "\r\nAda Lovelace,Lovelace,,,London,") && contains(dump.out, "\r\nZoe Lee,Lee,"))
      << dump.out;
  // The three line ends are those of the heading row and the two records, so neither the skipped
  // rows nor the empty card left a record behind.
  EXPECT_EQ(std::count(dump.out.begin(), dump.out.end(), '\n'), 3) << dump.out;
}

}  // namespace
}  // namespace kestrel::test
