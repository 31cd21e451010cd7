// kestrel export and import with a folder of vCards, one file per address:
// the round trip, file names made safe, and a folder written by hand.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/tools/address_fixture.h"
#include "tests/tools/tool_rig.h"
#include "tools/kestrel_vdir.h"

namespace kestrel::test {
namespace {

namespace fs = std::filesystem;

// Every entry of `dir` (folders too, so that one made by mistake shows),
// name to bytes.
std::map<std::string, std::string> folder_files(const fs::path& dir) {
  // The map is sorted by name and holds whole files, so == between two of these compares file
  // names and contents at once, whatever order the directory is listed in. A missing `dir` makes
  // the iterator throw, which fails the test.
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = e.is_regular_file() ? slurp(e.path()) : "(folder)";
  return files;
}

// The cards of a vCard export, each with its END line.
std::vector<std::string> cards_of(const std::string& text) {
  std::vector<std::string> cards;
  const std::string end = "END:VCARD\r\n";
  // `at` is the start of the current card and `next` that of its END line, so a piece runs from
  // `at` through the 11 bytes of `end`. Text after the last END line is dropped, and text without
  // one gives an empty list.
  for (size_t at = 0, next; (next = text.find(end, at)) != std::string::npos; at = next + end.size())
    cards.push_back(text.substr(at, next + end.size() - at));
  return cards;
}

TEST(ToolVdir, ExportThenImportIntoAFreshBookGivesTheSameFiles) {
  // Both versions go through the whole round trip, each in a folder of its own, so no file of the
  // 3.0 pass can satisfy the 4.0 pass.
  for (const char* version : {"3.0", "4.0"}) {
    ToolFolder folder;
    make_address_book(folder, 12);
    // The book gets a deleted record in the middle, which must reach neither export: 12 - 1 = 11
    // cards.
    delete_records(folder, "ADDRESS.DAT", {4});
    ToolRun first = folder.run({"export", "ADDRESS.DAT", "--format", "vdir", "--vcard-version", version, "out/one"});
    ASSERT_EQ(first.code, 0) << first.err;
    std::map<std::string, std::string> one = folder_files(folder.dir() / "out/one");
    // Each file is the card the vCard export writes for that address.
    ToolRun whole = folder.run({"export", "ADDRESS.DAT", "--format", "vcard", "--vcard-version", version});
    std::vector<std::string> cards = cards_of(whole.out);
    ASSERT_EQ(cards.size(), 11u) << whole.out;
    // Equal counts, together with the lookup of every card below, rule out extra files as well as
    // missing ones.
    ASSERT_EQ(one.size(), cards.size());
    for (const std::string& card : cards) {
      // The search includes the line break before UID, so that the letters "UID:" inside some
      // other value do not match. The 6 added below is the length of "\r\nUID:".
      size_t uid = card.find("\r\nUID:");
      ASSERT_NE(uid, std::string::npos) << card;
      std::string name = card.substr(uid + 6, card.find("\r\n", uid + 6) - uid - 6) + ".vcf";
      // operator[] adds an empty entry for a name that is not there, so a missing file shows as a
      // mismatch with the card and also spoils the comparison of `one` at the end.
      EXPECT_EQ(one[name], card) << name;
    }
    fs::create_directories(folder.dir() / "copy");
    // The second book has no records yet, so the import has to add all 11 and can skip or change
    // none.
    ASSERT_EQ(folder.run({"create", "ADDRESS", "--dir", "copy"}).code, 0);
    ToolRun in = folder.run({"import", "copy/ADDRESS.DAT", "--format", "vdir", "out/one"});
    EXPECT_EQ(in.code, 0) << in.err;
    EXPECT_TRUE(contains(in.err, "read 11 record(s) (UTF-8), added 11, skipped 0, changed 0")) << in.err;
    ToolRun second = folder.run({"export", "copy/ADDRESS.DAT", "--format", "vdir", "--vcard-version", version, "two"});
    ASSERT_EQ(second.code, 0) << second.err;
    // File names come from the UIDs, so equal maps also show that the import kept the UIDs instead
    // of giving out new ones.
    EXPECT_EQ(folder_files(folder.dir() / "two"), one) << version;
  }
}

TEST(ToolVdir, NamesMadeSafe) {
  // 300 bytes, so that the names made from it below have to be cut.
  const std::string long_uid(300, 'u');
  struct Case {
    std::string uid, name;
  };
  // Slashes, percent signs and control characters become % and two hex digits. Dots are escaped
  // when they are the whole name, as in ".." to "%2E%2E", but not in "..x" or between other
  // characters. The case with a NUL gives its length, 5, because a string built from the bare
  // literal would end after "a".
  const Case cases[] = {
      {"plain-uid@example.org", "plain-uid@example.org.vcf"},
      {"a/../b", "a%2F..%2Fb.vcf"},
      {"..", "%2E%2E.vcf"},
      {".", "%2E.vcf"},
      {"..x", "..x.vcf"},
      {"50%", "50%25.vcf"},  // so that no UID is named as "50%25" is
      {std::string("a\0b\nc", 5), "a%00b%0Ac.vcf"},
      {"", "no-uid-7.vcf"},
  };
  // The number 7 shows up in the name for the empty UID and in none of the others, so it serves as
  // the fallback when there is no UID to name the file by.
  for (const Case& c : cases) EXPECT_EQ(tool::vdir_file_name(c.uid, 7), c.name) << c.uid;
  // Long UIDs: cut to the limit, never inside an escape or a character,
  // and two that share their start keep names of their own.
  std::string a = tool::vdir_file_name(long_uid + "a", 1), b = tool::vdir_file_name(long_uid + "b", 1);
  // The two UIDs differ in their 301st byte alone, far behind the cut, so the difference has to
  // come from the part put after the kept text.
  EXPECT_NE(a, b);
  // The limit covers the name without its ending; the 4 is for ".vcf".
  EXPECT_EQ(a.size(), tool::kVdirNameLimit + 4) << a;
  EXPECT_EQ(a.substr(0, 10), "uuuuuuuuuu");
  // The padding shifts the text by 0 to 3 bytes, so that the fixed limit falls at different places
  // within the 3-byte escapes and the 2-byte characters.
  for (size_t pad = 0; pad < 4; ++pad) {
    std::string escapes = tool::vdir_file_name(std::string(pad, 'x') + std::string(100, '/'), 1);
    EXPECT_LE(escapes.size(), tool::kVdirNameLimit + 4);
    // The UID has no dash of its own, so the last one is where the kept text ends. Between the
    // padding and that dash there are whole "%2F" groups or the length is no multiple of 3.
    size_t dash = escapes.rfind('-');
    std::string kept = escapes.substr(pad, dash - pad);
    EXPECT_EQ(kept.size() % 3, 0u) << escapes;
    std::string accents = tool::vdir_file_name(std::string(pad, 'x') + [] {
      std::string s;
      for (int i = 0; i < 150; ++i) s += "\xC3\xA9";
      return s;
    }(), 1);
    EXPECT_EQ((accents.size() - pad - 21) % 2, 0u) << accents;  // '-', 16 digits, ".vcf"
  }
}

TEST(ToolVdir, UnsafeUidsStayInsideTheFolder) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  // The last UID is 262 bytes long and has a slash behind the likely cut, so it needs both
  // escaping and shortening.
  const std::string uids[] = {"a/../b", "..", ".", "../../escaped", std::string(260, 'z') + "/x"};
  std::string text;
  int n = 0;
  for (const std::string& uid : uids) {
    ++n;
    text += "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:Name" + std::to_string(n) + " Last" +
            "\r\nN:Last;Name" + std::to_string(n) + ";;;\r\nEND:VCARD\r\n";
  }
  folder.write("in.vcf", text);
  ASSERT_EQ(folder.run({"import", "ADDRESS.DAT", "--format", "vcard", "in.vcf"}).code, 0);
  fs::create_directories(folder.dir() / "deep/er");
  // Taken after deep/er is made and before the export, so the export is the one step that could
  // add a name.
  std::map<std::string, std::string> before = folder_files(folder.dir());
  ToolRun out = folder.run({"export", "ADDRESS.DAT", "--format", "vdir", "deep/er/cards"});
  ASSERT_EQ(out.code, 0) << out.err;
  std::map<std::string, std::string> files = folder_files(folder.dir() / "deep/er/cards");
  // One file for each UID: no two of them were given the same name, and none was left out.
  ASSERT_EQ(files.size(), std::size(uids));
  std::set<std::string> found;
  for (auto [name, bytes] : files) {
    // Unfolds the card by removing CR LF and the blank after it, 3 bytes a time. Without this a
    // long UID would seem to end at its first fold. The loop variable is a copy, so `files` keeps
    // its bytes.
    for (size_t fold; (fold = bytes.find("\r\n ")) != std::string::npos;) bytes.erase(fold, 3);
    EXPECT_LE(name.size(), tool::kVdirNameLimit + 4) << name;
    size_t uid = bytes.find("\r\nUID:");
    ASSERT_NE(uid, std::string::npos) << name << ": " << bytes;
    found.insert(bytes.substr(uid + 6, bytes.find("\r\n", uid + 6) - uid - 6));
  }
  // Escaping and cutting touch the file name alone: the UID inside the card is still the one
  // imported, even for the 262-byte one.
  EXPECT_EQ(found, std::set<std::string>(std::begin(uids), std::end(uids)));
  // Nothing beside the folder or above it.
  EXPECT_EQ(folder_files(folder.dir() / "deep/er"), (std::map<std::string, std::string>{{"cards", "(folder)"}}));
  // Names alone are compared here, so a file that merely changed its content does not count.
  std::set<std::string> names_before, names_after;
  for (const auto& [name, bytes] : before) names_before.insert(name);
  for (const auto& [name, bytes] : folder_files(folder.dir())) names_after.insert(name);
  EXPECT_EQ(names_after, names_before);
}

TEST(ToolVdir, ImportsAFolderWrittenByHand) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  // It has the ending of a card, so the import must look at the type of the entry and not just at
  // its name.
  fs::create_directories(folder.dir() / "cards/sub.vcf");  // a folder, not a card
  // This card has bare LF line ends and no UID, so the import has to give it one.
  folder.write("cards/b.vcf",
               "BEGIN:VCARD\nVERSION:3.0\nFN:Bea Nouid\nN:Nouid;Bea;;;\nTEL;TYPE=HOME:555 201 7788\nEND:VCARD\n");
  folder.write("cards/a.vcf",
               "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:hand-1\r\nFN:Al Hand\r\nN:Hand;Al;;;\r\n"
               "END:VCARD\r\n");
  // A readable card under another ending. If it were read, the count below would be 3.
  folder.write("cards/notes.txt", "BEGIN:VCARD\r\nFN:Not Read\r\nN:Read;Not;;;\r\nEND:VCARD\r\n");
  ToolRun in = folder.run({"import", "ADDRESS.DAT", "--format", "vdir", "cards"});
  EXPECT_EQ(in.code, 0) << in.err;
  EXPECT_TRUE(contains(in.err, "cards: read 2 record(s) (UTF-8), added 2, skipped 0, changed 0")) << in.err;
  ToolRun out = folder.run({"export", "ADDRESS.DAT", "--format", "vdir", "cards"});
  ASSERT_EQ(out.code, 0) << out.err;
  std::map<std::string, std::string> files = folder_files(folder.dir() / "cards");
  // Our files beside the hand-written ones, which stay as they were.
  ASSERT_EQ(files.size(), 6u);
  EXPECT_EQ(files["sub.vcf"], "(folder)");
  EXPECT_TRUE(contains(files["b.vcf"], "FN:Bea Nouid"));
  ASSERT_TRUE(files.count("urn:uuid:hand-1.vcf"));
  EXPECT_TRUE(contains(files["urn:uuid:hand-1.vcf"], "FN:Al Hand\r\n"));
  size_t bea = 0;
  // The name of this file can't be known beforehand, so it is found by content. The CR LF in the
  // search text keeps b.vcf out, which has bare LF.
  for (const auto& [name, bytes] : files)
    if (contains(bytes, "FN:Bea Nouid\r\n") && contains(bytes, "\r\nUID:")) ++bea;
  EXPECT_EQ(bea, 1u) << "the card without a UID is written with the one it was given";
  // A card whose UID the book holds changes that address; the files are
  // read in the order of their names, so the later one wins.
  folder.write("cards/a.vcf", "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:hand-1\r\nFN:Al Hand\r\nN:Hand;Al;;;\r\n"
                              "ADR:;;9 Elm St;Dover;DE;19901;\r\nEND:VCARD\r\n");
  fs::remove(folder.dir() / "cards/b.vcf");
  // This file holds the old card of the same UID and sorts after a.vcf, so left in place it would
  // be read last and undo the new street.
  fs::remove(folder.dir() / "cards/urn:uuid:hand-1.vcf");
  ToolRun again = folder.run({"import", "ADDRESS.DAT", "--format", "vdir", "cards"});
  EXPECT_TRUE(contains(again.err, "read 2 record(s) (UTF-8), added 0, skipped 1, changed 1")) << again.err;
  ToolRun check = folder.run({"export", "ADDRESS.DAT", "--format", "vcard"});
  // Still two cards: the new street went into the address that was there, not into a third one.
  EXPECT_EQ(cards_of(check.out).size(), 2u);
  EXPECT_TRUE(contains(check.out, "9 Elm St")) << check.out;
}

