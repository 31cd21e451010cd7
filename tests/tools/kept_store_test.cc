// Contacts that come in and go out whole: the UID and every property of a
// card kept beside the address (ADDRKEPT.DAT), given back by export.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>

#include "tests/tools/address_fixture.h"
#include "tests/tools/tool_rig.h"
#include "tools/kestrel_kept_store.h"
#include "tools/kestrel_vcard.h"

namespace kestrel::test {
namespace {

const std::string kData = KESTREL_TEST_DATA;

// A problem in the text fails the test without ending it, and the contacts that could be read are
// still returned. Callers that index the result check its size first.
std::vector<tool::Contact> cards(const std::string& text) {
  tool::VcardParse p = tool::parse_vcards(text);
  EXPECT_TRUE(p.problems.empty()) << (p.problems.empty() ? "" : p.problems[0]);
  return p.contacts;
}

std::string shown(const tool::KeptProperty& p) { return tool::kept_line(p); }

// The properties of a card other than its UID, as lines.
std::vector<std::string> properties(const tool::Contact& c) {
  // The UID is left out because a card that came without one is given one on import; with it, the
  // lists before and after would differ for such a card.
  std::vector<std::string> out;
  for (const tool::KeptProperty& p : c.kept)
    if (p.name != "UID") out.push_back(shown(p));
  return out;
}

// An empty address book in the folder, in place of what it held.
void fresh_book(const ToolFolder& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder.dir())) std::filesystem::remove_all(entry);
  // An ASSERT in a helper ends only the helper. The caller goes on, and its next command then
  // fails on the missing book.
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
}

std::string dump_csv(const ToolFolder& folder) { return folder.run({"dump", "ADDRESS.DAT", "--csv"}).out; }

ToolRun export_cards(const ToolFolder& folder, const std::string& version) {
  return folder.run({"export", "ADDRESS.DAT", "--format", "vcard", "--vcard-version", version});
}

TEST(ToolKept, CardsComeBackPropertyForProperty) {
  struct Case {
    std::string fixture, version;
    // Texts the import must report; they are looked for in its error output, whatever else stands
    // there.
    std::vector<std::string> reports;
  } cases[] = {
      {"phone30.vcf", "3.0",
       {"vCard 2: no home number: the first other voice number taken as the home number: TEL;TYPE=CELL,VOICE "
        "\"(555) 310-2020\""}},
      {"scripts40.vcf", "4.0", {"vCard 1: kept in the notes: ADD:HPHONE \"+30-210-555-0101\""}},
  };
  for (const Case& c : cases) {
    ToolFolder first;
    // Only another name for the same folder: the second book takes the place of the first once
    // fresh_book has emptied it. The exported text is held in memory by then and so outlives the
    // files.
    const ToolFolder& second = first;
    fresh_book(first);
    ToolRun in = first.run({"import", "ADDRESS.DAT", "--format", "vcard", kData + "/" + c.fixture});
    EXPECT_FALSE(contains(in.err, "not kept")) << in.err;
    for (const std::string& r : c.reports) EXPECT_TRUE(contains(in.err, r)) << r << "\n" << in.err;
    ToolRun out = export_cards(first, c.version);
    ASSERT_EQ(out.code, 0) << out.err;
    std::vector<tool::Contact> given = cards(slurp(kData + "/" + c.fixture));
    std::vector<tool::Contact> back = cards(out.out);
    // Has to be fatal, as the loop below uses the index of a given card for the card that came
    // back.
    ASSERT_EQ(back.size(), given.size()) << out.out;
    for (size_t i = 0; i < given.size(); ++i) {
      // The lines are compared in order, so a property that moved counts as a difference just like
      // one that was lost or changed.
      EXPECT_EQ(properties(back[i]), properties(given[i])) << c.fixture << " card " << i + 1 << "\n" << out.out;
      if (!given[i].uid.empty()) {
        EXPECT_EQ(back[i].uid, given[i].uid);
      }
      // Holds for both kinds of card: one that brought a UID got it back above, and one that had
      // none must have been given one by now.
      EXPECT_FALSE(back[i].uid.empty());
    }
    EXPECT_TRUE(contains(out.out, "VERSION:" + c.version + "\r\n"));
    // Export, import, export: the same text the second time.
    fresh_book(second);
    // Must follow fresh_book, which would otherwise delete this file together with the old book.
    second.write("first.vcf", out.out);
    ToolRun again = second.run({"import", "ADDRESS.DAT", "--format", "vcard", "first.vcf"});
    EXPECT_NE(again.code, 2) << again.err;
    // Equal down to the UIDs, which works only because the second import takes them from the cards
    // instead of making new ones.
    EXPECT_EQ(export_cards(second, c.version).out, out.out) << c.fixture;
  }
}

