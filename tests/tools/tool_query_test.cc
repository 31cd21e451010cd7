// kestrel query and the exports for mail programs, run as the program: the
// query's lines byte for byte, and each export read back by a small reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "tests/tools/tool_rig.h"

namespace kestrel::test {
namespace {

// Three vCards become a fresh ADDRESS file, and the kestrel program is then run on it as a child
// process, with its exit code and standard output compared. Query output is compared whole, while
// the LDIF, alias and CSV exports go through small readers and are compared value by value.
// make_book has to come first in a test, since it creates the file that the later commands name.
// The expected values lean on the text and the order of these cards: the first has two mail
// addresses, the second none and the third one.
const char* kCards =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dr. Mar\xC3\xAD" "a Jos\xC3\xA9 Fern\xC3\xA1ndez\r\n"
    "N:Fern\xC3\xA1ndez;Mar\xC3\xAD" "a Jos\xC3\xA9;;Dr.;\r\n"
    "ADR;TYPE=HOME:;;500 Market St;San Francisco;CA;94105;\r\nTEL;TYPE=WORK:(415) 555-0102\r\n"
    "TEL;TYPE=CELL:415 555 0199\r\nEMAIL:maria@example.org\r\nEMAIL:mjf@work.example\r\n"
    "ORG:Acme Widgets\r\nNOTE:Met at the conference\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob Lee\r\nN:Lee;Bob;;;\r\n"
    "ADR;TYPE=HOME:;;1 Main;Springfield;IL;62701;\r\nTEL;TYPE=HOME:(217) 555-0133\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Maria Lee\r\nN:Lee;Maria;;;\r\n"
    "ADR;TYPE=HOME:;;9 Elm;Springfield;IL;62702;\r\nEMAIL:maria.lee@example.net\r\nEND:VCARD\r\n";

// The ASSERT lines need a function that returns void, and a failed one leaves only this function,
// not the test that called it.
void make_book(const ToolFolder& folder) {
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  folder.write("in.vcf", kCards);
  ToolRun in = folder.run({"import", "ADDRESS.DAT", "--format", "vcard", "in.vcf"});
  // Codes 0 and 1 both pass: import also ends with 1 when it added records but had something to
  // report, such as a changed value.
  ASSERT_LE(in.code, 1) << in.err;
}

TEST(ToolQuery, LinesForMailPrograms) {
  ToolFolder folder;
  make_book(folder);
  // A record gives one line for each of its mail addresses, so this single card gives two lines
  // while the count above them stays at 1. The parts are mail, name and city with tabs between; a
  // record without mail keeps its line and begins with the tab, as Bob Lee's does below.
  const std::string maria =
      "maria@example.org\tDr. Mar\xC3\xAD" "a Jos\xC3\xA9 Fern\xC3\xA1ndez\tSan Francisco\n"
      "mjf@work.example\tDr. Mar\xC3\xAD" "a Jos\xC3\xA9 Fern\xC3\xA1ndez\tSan Francisco\n";
  // The texts show what the match overlooks: "415 555 0102" finds "(415) 555-0102", "FERNANDEZ"
  // finds the accented name in other case, and "mar\xC3\xAD" with its accent also finds the plain
  // Maria Lee. Code 1 stands for a search that ran and found nothing.
  struct Case {
    const char* text;
    int code;
    std::string out;
  } cases[] = {
      {"415 555 0102", 0, "kestrel: 1 address holds \"415 555 0102\"\n" + maria},
      {"FERNANDEZ", 0, "kestrel: 1 address holds \"FERNANDEZ\"\n" + maria},
      {"acme", 0, "kestrel: 1 address holds \"acme\"\n" + maria},           // a kept property
      {"conference", 0, "kestrel: 1 address holds \"conference\"\n" + maria},  // the note
      {"springfield", 0,
       "kestrel: 2 addresses hold \"springfield\"\n\tBob Lee\tSpringfield\n"
       "maria.lee@example.net\tMaria Lee\tSpringfield\n"},
      {"mar\xC3\xAD", 0,
       "kestrel: 2 addresses hold \"mar\xC3\xAD\"\n" + maria + "maria.lee@example.net\tMaria Lee\tSpringfield\n"},
      {"nobody", 1, "kestrel: no address holds \"nobody\"\n"},
  };
  for (const Case& c : cases) {
    ToolRun r = folder.run({"query", "ADDRESS.DAT", c.text});
    EXPECT_EQ(r.code, c.code) << c.text << r.err;
    EXPECT_EQ(r.out, c.out) << c.text;
  }
  // The first pass has to leave a search file, or the second pass below would not differ from it.
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.path("ADDRFIND.IDX")));
  // Where no search file can be written (a folder holds its name), every
  // record is searched: the same lines.
  std::filesystem::remove(folder.path("ADDRFIND.IDX"));
  // The regular file has to be gone first, as two entries cannot share one name. The folder then
  // stays in the way for the whole second pass.
  std::filesystem::create_directory(folder.path("ADDRFIND.IDX"));
  for (const Case& c : cases) {
    ToolRun r = folder.run({"query", "ADDRESS.DAT", c.text});
    EXPECT_EQ(r.code, c.code) << c.text << r.err;
    EXPECT_EQ(r.out, c.out) << c.text;
  }
  // Blank text is refused with 64, which keeps it apart from 1, the code for no match.
  EXPECT_EQ(folder.run({"query", "ADDRESS.DAT", "  "}).code, 64);
}