TEST(ToolVdir, OnlyRegularFilesAreReplaced) {
  ToolFolder folder;
  ASSERT_EQ(folder.run({"create", "ADDRESS"}).code, 0);
  folder.write("in.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u1\r\nFN:Al Hand\r\nN:Hand;Al;;;\r\nEND:VCARD\r\n");
  ASSERT_EQ(folder.run({"import", "ADDRESS.DAT", "--format", "vcard", "in.vcf"}).code, 0);
  folder.write("outside", "mine");
  fs::create_directories(folder.dir() / "cards");
  // The target is relative to the folder of the link, so it leads to the file "outside" above.
  // That is a regular file, so a check that follows links would let the export through.
  fs::create_symlink("../outside", folder.dir() / "cards/u1.vcf");
  ToolRun out = folder.run({"export", "ADDRESS.DAT", "--format", "vdir", "cards"});
  EXPECT_EQ(out.code, 2);
  EXPECT_TRUE(contains(out.err, "u1.vcf: not a regular file")) << out.err;
  // The export did not write through the link.
  EXPECT_EQ(folder.read("outside"), "mine");
  fs::remove(folder.dir() / "cards/u1.vcf");
  // The same name as a regular file is the ordinary case of exporting again, and its old content
  // is replaced.
  folder.write("cards/u1.vcf", "old");
  EXPECT_EQ(folder.run({"export", "ADDRESS.DAT", "--format", "vdir", "cards"}).code, 0);
  EXPECT_TRUE(contains(folder.read("cards/u1.vcf"), "FN:Al Hand\r\n"));
}