TEST(ToolKept, UidsAreStableUniqueAndAnImportOfTheSameUidChangesTheAddress) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  ASSERT_NE(folder.run({"import", "ADDRESS.DAT", "--format", "vcard", kData + "/phone30.vcf"}).code, 2);
  std::string exported = export_cards(folder, "3.0").out;
  std::vector<tool::Contact> back = cards(exported);
  ASSERT_EQ(back.size(), 2u);
  // A version 4 UUID in lower-case hex: the third group begins with 4 and the fourth with 8, 9, a
  // or b. regex_match asks for the whole UID, so nothing may stand before or after it.
  const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (const tool::Contact& c : back) EXPECT_TRUE(std::regex_match(c.uid, v4)) << c.uid;
  EXPECT_NE(back[0].uid, back[1].uid);
  // The same cards again change nothing and add nothing.
  folder.write("again.vcf", exported);
  // The cards now carry the UIDs the book gave out, so each is matched to its address by UID and,
  // being equal to it, is skipped.
  ToolRun same = folder.run({"import", "ADDRESS.DAT", "--format", "vcard", "again.vcf"});
  EXPECT_TRUE(contains(same.err, "vCard 1: the same as the address of its UID: record 1")) << same.err;
  EXPECT_TRUE(contains(same.err, "added 0, skipped 2, changed 0")) << same.err;
  EXPECT_EQ(export_cards(folder, "3.0").out, exported);
  // A card of the same UID with another name changes that address.
  std::string renamed = std::regex_replace(exported, std::regex("FN:Chidi Okafor"), "FN:Chidi A. Okafor");
  // Only the second card differs from the book, which is why the summary below has one skipped and
  // one changed.
  folder.write("renamed.vcf", renamed);
  ToolRun changed = folder.run({"import", "ADDRESS.DAT", "--format", "vcard", "renamed.vcf"});
  EXPECT_TRUE(contains(changed.err, "vCard 2: changed the address of the same UID: record 2")) << changed.err;
  EXPECT_TRUE(contains(changed.err, "added 0, skipped 1, changed 1")) << changed.err;
  std::vector<tool::Contact> after = cards(export_cards(folder, "3.0").out);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1].full_name, "Chidi A. Okafor");
  // The address was changed in place: it keeps its position, its UID and its neighbour, and no
  // third record appears.
  EXPECT_EQ(after[1].uid, back[1].uid);
  EXPECT_EQ(after[0].uid, back[0].uid);
}

TEST(ToolKept, DuplicatesAreJudgedOnTheTextGiven) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  // A card with nothing but a name. It has no UID, so the import can tell a duplicate only by
  // comparing the contents.
  auto card = [](const std::string& fn) { return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + fn + "\r\nEND:VCARD\r\n"; };
  // Both names are stored alike ("Lukasz Nowak"): two people all the same.
  folder.write("two.vcf", card("\xC5\x81ukasz Nowak") + card("Lukasz Nowak"));
  ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "vcard", "two.vcf"});
  EXPECT_TRUE(contains(r.err, "added 2, skipped 0")) << r.err;
  // The bytes C5 81 are the letter L with a stroke in UTF-8. A hex escape runs on over hex digits
  // and ends here because u is none; a name going on with a letter from a to f would need the
  // literal split.
  folder.write("one.vcf", card("\xC5\x81ukasz Nowak"));
  r = folder.run({"import", "ADDRESS.DAT", "--format", "vcard", "one.vcf"});
  // Matched against the spelling the first card came with. Judged by the stored names alone, the
  // two cards above would already have been one.
  EXPECT_TRUE(contains(r.err, "added 0, skipped 1")) << r.err;
  std::vector<tool::Contact> back = cards(export_cards(folder, "3.0").out);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].full_name, "\xC5\x81ukasz Nowak");
  EXPECT_EQ(back[1].full_name, "Lukasz Nowak");
  // The leading line end ties the 2 to the start of a row, so this is record 2 and not a number
  // inside another field.
  EXPECT_TRUE(contains(dump_csv(folder), "\r\n2,Lukasz Nowak,Nowak,")) << dump_csv(folder);
}

