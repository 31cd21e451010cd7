// The search file: its candidates hold every address whose text holds the
// needle, by the search's own matching rules; a file whose stamps are not
// the book's, or that is cut short or foreign, is never taken as current;
// a change is added only to a file that was current before it.
#include "app/search_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"

namespace kestrel::app {
namespace {

namespace fs = std::filesystem;

SearchText text_of(const std::vector<std::string>& pieces, const std::string& kept = "") {
  SearchText t;
  for (const std::string& p : pieces) t.add(reinterpret_cast<const uint8_t*>(p.data()), p.size());
  if (!kept.empty()) t.add_kept(kept);
  return t;
}

class SearchFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kestrel_search_file_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    path_ = (dir_ / kSearchFileName).string();
    stamps_.book = {100, 200, 3, 0};
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Addresses 1 to 3 as a build writes them: fields, a note in rows, a
  // kept entry (address 3's ORG and the text given for its name).
  void write() {
    SearchFileWriter w(files_, path_);
    w.add(1, text_of({"Ann Able", "Able", "Springfield", "(217) 555-0102"}));
    w.add(2, text_of({"Bob Baker", "Baker", "M\x81nchen", "likes the opera and the"}));
    w.add(3, text_of({"Cy Cole", "Cole"}));
    w.add(3, text_of({}, "UID:u-3\nSOURCE:-1,-1,-1,-1,-1,-1,-1\nORIGINAL:ADD:FULL_NAME;Cyril \xC5\x81ukasz Cole\n"
                         "PROP:ORG:Acme\\, Widgets\nPROP:item1.EMAIL;TYPE=INTERNET:cy@example.org\n"));
    ASSERT_TRUE(w.finish(stamps_));
  }

  std::vector<uint32_t> candidates(const std::string& needle, const SearchStamps& now) {
    SearchScan scan = scan_search_file(files_, path_, now, SearchNeedle(needle));
    EXPECT_TRUE(scan.current) << needle;
    return scan.candidates;
  }

  platform::PosixFileSystem files_;
  fs::path dir_;
  std::string path_;
  SearchStamps stamps_;
};

TEST_F(SearchFileTest, CandidatesFollowTheSearchsMatchingRules) {
  write();
  using V = std::vector<uint32_t>;
  struct Case {
    const char* needle;
    V found;
  } cases[] = {
      {"SPRINGFIELD", V{1}},
      {"munchen", V{2}},             // an accent in the record
      {"217 555 0102", V{1}},        // telephone punctuation
      {"acme, widgets", V{3}},       // a kept property, unescaped
      {"lukasz", V{3}},              // the text given for a field, transliterated
      {"cy@example", V{3}},          // a grouped property with parameters
      {"able", V{1}},
      {"e", V{1, 2, 3}},             // each address once
      {"ablespringfield", V{}},      // never across two fields
      {"able able", V{}},
      {"5550102 ann", V{}},
      {"u-3", V{}},                  // the UID line is no property of the card
  };
  for (const Case& c : cases) EXPECT_EQ(candidates(c.needle, stamps_), c.found) << c.needle;
}

TEST_F(SearchFileTest, OnlyAFileWithTheBooksStampsIsCurrent) {
  write();
  SearchNeedle needle("able");
  EXPECT_TRUE(scan_search_file(files_, path_, stamps_, needle).current);
  // Each part of either stamp counts.
  for (int part = 0; part < 8; ++part) {
    SearchStamps other = stamps_;
    FileStamp& s = part < 4 ? other.book : other.store;
    uint32_t* fields[] = {&s.time, &s.date, &s.records, &s.deleted};
    ++*fields[part % 4];
    EXPECT_FALSE(scan_search_file(files_, path_, other, needle).current) << part;
  }
  // Cut in the middle of its last entry; another signature; missing.
  const uintmax_t size = fs::file_size(path_);
  fs::resize_file(path_, size - 3);
  EXPECT_FALSE(scan_search_file(files_, path_, stamps_, needle).current);
  write();
  {
    std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
    f.write("XFND", 4);
  }
  EXPECT_FALSE(scan_search_file(files_, path_, stamps_, needle).current);
  fs::remove(path_);
  EXPECT_FALSE(scan_search_file(files_, path_, stamps_, needle).current);
}

TEST_F(SearchFileTest, AChangeIsAddedOnlyToAFileThatWasCurrent) {
  write();
  SearchStamps after = stamps_;
  after.book.time += 1;
  // Address 2 changed: its new text is found, its old one still gives it
  // as a candidate (the caller checks each against the address).
  note_search_change(files_, path_, stamps_, after, {2}, [](uint32_t n, SearchText& t) {
    EXPECT_EQ(n, 2u);
    t = text_of({"Bob Baker", "Quokka"});
  });
  EXPECT_EQ(candidates("quokka", after), std::vector<uint32_t>{2});
  EXPECT_EQ(candidates("opera", after), std::vector<uint32_t>{2});
  EXPECT_FALSE(scan_search_file(files_, path_, stamps_, SearchNeedle("quokka")).current);
  // A change after one the file missed: the file stays as it was, out of
  // date for the stamps of either.
  SearchStamps later = after;
  later.book.time += 5;
  SearchStamps missed = after;
  missed.book.time += 2;
  note_search_change(files_, path_, missed, later, {1}, [](uint32_t, SearchText& t) { t = text_of({"Wombat"}); });
  EXPECT_FALSE(scan_search_file(files_, path_, later, SearchNeedle("wombat")).current);
  EXPECT_EQ(candidates("wombat", after), std::vector<uint32_t>{});
}

TEST_F(SearchFileTest, AnEntryLongerThanAPieceReadIsReadWhole) {
  // A card's photo: one value longer than the pieces the file is read in,
  // the needle at its end, an address on either side.
  std::string photo(300 * 1024, 'A');
  photo += "xyzzy";
  {
    SearchFileWriter w(files_, path_);
    w.add(1, text_of({"Ann Able"}));
    w.add(2, text_of({photo}));
    w.add(3, text_of({"Cy Cole"}));
    ASSERT_TRUE(w.finish(stamps_));
  }
  EXPECT_EQ(candidates("xyzzy", stamps_), std::vector<uint32_t>{2});
  EXPECT_EQ(candidates("cole", stamps_), std::vector<uint32_t>{3});
}

TEST_F(SearchFileTest, AWriterLeftUnfinishedLeavesTheOldFile) {
  write();
  {
    SearchFileWriter w(files_, path_);
    w.add(9, text_of({"Zed Zulu"}));
  }
  EXPECT_EQ(candidates("zulu", stamps_), std::vector<uint32_t>{});
  EXPECT_EQ(candidates("springfield", stamps_), std::vector<uint32_t>{1});
  EXPECT_FALSE(fs::exists(path_ + ".NEW"));
}

}  // namespace
}  // namespace kestrel::app
