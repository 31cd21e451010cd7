// The pure parts of an import: telephone numbers for the phone picture,
// the encodings of input text, and the contact programs' CSV columns.
#include <gtest/gtest.h>

#include <random>

#include "tools/kestrel_contact_columns.h"
#include "tools/kestrel_vcard.h"
#include "tools/kestrel_phone.h"

namespace kestrel::tool {
namespace {

// Feeds fixed tables of literal input to the pure rules an import applies and compares the
// results; no data file or session is opened. Phone text and encodings are checked value by value.
// For CSV, a header row becomes a list of recognised columns, that list turns a data row into a
// contact, and the contact's filled fields and kept property lines are compared separately. The
// column list must come from the same header as the row, since it finds values by position. A last
// test sends randomly damaged bytes through decoding, both parsers and the column mapping in that
// order.
TEST(PatternPhone, OnlyNorthAmericanNumbersGoThroughThePicture) {
  // An empty digits string means the picture refuses the text. Separators matter: "555-201-3344"
  // passes while the bare "5552013344" is refused, yet a leading 1 lets "15552013344" through. An
  // area code starting with 0 or 1 is refused even after a country code, as in "+1 055 201 3344",
  // and so are all zeros and trailing text such as an extension.
  struct Case {
    const char* given;
    const char* digits;
  } cases[] = {
      {"555-201-3344", "5552013344"},      {"(555) 201-3344", "5552013344"},  {"555.201.3344", "5552013344"},
      {" 555 201 3344 ", "5552013344"},    {"1 555 201 3344", "5552013344"},  {"+1 (555) 201-3344", "5552013344"},
      {"+15552013344", "5552013344"},      {"1-555-201-3344", "5552013344"},  {"+1 555 2013344", "5552013344"},
      {"1 5552013344", "5552013344"},      {"15552013344", "5552013344"},
      // not North American: kept as written
      {"030 7654321", ""},                 {"030-765-4321", ""},              {"(030) 765-4321", ""},
      {"155-201-3344", ""},                {"+1 055 201 3344", ""},           {"10552013344", ""},
      {"5552013344", ""},                  {"9876543210", ""},                {"555 2013344", ""},
      {"08-123 456 78", ""},               {"+34 612 345 678", ""},           {"555-1234", ""},
      {"555-201-3344 ext. 5", ""},         {"+44 20 7946 0958", ""},          {"25552013344", ""},
      {"+2 555 201 3344", ""},             {"", ""},                          {"555-201-33444", ""},
      {"(000) 000-0000", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pattern_phone_digits(c.given), c.digits) << c.given;
}

// A looser question than the picture's: one digit from 1 to 9 anywhere is enough. So "030 7654321"
// and even "ext. 5" count here, though the picture refuses the first, while "(000) 000-0000"
// counts as blank.
TEST(PatternPhone, TextWithoutADigitButZeroIsNoNumber) {
  struct Case {
    const char* given;
    bool number;
  } cases[] = {
      {"", false}, {"   ", false}, {"(000) 000-0000", false}, {"0", false}, {"n/a", false},
      {"(000) 000-0001", true}, {"030 7654321", true}, {"ext. 5", true},
  };
  for (const Case& c : cases) EXPECT_EQ(holds_phone_number(c.given), c.number) << c.given;
}

TEST(Encodings, FoundFromTheBytesOrChosen) {
  std::string utf8 = "J\xC3\xBCrgen \xE2\x82\xAC";  // "Jürgen €"
  // `chosen` is what the caller asks for and `used` what the decoder settles on. They differ under
  // Detect, and also when a byte order mark contradicts the choice: FE FF turns a chosen UTF-16LE
  // into UTF-16BE. The UTF-16 inputs need an explicit length because they hold zero bytes; 18 is
  // the 2-byte mark plus eight 2-byte characters. Without it the little-endian string would end
  // after three bytes.
  struct Case {
    const char* what;
    std::string bytes;
    Encoding chosen, used;
    bool bom;
    std::string text;
  } cases[] = {
      {"UTF-8", utf8, Encoding::Detect, Encoding::Utf8, false, utf8},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8, Encoding::Detect, Encoding::Utf8, true, utf8},
      {"UTF-16LE", std::string("\xFF\xFEJ\0\xFC\0r\0g\0e\0n\0 \0\xAC\x20", 18), Encoding::Detect, Encoding::Utf16Le,
       true, utf8},
      {"UTF-16BE", std::string("\xFE\xFF\0J\0\xFC\0r\0g\0e\0n\0 \x20\xAC", 18), Encoding::Detect, Encoding::Utf16Be,
       true, utf8},
      {"Windows-1252", "J\xFCrgen \x80", Encoding::Detect, Encoding::Windows1252, false, utf8},
      {"Latin-1 chosen", "J\xFCrgen", Encoding::Latin1, Encoding::Latin1, false, "J\xC3\xBCrgen"},
      {"UTF-16 chosen, big-endian mark", std::string("\xFE\xFF\0J", 4), Encoding::Utf16Le, Encoding::Utf16Be, true,
       "J"},
  };
  for (const Case& c : cases) {
    Decoded d = decode_text(c.bytes, c.chosen);
    EXPECT_EQ(d.utf8, c.text) << c.what;
    EXPECT_EQ(d.encoding, c.used) << c.what;
    EXPECT_EQ(d.byte_order_mark, c.bom) << c.what;
    // The table holds decodable input only, so a nonzero count here means a valid character was
    // misread.
    EXPECT_EQ(d.undecodable, 0) << c.what;
  }
  // After the little-endian mark, 00 D8 is the unit 0xD800, a high surrogate with no partner, and
  // the x is half a unit. Each counts once, giving 2.
  Decoded broken = decode_text(std::string("\xFF\xFE\x00\xD8x", 5), Encoding::Detect);
  EXPECT_EQ(broken.undecodable, 2) << "an unpaired surrogate and an odd last byte";
  EXPECT_EQ(decode_text("\x81", Encoding::Windows1252).undecodable, 1) << "0x81 is unassigned in Windows-1252";
  // C0 AF would decode to 0x2F, a slash, which has a one-byte form; UTF-8 allows only the
  // shortest.
  EXPECT_FALSE(valid_utf8("\xC0\xAF")) << "overlong";
  // These three bytes work out to U+D800, which UTF-8 may not carry.
  EXPECT_FALSE(valid_utf8("\xED\xA0\x80")) << "surrogate";
  // Starts unset and is filled by a successful lookup, so the checks below test the result before
  // they read it.
  Encoding e;
  EXPECT_TRUE(encoding_from_name("UTF-16LE", e) && e == Encoding::Utf16Le);
  EXPECT_TRUE(encoding_from_name("cp1252", e) && e == Encoding::Windows1252);
  EXPECT_FALSE(encoding_from_name("ebcdic", e));
}

// Maps a header to the columns the layouts know, dropping other titles. The size of the result
// therefore tells how many titles were recognised.
std::vector<ContactColumn> columns(const CsvRow& header) {
  std::vector<ContactColumn> out;
  for (size_t i = 0; i < header.size(); ++i) {
    ContactColumn c;
    if (contact_column(header[i], c)) {
      // The lookup sees only the title, so the position is set here. It is the place in the full
      // row, so a dropped title does not shift the columns after it.
      c.index = i;
      out.push_back(c);
    }
  }
  return out;
}

// Renders the kept properties as text in their stored order, so the comparisons below check order
// as well as content.
std::vector<std::string> kept_lines(const Contact& c) {
  std::vector<std::string> out;
  for (const KeptProperty& p : c.kept) out.push_back(kept_line(p));
  return out;
}

TEST(ContactColumns, TheLayoutsFillAContactAndKeepWhatHasNoField) {
  CsvRow google = {"Name", "Given Name", "Family Name", "Notes", "Group Membership", "E-mail 1 - Value",
                   "Phone 1 - Type", "Phone 1 - Value", "Phone 2 - Type", "Phone 2 - Value", "Address 1 - Street",
                   "Address 1 - City", "Address 1 - Region", "Address 1 - Postal Code", "Address 2 - City",
                   "Nickname", "Organization 1 - Name", "Organization 1 - Title", "Website 1 - Value", "Planet"};
  std::vector<ContactColumn> g = columns(google);
  EXPECT_EQ(g.size(), google.size() - 1) << "Planet is no column of the layouts";
  // The Name cell is empty, so the full name has to be built from the given and family names. "
  // ::: " separates several values in one cell, and the line break in the street cell divides
  // street from extended address.
  Contact a = row_contact(g, {"", "Ana", "Gomez", "Likes tea", "* myContacts ::: Friends ::: Work",
                              "ana@example.net ::: a@example.org", "Work", "555-201-3344", "Home ::: x", "555 201 7777",
                              "Calle Mayor 3\nPiso 2", "Madrid", "Madrid", "28013", "Toledo", "Ani", "Acme, Inc.",
                              "Chief", "https://acme.example", "Mars"});
  EXPECT_EQ(a.full_name, "Ana Gomez");
  EXPECT_EQ(a.family, "Gomez");
  EXPECT_TRUE(a.has_name);
  EXPECT_EQ(a.street, "Calle Mayor 3");
  EXPECT_EQ(a.extended, "Piso 2");
  EXPECT_EQ(a.locality, "Madrid");
  // The type cell beside each number picks the field: "Work" for the first, and "Home ::: x" still
  // counts as home.
  EXPECT_EQ(a.work_phone, "555-201-3344");
  EXPECT_EQ(a.home_phone, "555 201 7777");
  // The "* myContacts" entry is left out; the other two groups become categories.
  EXPECT_EQ(a.categories, (std::vector<std::string>{"Friends", "Work"}));
  EXPECT_EQ(a.emails, (std::vector<std::string>{"ana@example.net", "a@example.org"}));
  EXPECT_TRUE(a.ignored.empty());
  // Properties made from one column come first; ORG and ADR, which can join several columns,
  // follow. The comma in the company name is escaped. ADR has seven parts separated by semicolons
  // with the city fourth, hence three semicolons before Toledo.
  EXPECT_EQ(kept_lines(a), (std::vector<std::string>{"EMAIL:ana@example.net", "EMAIL:a@example.org", "NICKNAME:Ani",
                                                     "TITLE:Chief", "URL:https://acme.example", "ORG:Acme\\, Inc.",
                                                     "ADR:;;;Toledo;;;"}))
      << "the second address is kept; the first has nothing the fields lack";

  CsvRow outlook = {"First Name", "Middle Name", "Last Name", "Business Street", "Business City", "Home Street",
                    "Home Street 2", "Home City", "Home State", "Home Postal Code", "Home Country/Region",
                    "Business Phone", "Home Phone", "Mobile Phone", "Business Fax", "Categories", "E-mail Address",
                    "E-mail 2 Address", "E-mail Display Name", "Company", "Job Title", "Birthday"};
  std::vector<ContactColumn> o = columns(outlook);
  EXPECT_EQ(o.size(), outlook.size());
  // The business address is blank, so the home one fills the fields. The home phone is blank too,
  // which brings in the mobile number.
  Contact z = row_contact(o, {"Zoë", "Ann", "Brontë", "", "", "4 Rue Café", "Apt 1", "Québec", "QC", "G1R 4P5",
                              "Canada", "555.987.6543", "", "+33 6 12 34 56 78", "555 987 0000", "Work;Friends", "",
                              "zoe@example.ca", "Zoë", "Café Zoë", "Owner", "3/14/1985"});
  EXPECT_EQ(z.full_name, "Zoë Ann Brontë");
  EXPECT_EQ(z.given, "Zoë Ann");
  EXPECT_EQ(z.street, "4 Rue Café");
  EXPECT_EQ(z.extended, "Apt 1");
  EXPECT_EQ(z.region, "QC");
  EXPECT_EQ(z.country, "Canada");
  EXPECT_EQ(z.work_phone, "555.987.6543");
  EXPECT_EQ(z.home_phone, "+33 6 12 34 56 78") << "the mobile, for a row without a home number";
  EXPECT_EQ(z.home_taken_from, "TEL;TYPE=CELL");
  EXPECT_EQ(z.emails, std::vector<std::string>{"zoe@example.ca"});
  EXPECT_TRUE(z.ignored.empty());
  // The mobile number is kept although it also fills the home field, so its type is not lost. The
  // single Birthday column is kept as written, not rearranged into year, month and day. The e-mail
  // display name appears neither here nor among the ignored values.
  EXPECT_EQ(kept_lines(z), (std::vector<std::string>{"TEL;TYPE=CELL:+33 6 12 34 56 78", "TEL;TYPE=FAX:555 987 0000",
                                                     "EMAIL:zoe@example.ca", "TITLE:Owner", "ORG:Café Zoë",
                                                     "BDAY:3/14/1985", "ADR;TYPE=HOME:;Apt 1;4 Rue Café;Québec;QC;G1R 4P5;Canada"}));
  // The source numbers match positions in the kept list above: 0 is the mobile line and 6 the
  // address, the last of seven.
  EXPECT_EQ(z.source[static_cast<size_t>(CardPart::HomePhone)], 0);
  EXPECT_EQ(z.source[static_cast<size_t>(CardPart::Address)], 6) << "the address with its country";
  // The first address in column order that has a value: here the business one.
  Contact w = row_contact(o, {"Li", "", "Wei", "1 Market St", "San Francisco", "", "", "Oakland", "", "", "", "", "",
                              "", "", "", "", "", "", "", "", ""});
  EXPECT_EQ(w.street, "1 Market St");
  EXPECT_EQ(w.locality, "San Francisco");
  // Only the home address is kept; the business one went into the fields whole.
  EXPECT_EQ(kept_lines(w), std::vector<std::string>{"ADR;TYPE=HOME:;;;Oakland;;;"});

  CsvRow desktop = {"First Name", "Last Name", "Display Name", "Nickname", "Primary Email", "Secondary Email",
                    "Screen Name", "Work Phone", "Home Phone", "Fax Number", "Pager Number", "Mobile Number",
                    "Home Address", "Home Address 2", "Home City", "Home State", "Home ZipCode", "Home Country",
                    "Work Address", "Work Address 2", "Work City", "Work State", "Work ZipCode", "Work Country",
                    "Job Title", "Department", "Organization", "Web Page 1", "Web Page 2", "Birth Year",
                    "Birth Month", "Birth Day", "Custom 1", "Custom 2", "Custom 3", "Custom 4", "Notes"};
  std::vector<ContactColumn> d = columns(desktop);
  EXPECT_EQ(d.size(), desktop.size() - 5) << "Screen Name and Custom 1-4 are kept as they are";
  Contact m = row_contact(d, {"Mia", "Lind", "Mia Lind", "Mimi", "mia@example.se", "mia.lind@example.org", "",
                              "555-201-4444", "", "", "555-201-0000", "070-123 45 67", "Storgatan 1", "Lgh 1102",
                              "Uppsala", "", "753 20", "Sweden", "1 Work Way", "", "Stockholm", "", "111 22", "Sweden",
                              "Editor", "News", "Dagbladet", "https://mia.example", "", "1984", "7", "3", "", "", "",
                              "", "Likes jazz"});
  EXPECT_EQ(m.full_name, "Mia Lind");
  EXPECT_EQ(m.street, "Storgatan 1");
  EXPECT_EQ(m.extended, "Lgh 1102");
  EXPECT_EQ(m.postal, "753 20");
  EXPECT_EQ(m.work_phone, "555-201-4444");
  EXPECT_EQ(m.home_phone, "070-123 45 67");
  EXPECT_EQ(m.note, "Likes jazz");
  // Organization comes before Department in ORG although the header has them the other way round.
  // The three birth columns join into one date with zeros filled in, 7 and 3 giving 07-03. The
  // blank second web page leaves no line.
  EXPECT_EQ(kept_lines(m),
            (std::vector<std::string>{"NICKNAME:Mimi", "EMAIL:mia@example.se", "EMAIL:mia.lind@example.org",
                                      "TEL;TYPE=PAGER:555-201-0000", "TEL;TYPE=CELL:070-123 45 67", "TITLE:Editor",
                                      "URL:https://mia.example", "ORG:Dagbladet;News", "BDAY:1984-07-03",
                                      "ADR;TYPE=HOME:;Lgh 1102;Storgatan 1;Uppsala;;753 20;Sweden",
                                      "ADR;TYPE=WORK:;;1 Work Way;Stockholm;;111 22;Sweden"}));
  // Builds a column for a title the layouts do not know; 32 is where Custom 1 stands in the
  // desktop header, counted from 0. The title becomes the NAME parameter of the kept line. The
  // other cells are empty and leave nothing behind.
  ContactColumn custom = other_column("Custom 1", 32);
  d.push_back(custom);
  CsvRow with_custom(desktop.size(), "");
  with_custom[32] = "Band: Blue";
  EXPECT_EQ(kept_lines(row_contact(d, with_custom)), std::vector<std::string>{"X-KESTREL-CSV;NAME=Custom 1:Band: Blue"});
}

TEST(ContactColumns, BirthDatesFromTheirColumns) {
  // A missing year gives the form "--12-25", and a year alone stands by itself. A month given as a
  // word, with no year beside it, yields no date. Null means that no line is kept.
  struct Case {
    CsvRow row;  // year, month, day
    const char* bday;
  } cases[] = {{{"1984", "7", "3"}, "BDAY:1984-07-03"}, {{"", "12", "25"}, "BDAY:--12-25"}, {{"1990", "", ""}, "BDAY:1990"},
               {{"", "", ""}, nullptr},                 {{"", "July", "3"}, nullptr}};
  std::vector<ContactColumn> d = columns({"Birth Year", "Birth Month", "Birth Day"});
  for (const Case& c : cases) {
    std::vector<std::string> kept = kept_lines(row_contact(d, c.row));
    // Null is turned into an empty list first, because a std::string must not be built from a null
    // pointer.
    EXPECT_EQ(kept, c.bday ? std::vector<std::string>{c.bday} : std::vector<std::string>{}) << c.row[0] << c.row[1];
  }
}

// Outside bytes of every kind: the decoders give well-formed UTF-8 and the
// readers take what they are given (run under the sanitizers in CI).
TEST(OutsideBytes, AnyBytesDecodeToUtf8AndParse) {
  // A fixed seed gives the same edits on each run, so the round number in a failure message is
  // enough to repeat it.
  std::mt19937 random(15);
  // Holds both formats in one text, with a quoted-printable soft line break, a telephone URI and a
  // doubled CSV quote, so that small edits land close to the harder parsing paths.
  std::string seed = "BEGIN:VCARD\r\nVERSION:2.1\r\nN;QUOTED-PRINTABLE:a=\r\n=C3=BC;b\r\nTEL;VALUE=uri:tel:1\r\n"
                     "END:VCARD\r\nName,Phone 1 - Type,Phone 1 - Value,\"x\"\"y\"\r\n";
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = seed;
    // Each round starts from the undamaged seed and makes one to eight edits: round 0 makes one,
    // round 7 eight, round 8 one again.
    for (int i = 0; i < 1 + round % 8; ++i) {
      // The position may equal the size. An insertion then appends, while a removal is skipped.
      size_t at = random() % (bytes.size() + 1);
      if (random() % 2) {
        bytes.insert(at, 1, static_cast<char>(random() % 256));
      } else if (at < bytes.size()) {
        bytes.erase(at, 1 + random() % 4);
      }
    }
    // The same bytes are also forced through encodings they were not written in; as UTF-16, pairs
    // of ASCII bytes become single units and an odd length leaves half a unit.
    for (Encoding e : {Encoding::Detect, Encoding::Utf8, Encoding::Utf16Le, Encoding::Utf16Be, Encoding::Windows1252}) {
      Decoded d = decode_text(bytes, e);
      // Checked before parsing, since both readers below are handed this text.
      ASSERT_TRUE(valid_utf8(d.utf8)) << round;
      VcardParse cards = parse_vcards(d.utf8);
      CsvParse csv = parse_csv(d.utf8);
      // The first row serves as the header, so there must be one before it is indexed.
      if (!csv.rows.empty()) {
        std::vector<ContactColumn> cols;
        for (size_t i = 0; i < csv.rows[0].size(); ++i) {
          ContactColumn c;
          if (contact_column(csv.rows[0][i], c)) cols.push_back({i, c.part, c.group});
        }
        // The result is dropped: the point is that the call survives rows shorter or longer than
        // the header. The header row itself is passed through as data too.
        for (const CsvRow& row : csv.rows) row_contact(cols, row);
      }
      // A contact needs at least some text, so more contacts than bytes would mean the parser
      // produces them without consuming input.
      EXPECT_LE(cards.contacts.size(), d.utf8.size());
    }
  }
}

}  // namespace
}  // namespace kestrel::tool