TEST(ToolKept, ANoteLongerThanTheMemoIsKeptWholeAndItsLinesAreNotRepeated) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  std::string note;
  // Ten words of 6 characters and twenty of 7, each with its space, plus the final "end" make 203
  // characters. The numbers make the words differ, and the end shows whether the tail survived.
  for (int i = 0; i < 30; ++i) note += "word" + std::to_string(i) + " ";
  note += "end";
  folder.write("long.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\nTEL;TYPE=HOME:030 7654321\r\n"
                           "NOTE:" + note + "\r\nEND:VCARD\r\n");
  ToolRun r = folder.run({"import", "ADDRESS.DAT", "--format", "vcard", "long.vcf"});
  EXPECT_TRUE(contains(r.err, "cut (the whole text kept beside the address)")) << r.err;
  std::string exported = export_cards(folder, "3.0").out;
  std::vector<tool::Contact> back = cards(exported);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].note, note);
  EXPECT_EQ(back[0].home_phone, "030 7654321");
  // Read into a second book, the number reaches the notes once.
  const ToolFolder& other = folder;
  // Empties the same folder again under a second name; `exported` was read before that and is
  // written back as the file to import.
  fresh_book(other);
  other.write("e.vcf", exported);
  other.run({"import", "ADDRESS.DAT", "--format", "vcard", "e.vcf"});
  other.write("e.vcf", export_cards(other, "3.0").out);
  // The whole text is compared, so a phone line added to the note on the second import would show
  // as a difference.
  EXPECT_EQ(other.read("e.vcf"), exported);
}

// Changes record 1's field as the address form would, with PUT.
void change_field(const ToolFolder& folder, const std::string& field, const std::string& value) {
  ::setenv("KESTREL_CLOCK", "2026-12-22 14:30:00", 1);
  tool::Session s(folder.dir().string());
  int code = 0;
  // These calls return a message and give an empty one on success; `code` is filled in beside it
  // and not looked at here.
  ASSERT_EQ(s.declare_existing("ADDRESS.DAT", code), "");
  ASSERT_EQ(tool::open_target(s, tool::Access::Write), "");
  // SET goes to the start of the file and NEXT reads the first record from there. It must be read
  // before PUT, which writes back the record last read.
  files::SET(s.engine(), s.target().decl.file);
  files::NEXT(s.engine(), s.target().decl.file);
  // The file statements return no result; whether one worked is read from the machine's error
  // code, which has to be looked at before the next statement.
  ASSERT_EQ(s.machine().error_code, 0);
  for (const tool::FieldLayout& f : s.target().fields)
    if (f.name == field) {
      // Fields have a fixed length and are filled up with spaces: "Chicago" in a field of 20 gets
      // 13. The value must not be longer than the field, since the unsigned subtraction would wrap
      // round to a huge count. A field name that is not found leaves the record as it was.
      std::string padded = value + std::string(f.length - value.size(), ' ');
      std::memcpy(s.target().file->record + f.offset, padded.data(), f.length);
    }
  files::PUT(s.engine(), s.target().decl.file);
  ASSERT_EQ(s.machine().error_code, 0);
  // Closed here so that the export the caller runs next, a program of its own, finds the finished
  // file.
  files::CLOSE(s.engine(), s.target().decl.file);
}

