/*
 * Checks the reading and writing of vCard text, from single values up to whole streams. The first
 * tests take the helpers for escaping, splitting and folding by themselves. The next ones pass
 * short cards of versions 2.1, 3.0 and 4.0 through parse_vcards and compare the fields of the
 * contacts, the names of ignored properties and the list of problems. One test writes contacts and
 * reads them back. The last feeds a text to VcardReader in two pieces, where finish() has to
 * follow the last feed(), and expects what one read of the whole text gives.
 */
#include <gtest/gtest.h>

#include "tools/kestrel_vcard.h"

namespace kestrel::tool {
namespace {

TEST(Vcard, EscapesTheCharactersOfStructuredValues) {
  struct Case {
    std::string value, escaped;
  } cases[] = {
      {"plain", "plain"},
      {"a,b;c", "a\\,b\\;c"},
      {"back\\slash", "back\\\\slash"},
      {"two\nlines", "two\\nlines"},
      {"crlf\r\nline", "crlf\\nline"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vcard_escape(c.value), c.escaped) << c.value;
    // CR LF is escaped as a single \n, so this one value comes back with a bare LF and not as it
    // went in.
    std::string back = c.value == "crlf\r\nline" ? "crlf\nline" : c.value;
    EXPECT_EQ(vcard_unescape(c.escaped), back) << c.escaped;
  }
  // A capital N after the backslash is read as a line break too.
  EXPECT_EQ(vcard_unescape("A\\NB"), "A\nB");
  std::vector<std::string> parts = {"", "x\\;y", "z\\\\", ""};
  // Splitting leaves the escapes in the parts, for vcard_unescape to undo afterwards. In "z\\;"
  // the two backslashes are an escaped backslash, so the semicolon after them does separate and an
  // empty last part follows.
  EXPECT_EQ(vcard_split(";x\\;y;z\\\\;", ';'), parts);
}

TEST(Vcard, FoldsBefore75OctetsWithoutSplittingCharacters) {
  std::string line = "NOTE:";
  // 5 + 60 x 2 = 125 octets, so at least one fold is needed.
  for (int i = 0; i < 60; ++i) line += "\xC3\xA9";  // e acute, two octets each
  std::string folded = vcard_fold(line);
  std::string unfolded;
  size_t at = 0;
  // The loop ends at the break, once no CR LF is left. If the folded text ended in CR LF, one more
  // round would see an empty line and fail on the missing blank: vcard_fold leaves the line end to
  // its caller.
  while (at <= folded.size()) {
    size_t end = folded.find("\r\n", at);
    std::string physical = folded.substr(at, end == std::string::npos ? std::string::npos : end - at);
    EXPECT_LE(physical.size(), 75u);
    if (at > 0) {
      ASSERT_EQ(physical[0], ' ');
      // Octets of the form 10xxxxxx continue a UTF-8 character, so none may come first after the
      // blank of a fold.
      EXPECT_NE(static_cast<unsigned char>(physical[1]) & 0xC0, 0x80) << "a fold split a character";
      physical.erase(0, 1);
    }
    unfolded += physical;
    if (end == std::string::npos) break;
    at = end + 2;
  }
  EXPECT_EQ(unfolded, line);
  // Bytes that are not UTF-8 are folded too, instead of never.
  EXPECT_EQ(vcard_fold(std::string(100, '\x80')).size(), 100u + 3u);
}

TEST(Vcard, ReadsTelephoneTypesInTheirCommonForms) {
  struct Case {
    std::string lines, home, work;
    size_t ignored;
  } cases[] = {
      {"TEL;TYPE=HOME:1\r\nTEL;TYPE=WORK:2", "1", "2", 0},
      {"tel;type=home,voice:1\r\ntel;type=work,voice:2", "1", "2", 0},
      {"TEL;TYPE=WORK;TYPE=VOICE:2\r\nTEL;TYPE=\"home\":1", "1", "2", 0},
      {"TEL;HOME:1\r\nitem1.TEL;WORK:2", "1", "2", 0},
      {"TEL:1\r\nTEL;TYPE=VOICE:2", "1", "2", 0},
      {"TEL;TYPE=CELL:3\r\nTEL;TYPE=HOME:1", "1", "", 1},
      {"TEL;TYPE=WORK,FAX:3\r\nTEL;TYPE=WORK:2", "", "2", 1},
  };
  // Types match in any case, as lists, repeated, quoted or as bare words, and a group such as
  // "item1." is skipped. Numbers without HOME or WORK fill home first, then work. CELL and FAX
  // numbers are ignored, and FAX outweighs WORK: "WORK,FAX:3" leaves work free for 2.
  for (const Case& c : cases) {
    VcardParse p = parse_vcards("BEGIN:VCARD\r\nVERSION:3.0\r\n" + c.lines + "\r\nEND:VCARD\r\n");
    ASSERT_EQ(p.contacts.size(), 1u) << c.lines;
    EXPECT_EQ(p.contacts[0].home_phone, c.home) << c.lines;
    EXPECT_EQ(p.contacts[0].work_phone, c.work) << c.lines;
    EXPECT_EQ(p.contacts[0].ignored.size(), c.ignored) << c.lines;
    // An ignored number is listed with its contact and is not a problem of the text.
    EXPECT_TRUE(p.problems.empty()) << c.lines;
  }
}

TEST(Vcard, ReadsTheSevenPartsOfAnAddressAndUnfoldsLines) {
  VcardParse p = parse_vcards(
      "BEGIN:VCARD\nVERSION:3.0\nFN:Ann Lee\nN:Lee;Ann;;;\n"
      "ADR;TYPE=HOME:PO 7;Apt 2;1 Main St\\, Rear;Spring\n field;IL;62701;USA\n"
      "NOTE:one\\ntwo\\, three\nCATEGORIES:FR,W\\,K\nEND:VCARD\n");
  // Single backslash escapes in the C++ text are real line ends here, double ones are vCard
  // escapes: "\\n" in NOTE reaches the parser as a backslash and an n.
  ASSERT_EQ(p.contacts.size(), 1u);
  const Contact& c = p.contacts[0];
  EXPECT_EQ(c.full_name, "Ann Lee");
  EXPECT_EQ(c.family, "Lee");
  EXPECT_EQ(c.given, "Ann");
  EXPECT_EQ(c.po_box, "PO 7");
  EXPECT_EQ(c.extended, "Apt 2");
  EXPECT_EQ(c.street, "1 Main St, Rear");
  // The fold takes the blank with it: "Spring" and "field" join without a gap.
  EXPECT_EQ(c.locality, "Springfield");
  EXPECT_EQ(c.region, "IL");
  EXPECT_EQ(c.postal, "62701");
  EXPECT_EQ(c.country, "USA");
  EXPECT_EQ(c.note, "one\ntwo, three");
  // The list is split at bare commas before the escapes are undone, so "W\,K" stays one category.
  std::vector<std::string> cats = {"FR", "W,K"};
  EXPECT_EQ(c.categories, cats);
}

TEST(Vcard, WritesWhatItReadsBack) {
  Contact c;
  c.full_name = "Ann; \"Nan\" Lee";
  c.family = "Lee";
  c.given = "Ann";
  c.street = "1 Main St, Rear";
  c.extended = "Apt\\2";
  c.locality = "Springfield";
  c.region = "IL";
  c.postal = "62701";
  c.home_phone = "(555) 201-3344";
  c.work_phone = "(555) 987-6543";
  c.categories = {"FR", "WK"};
  // More than 75 octets, so the note is folded, and its line break has to be escaped to stay
  // within the property.
  c.note = std::string(100, 'x') + "\nsecond line";
  // A contact with nothing in it still gives a card that reads back as a contact, without a
  // problem.
  std::string text = write_vcard(c) + write_vcard(Contact{});
  VcardParse p = parse_vcards(text);
  ASSERT_EQ(p.contacts.size(), 2u);
  const Contact& r = p.contacts[0];
  EXPECT_EQ(r.full_name, c.full_name);
  EXPECT_EQ(r.family, c.family);
  EXPECT_EQ(r.given, c.given);
  EXPECT_EQ(r.street, c.street);
  EXPECT_EQ(r.extended, c.extended);
  EXPECT_EQ(r.locality, c.locality);
  EXPECT_EQ(r.home_phone, c.home_phone);
  EXPECT_EQ(r.work_phone, c.work_phone);
  EXPECT_EQ(r.categories, c.categories);
  EXPECT_EQ(r.note, c.note);
  // Whatever the writer puts out for these fields is something the reader takes in.
  EXPECT_TRUE(r.ignored.empty());
  EXPECT_TRUE(p.problems.empty());
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
}

TEST(Vcard, NamesTheLinesOfABrokenText) {
  VcardParse p = parse_vcards("FN:stray\r\nBEGIN:VCARD\r\nVERSION:5.0\r\nFN:A\r\nno colon here\r\n");
  std::vector<std::string> want = {"line 1: outside BEGIN:VCARD and END:VCARD", "line 3: VERSION:5.0, read as 3.0",
                                   "line 5: not a vCard line", "line 2: vCard without END:VCARD"};
  EXPECT_EQ(p.problems, want);
  // The unfinished card is still delivered with what was read.
  ASSERT_EQ(p.contacts.size(), 1u);
  EXPECT_EQ(p.contacts[0].full_name, "A");
}

TEST(Vcard, ReadsVersion21QuotedPrintableAndCharsets) {
  std::string card =
      "BEGIN:VCARD \r\nVERSION:2.1\r\nN:Gomez;Ana\r\n"
      "ADR;HOME;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:;;Stra=DFe 5;M=FCnchen;;80331;\r\n"
      "NOTE;QUOTED-PRINTABLE;CHARSET=UTF-8:F=C3=BCr Ana=3B call=0D=0Aafter six, ask for=\r\n"
      " the =\r\ngate code\r\n"
      "TEL;WORK;VOICE:555-201-3344\r\nEMAIL;INTERNET:ana@example.net\r\n"
      "LABEL:folded at\r\n a blank\r\n"
      "END:VCARD  \r\n";
  VcardParse p = parse_vcards(card);
  // The message is evaluated only when the check fails, so problems[0] is not touched while the
  // list is empty.
  EXPECT_TRUE(p.problems.empty()) << p.problems[0];
  ASSERT_EQ(p.contacts.size(), 1u);
  const Contact& c = p.contacts[0];
  // There is no FN, and the parser does not make up a full name from N.
  EXPECT_TRUE(c.full_name.empty());
  EXPECT_EQ(c.family, "Gomez");
  EXPECT_EQ(c.given, "Ana");
  // ISO-8859-1 DF becomes C3 9F in UTF-8. The literal is split because the hex escape would
  // otherwise take in the "e" as another digit.
  EXPECT_EQ(c.street, "Stra\xC3\x9F" "e 5");
  EXPECT_EQ(c.locality, "M\xC3\xBCnchen");
  // A soft break, "=" at the end of a line, removes only itself and the line end, so the blank
  // before "the" is kept, unlike that of a fold. The encoded =0D=0A stays CR LF.
  EXPECT_EQ(c.note, "F\xC3\xBCr Ana; call\r\nafter six, ask for the gate code");
  EXPECT_EQ(c.work_phone, "555-201-3344");
  EXPECT_EQ(c.emails, std::vector<std::string>{"ana@example.net"});
  EXPECT_EQ(c.ignored, std::vector<std::string>{"LABEL"});
}

TEST(Vcard, ReadsVersion40TelephoneUrisAndFoldsWithoutTheBlank) {
  std::string card =
      "BEGIN:VCARD\nVERSION:4.0\nFN:Li Wei\n"
      "TEL;VALUE=uri;TYPE=\"voice,home\":tel:+1-555-201-4444\n"
      "TEL;VALUE=uri;TYPE=work;PREF=1:tel:+1-555-201-5555;ext=102\n"
      "NOTE:Met at the con\n ference\nEND:VCARD\n";
  VcardParse p = parse_vcards(card);
  EXPECT_TRUE(p.problems.empty());
  ASSERT_EQ(p.contacts.size(), 1u);
  const Contact& c = p.contacts[0];
  // The card has FN but no N, and has_name tells the two apart.
  EXPECT_FALSE(c.has_name);
  EXPECT_EQ(c.home_phone, "+1-555-201-4444");
  // The "tel:" is taken off and the parameter ";ext=102" is written out as " ext. 102".
  EXPECT_EQ(c.work_phone, "+1-555-201-5555 ext. 102");
  EXPECT_EQ(c.note, "Met at the conference");
}

TEST(Vcard, ReadInTwoPiecesCutAnywhereAsWhole) {
  // Folded lines, CR LF and bare LF, a quoted-printable soft break of
  // version 2.1, a broken card and a last line without its line end.
  const std::string text =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\n  Able\r\nN:Able;Ann;;;\r\nNOTE:one\\, two\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\nVERSION:2.1\nN;ENCODING=QUOTED-PRINTABLE:M=C3=BC=\nller;Jo\nEND:VCARD\n"
      "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:4.0\r\nFN:Cy\r\nTEL;VALUE=uri:tel:+1-555-0100\r\nEND:VCARD";
  std::vector<std::string> problems;
  std::vector<std::string> whole;
  read_vcards(text, [&](Contact& c) { whole.push_back(write_vcard(c)); }, problems);
  ASSERT_EQ(whole.size(), 3u);
  // Without a problem in the text, comparing the two lists below would prove nothing.
  ASSERT_FALSE(problems.empty());
  // Both ends are included, so one of the pieces may be empty. In between, the cut falls inside CR
  // LF, between a line end and the blank of a fold, and after the "=" of a soft break, where the
  // reader must wait for more before it can end the line.
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    std::vector<std::string> cards, said;
    VcardReader reader([&](Contact& c) { cards.push_back(write_vcard(c)); }, said);
    reader.feed(std::string_view(text).substr(0, cut));
    reader.feed(std::string_view(text).substr(cut));
    // The last END:VCARD has no line end, so the reader can't take that line as complete until it
    // is told that nothing follows.
    reader.finish();
    EXPECT_EQ(cards, whole) << "cut at " << cut;
    // The messages carry line numbers, so this also shows that the count of lines goes on across
    // the two pieces.
    EXPECT_EQ(said, problems) << "cut at " << cut;
  }
}

}  // namespace
}  // namespace kestrel::tool