TEST(ToolVdir, RefusedCommandLines) {
  ToolFolder folder;
  make_address_book(folder, 2);
  folder.write("plain", "x");
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* said;
  };
  // Exit code 64 goes with arguments that don't fit together, 2 with a file or folder that can't
  // be used.
  const Case cases[] = {
      {{"export", "ADDRESS.DAT", "--format", "vdir"}, 64, "needs the folder DIR"},
      {{"export", "ADDRESS.DAT", "--format", "vcard", "cards"}, 64, "DIR is for --format vdir"},
      {{"export", "ADDRESS.DAT", "--format", "vdir", "--output", "o", "cards"}, 64, "--output is not for"},
      {{"export", "ADDRESS.DAT", "--format", "vdir", "plain"}, 2, "plain: "},
      {{"export", "ADDRST.DAT", "--format", "vdir", "cards"}, 2, "ADDRST.DAT"},
      {{"import", "ADDRESS.DAT", "--format", "vdir", "plain"}, 2, "plain: not a folder"},
      {{"import", "ADDRESS.DAT", "--format", "vdir", "missing"}, 2, "missing: "},
  };
  for (const Case& c : cases) {
    ToolRun r = folder.run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.back() << ": " << r.err;
    EXPECT_TRUE(contains(r.err, c.said)) << r.err;
  }
  // All cases share one folder, so this one check covers the three refused exports that name
  // "cards", including the one that fails on its book and not on its arguments.
  EXPECT_FALSE(fs::exists(folder.dir() / "cards")) << "a refused export made its folder";
}

}  // namespace
}  // namespace kestrel::test