TEST(ToolKept, AFieldChangedSinceTheImportIsWrittenFromTheRecordAndTheRestAsItCame) {
  struct Case {
    // `gone` must no longer appear anywhere in the export and `written` must; the line ends around
    // `written` make it a whole line and not a part of one.
    std::string field, value, gone, written;
  } cases[] = {
      // The user's text wins over the kept ADR; its country stays.
      {"ADD:CITY", "Chicago", "Springfield", "\r\nADR:;;Storgatan 5\\, 2 tr;Chicago;IL;62701;USA\r\n"},
      // A name the record held transliterated: the new one, not the original.
      {"ADD:FULL_NAME", "Maja L. Berg", "FN:Maja Lindqvist", "\r\nFN:Maja L. Berg\r\n"},
  };
  for (const Case& c : cases) {
    ToolFolder folder;
    fresh_book(folder);
    ASSERT_NE(folder.run({"import", "ADDRESS.DAT", "--format", "vcard", kData + "/phone30.vcf"}).code, 2);
    std::string before = export_cards(folder, "3.0").out;
    // Only the record is changed, behind the back of the kept store. The export has to notice by
    // itself that the field no longer agrees with what was stored at the import.
    change_field(folder, c.field, c.value);
    std::string after = export_cards(folder, "3.0").out;
    EXPECT_FALSE(contains(after, c.gone)) << after;
    EXPECT_TRUE(contains(after, c.written)) << after;
    std::vector<tool::Contact> was = cards(before), is = cards(after);
    ASSERT_EQ(is.size(), 2u);
    EXPECT_EQ(is[0].uid, was[0].uid);
    // Every other property of the card is still there as it came.
    EXPECT_EQ(properties(is[0]).size(), properties(was[0]).size());
    for (const char* kept : {"ORG:Lindqvist & S\xC3\xB6ner\\, AB;Sales", "PHOTO;ENCODING=b;TYPE=JPEG:",
                             "item1.X-ABLABEL:_$!<Other>!$_", "TEL;TYPE=CELL;TYPE=VOICE;TYPE=pref:+46 70 123 45 67"})
      EXPECT_TRUE(contains(after, kept)) << kept;
  }
}

TEST(ToolKept, RebuildRemovesTheEntriesOfDeletedAddressesAndGivesUidsToNewOnes) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  ASSERT_NE(folder.run({"import", "ADDRESS.DAT", "--format", "vcard", kData + "/phone30.vcf"}).code, 2);
  std::vector<tool::Contact> before = cards(export_cards(folder, "3.0").out);
  ASSERT_EQ(before.size(), 2u);
  // Deleted as the address book deletes: the address's entry stays behind.
  delete_records(folder, "ADDRESS.DAT", {1});
  ToolRun r = folder.run({"rebuild", "ADDRESS.DAT"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "ADDRKEPT.DAT: 1 address(es) kept beside ADDRESS.DAT; removed the entries of 1")) << r.out;
  {
    // The store lives only in this block, so it is gone before its files are removed below.
    tool::KeptStore store(folder.dir().string(), true);
    ASSERT_EQ(store.open(), "");
    tool::KeptEntry e;
    EXPECT_FALSE(store.find_uid(before[0].uid, e));
    ASSERT_TRUE(store.find_uid(before[1].uid, e));
    // The rebuild leaves the second address its record number; an entry finds its address by that
    // number and would otherwise point to the wrong one.
    EXPECT_EQ(e.address, 2u);
  }
  // A book whose store is lost gets new UIDs, which stay.
  for (const char* f : {"ADDRKEPT.DAT", "ADDRKEPT.MEM", "ADDRKEPT.K01", "ADDRKEPT.K02"})
    std::filesystem::remove(folder.dir() / f);
  r = folder.run({"rebuild", "ADDRESS.DAT"});
  EXPECT_TRUE(contains(r.out, "gave 1 address(es) a UID")) << r.out;
  std::string exported = export_cards(folder, "3.0").out;
  std::vector<tool::Contact> after = cards(exported);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_FALSE(after[0].uid.empty());
  // With the store gone, nothing is left to take the old UID from, so it must be a new one.
  EXPECT_NE(after[0].uid, before[1].uid);
  // A second export gives the same text, so the UID was written to the store and is not made up
  // anew each time.
  EXPECT_EQ(export_cards(folder, "3.0").out, exported);
  EXPECT_EQ(folder.run({"check", "ADDRESS.DAT"}).out, "ADDRESS.DAT: sound\n");
  // Two addresses with one UID are a fault.
  ASSERT_NE(folder.run({"import", "ADDRESS.DAT", "--format", "vcard", kData + "/scripts40.vcf"}).code, 2);
  {
    tool::KeptStore store(folder.dir().string(), false);
    ASSERT_EQ(store.open(), "");
    tool::KeptEntry e;
    // Records 1 and 2 belong to the first import, so 3 is the first address of the one just made.
    ASSERT_TRUE(store.find(3, e));
    e.uid = after[0].uid;
    store.put(e);
  }
  ToolRun check = folder.run({"check", "ADDRESS.DAT"});
  // A fault found in the book gives exit code 1. Two addresses share the UID and the message
  // counts 1, as the first holder is not counted.
  EXPECT_EQ(check.code, 1);
  EXPECT_TRUE(contains(check.out, "ADDRKEPT.DAT: 1 addresses share a UID with another")) << check.out;
}