// LDIF entries as attribute -> values, base64 values decoded.
std::string unbase64(const std::string& in) {
  std::string out;
  // The low n bits of this are still to be written out. For "QUI=" the digits are 16, 20 and 8:
  // after two of them n is 12, so 'A' goes out and 4 bits stay; the third makes 10, so 'B' goes
  // out and 2 bits stay, which are dropped at the end.
  uint32_t bits = 0;
  int n = 0;
  for (char c : in) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t v = digits.find(c);
    // Padding with '=' is not in the alphabet and is passed over here, so it adds no bits.
    if (v == std::string::npos) continue;
    bits = bits << 6 | static_cast<uint32_t>(v);
    // n is changed twice in this line: the test adds the six new bits, and the shift takes off the
    // eight written. Bits already written stay above them in the word; the mask hides them, and
    // later shifts push them out at the top.
    if ((n += 6) >= 8) out += static_cast<char>((bits >> (n -= 8)) & 0xFF);
  }
  return out;
}

using Entry = std::multimap<std::string, std::string>;
// Starts with one empty entry that the first lines fill; a blank line opens the next, and empty
// entries left at the end are removed so that closing blank lines do not count. Each attribute has
// to stand on one line, as continued lines are not joined.
std::vector<Entry> read_ldif(const std::string& text) {
  std::vector<Entry> entries(1);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) {
      entries.emplace_back();
      continue;
    }
    size_t colon = line.find(':');
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_NE(colon, std::string::npos) << line;
    // Two colons mark a base64 value, and one blank follows either form. In "l: London" the colon
    // is at 1 and the value starts at 3; in "cn:: QUI=" the colon is at 2 and the value starts at
    // 5.
    bool b64 = line.compare(colon, 2, "::") == 0;
    std::string value = line.substr(colon + (b64 ? 3 : 2));
    entries.back().emplace(line.substr(0, colon), b64 ? unbase64(value) : value);
  }
  while (!entries.empty() && entries.back().empty()) entries.pop_back();
  return entries;
}

// Equal keys of a multimap keep the order in which they were put in, so the result has the order
// of the export's lines. A name that is absent gives an empty list.
std::vector<std::string> values(const Entry& e, const std::string& name) {
  std::vector<std::string> v;
  for (auto [it, end] = e.equal_range(name); it != end; ++it) v.push_back(it->second);
  return v;
}