TEST(KeptStore, EntriesAreFoundByRecordNumberAndUidAndGoWithTheirAddress) {
  ToolFolder folder;
  tool::KeptEntry a, b;
  a.address = 3;
  a.uid = "uid-a";
  // `stored` is the text as the record holds it and `original` the text as it came. Keeping both
  // is what lets an export see whether the field was changed since the import.
  a.stored["ADD:FULL_NAME"] = "Ann";
  a.original["ADD:FULL_NAME"] = "\xC3\x85nn";
  a.added = {"Home phone: 030 7654321"};
  tool::KeptProperty photo{"", "PHOTO", {{"ENCODING", "b"}}, std::string(20000, 'Q')};  // three pieces
  a.properties = {photo, {"item1", "TEL", {{"TYPE", "CELL"}}, "+46 70 1"}};
  b.address = 7;
  // 86 characters, of which only the last tells it from the UID asked for further down. A search
  // that compared just the part that fits the field would take the two for the same.
  b.uid = std::string(85, 'u') + "b";  // longer than the UID field
  b.href = "/book/b.vcf";
  b.etag = "\"e1\"";
  {
    tool::KeptStore store(folder.dir().string(), false);
    ASSERT_EQ(store.open(), "");
    store.put(a);
    store.put(b);
  }
  // Opened again after the first store was destroyed, so what is found comes from the files and
  // not from memory.
  tool::KeptStore store(folder.dir().string(), false);
  ASSERT_EQ(store.open(), "");
  tool::KeptEntry got;
  ASSERT_TRUE(store.find(3, got));
  // Comparing the encoded text covers all parts of the entry that are kept, without a check for
  // each one.
  EXPECT_EQ(tool::encode_kept(got), tool::encode_kept(a));
  // The kept text by record number: all three pieces joined, none for an
  // address without an entry.
  EXPECT_EQ(store.kept_text(3), tool::encode_kept(a));
  EXPECT_EQ(store.kept_text(7), tool::encode_kept(b));
  EXPECT_EQ(store.kept_text(4), "");
  ASSERT_TRUE(store.find_uid(b.uid, got));
  EXPECT_EQ(got.address, 7u);
  EXPECT_EQ(got.href, "/book/b.vcf");
  EXPECT_FALSE(store.find_uid(std::string(85, 'u') + "c", got));
  EXPECT_FALSE(store.find(4, got));
  // A new entry for the same address replaces the old one whole.
  a.properties.pop_back();
  store.put(a);
  ASSERT_TRUE(store.find(3, got));
  // One property and not three: the pieces and properties of the old entry are removed, not added
  // to.
  EXPECT_EQ(got.properties.size(), 1u);
  // Deleted: an entry never synced goes; a synced one leaves its sync record.
  store.remove(3);
  store.remove(7);
  EXPECT_FALSE(store.find(3, got));
  EXPECT_FALSE(store.find(7, got));
  EXPECT_FALSE(store.find_uid("uid-a", got));
  ASSERT_TRUE(store.find_uid(b.uid, got));
  // Address 0 marks an entry whose address is gone. It is no longer found by its old number 7,
  // only by its UID, and still has the etag for the next sync.
  EXPECT_EQ(got.address, 0u);
  EXPECT_EQ(got.etag, "\"e1\"");
  EXPECT_EQ(store.count(), 1u);
}

}  // namespace
}  // namespace kestrel::test