TEST(ToolQuery, LdifReadsBack) {
  ToolFolder folder;
  make_book(folder);
  ToolRun r = folder.run({"export", "ADDRESS.DAT", "--format", "ldif"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<Entry> entries = read_ldif(r.out);
  ASSERT_EQ(entries.size(), 3u) << r.out;
  const Entry& m = entries[0];
  using V = std::vector<std::string>;
  // The dn carries the first mail address after the name; for Bob Lee, who has none, it is the
  // name alone.
  EXPECT_EQ(values(m, "dn"), V{"cn=Dr. Mar\xC3\xAD" "a Jos\xC3\xA9 Fern\xC3\xA1ndez,mail=maria@example.org"});
  EXPECT_EQ(values(m, "cn"), V{"Dr. Mar\xC3\xAD" "a Jos\xC3\xA9 Fern\xC3\xA1ndez"});
  EXPECT_EQ(values(m, "sn"), V{"Fern\xC3\xA1ndez"});
  EXPECT_EQ(values(m, "givenName"), V{"Mar\xC3\xAD" "a Jos\xC3\xA9"});
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(values(m, "mail"), (V{"maria@example.org", "mjf@work.example"}));
  EXPECT_EQ(values(m, "telephoneNumber"), V{"(415) 555-0102"});
  EXPECT_EQ(values(m, "mobile"), V{"415 555 0199"});
  EXPECT_EQ(values(m, "street"), V{"500 Market St"});
  EXPECT_EQ(values(m, "l"), V{"San Francisco"});
  EXPECT_EQ(values(m, "st"), V{"CA"});
  EXPECT_EQ(values(m, "postalCode"), V{"94105"});
  EXPECT_EQ(values(m, "description"), V{"Met at the conference"});
  EXPECT_EQ(values(entries[1], "dn"), V{"cn=Bob Lee"});
  EXPECT_EQ(values(entries[1], "homePhone"), V{"(217) 555-0133"});
  EXPECT_TRUE(values(entries[1], "mail").empty());
}

// A nick is made from the first given name and the family name, in lower case and without accents
// or the "Dr."; a second address of the same person gets "-2". Bob Lee has no mail and so no
// alias.
TEST(ToolQuery, AliasesHaveUniqueNicks) {
  ToolFolder folder;
  make_book(folder);
  ToolRun r = folder.run({"export", "ADDRESS.DAT", "--format", "aliases"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream in(r.out);
  std::string line;
  std::map<std::string, std::string> by_nick;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string alias, nick, rest;
    words >> alias >> nick;
    // Reading the nick stops before the blank that follows it, so rest begins with that blank and
    // substr(1) below drops it.
    std::getline(words, rest);
    EXPECT_EQ(alias, "alias") << line;
    EXPECT_TRUE(by_nick.emplace(nick, rest.substr(1)).second) << "nick given twice: " << nick;
  }
  EXPECT_EQ(by_nick, (std::map<std::string, std::string>{
                         {"maria-fernandez", "Dr. Mar\xC3\xAD" "a Jos\xC3\xA9 Fern\xC3\xA1ndez <maria@example.org>"},
                         {"maria-fernandez-2", "Dr. Mar\xC3\xAD" "a Jos\xC3\xA9 Fern\xC3\xA1ndez <mjf@work.example>"},
                         {"maria-lee", "Maria Lee <maria.lee@example.net>"}}));
}

// A CSV reader for the plain values of this test (no quotes needed).
std::vector<std::vector<std::string>> read_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // getline takes away only the '\n' of a "\r\n" line end; a '\r' left on would become part of
    // the last cell.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> row;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) row.push_back(cell);
    // getline gives no cell after a closing comma: "a,b," yields only two, and the empty third is
    // added here. Without it a row with an empty last column would be shorter than the heading
    // row.
    if (!line.empty() && line.back() == ',') row.push_back("");
    rows.push_back(row);
  }
  return rows;
}

TEST(ToolQuery, ContactsLayoutReadsBackAndImports) {
  ToolFolder folder;
  make_book(folder);
  ToolRun r = folder.run({"export", "ADDRESS.DAT", "--format", "csv", "--layout", "contacts"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto rows = read_csv(r.out);
  ASSERT_EQ(rows.size(), 4u) << r.out;
  std::map<std::string, std::string> maria;
  for (size_t i = 0; i < rows[0].size(); ++i) {
    ASSERT_EQ(rows[1].size(), rows[0].size());
    // Cells are looked up by heading, so the test does not depend on the order of the columns.
    maria[rows[0][i]] = rows[1][i];
  }
  EXPECT_EQ(maria["Name"], "Dr. Mar\xC3\xAD" "a Jos\xC3\xA9 Fern\xC3\xA1ndez");
  EXPECT_EQ(maria["Family Name"], "Fern\xC3\xA1ndez");
  EXPECT_EQ(maria["E-mail 2 - Value"], "mjf@work.example");
  // The work number comes second here although the card gives it before the mobile.
  EXPECT_EQ(maria["Phone 2 - Type"], "Work");
  EXPECT_EQ(maria["Phone 2 - Value"], "(415) 555-0102");
  EXPECT_EQ(maria["Address 1 - City"], "San Francisco");
  EXPECT_EQ(maria["Address 1 - Postal Code"], "94105");
  // Our own import reads the layout back into the same addresses.
  std::filesystem::create_directories(folder.dir() / "copy");
  folder.write("contacts.csv", r.out);
  // The copy needs a folder of its own, because it has the same name as the first file.
  ASSERT_EQ(folder.run({"create", "ADDRESS", "--dir", "copy"}).code, 0);
  ASSERT_LE(folder.run({"import", "copy/ADDRESS.DAT", "--format", "csv", "contacts.csv"}).code, 1);
  // The query's lines repeat the search text but not the file's name, so the output for both files
  // can be equal.
  EXPECT_EQ(folder.run({"query", "copy/ADDRESS.DAT", "555 0102"}).out,
            folder.run({"query", "ADDRESS.DAT", "555 0102"}).out);
  EXPECT_EQ(folder.run({"export", "ADDRESS.DAT", "--format", "vcard", "--layout", "contacts"}).code, 64);
}

}  // namespace
}  // namespace kestrel::test
