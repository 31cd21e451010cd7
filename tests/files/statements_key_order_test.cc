// The file statements in key order and the key maintenance of ADD, PUT and
// DELETE: positions by value and by ordinal, duplicates, blank keys,
// re-positioning after the tree changed under the position.
#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/values/errors.h"
#include "tests/files/files_rig.h"

namespace kestrel::test {
namespace {

struct Cities : FilesRig {
  files::FileDeclaration cities;
  Cities() {
    cities = files::declare_file(g, "CITY.DAT", "CIT")
                 .attributes(files::kCreate | files::kReclaim)
                 .text("CIT:NAME", 10)
                 .text("CIT:STATE", 2)
                 .key("CIT:NAME_KEY", files::kKeyNoCase, {"CIT:NAME"})
                 .key("CIT:STATE_KEY", files::kKeyNoCase | files::kKeyDuplicates, {"CIT:STATE"})
                 .done();
    finish();
    files::CREATE(e(), f());
    EXPECT_EQ(m.error_code, 0);
  }
  values::OperandNumber f() const { return cities.file; }
  values::OperandNumber name_key() const { return cities.key("CIT:NAME_KEY"); }
  values::OperandNumber state_key() const { return cities.key("CIT:STATE_KEY"); }
  values::OperandNumber num(int32_t v) {
    m.int32_stack.push(v);
    return values::kInt32Top;
  }
  void fill(const std::string& name, const std::string& state) {
    set_text(cities.field("CIT:NAME"), name);
    set_text(cities.field("CIT:STATE"), state);
  }
  int add(const std::string& name, const std::string& state = "XX") {
    fill(name, state);
    files::ADD(e(), f());
    return m.error_code;
  }
  std::string name() { return trimmed(cities.field("CIT:NAME")); }
  std::string step(bool forward) {
    forward ? files::NEXT(e(), f()) : files::PREVIOUS(e(), f());
    return m.error_code ? std::to_string(m.error_code) : name();
  }
  std::vector<std::string> walk(bool forward, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(step(forward));
    return out;
  }
  using Names = std::vector<std::string>;
};

TEST(KeyOrder, NextAndPreviousFollowTheKeyWithoutCase) {
  Cities r;
  for (const char* n : {"delta", "Alpha", "charlie", "BRAVO"}) ASSERT_EQ(r.add(n), 0);
  files::SET(r.e(), r.name_key());
  EXPECT_EQ(r.walk(true, 5), (Cities::Names{"Alpha", "BRAVO", "charlie", "delta", "33"}));
  EXPECT_TRUE(files::EOF_(r.e(), r.f()));
  EXPECT_EQ(r.walk(false, 5), (Cities::Names{"delta", "charlie", "BRAVO", "Alpha", "33"}));
  EXPECT_TRUE(files::BOF_(r.e(), r.f()));
  EXPECT_EQ(r.step(true), "Alpha");
  files::SET(r.e(), r.name_key());
  EXPECT_EQ(r.step(false), "delta");
}

TEST(KeyOrder, SetByValueBetweenAndOnEntries) {
  Cities r;
  for (const char* n : {"B", "D", "F"}) ASSERT_EQ(r.add(n), 0);
  struct Case {
    const char* value;
    bool forward;
    const char* read;
  } cases[] = {{"C", true, "D"}, {"C", false, "B"}, {"D", true, "D"}, {"d", false, "D"},
               {"A", true, "B"}, {"A", false, "33"}, {"G", false, "F"}, {"G", true, "33"}};
  for (const Case& c : cases) {
    r.fill(c.value, "");
    files::SET(r.e(), r.name_key(), r.name_key());
    EXPECT_EQ(r.step(c.forward), c.read) << c.value << (c.forward ? " NEXT" : " PREVIOUS");
  }
  // In file order through the key: the position is the found record.
  r.fill("C", "");
  files::SET(r.e(), r.f(), r.name_key());
  EXPECT_EQ(r.walk(true, 2), (Cities::Names{"D", "F"}));
}

TEST(KeyOrder, DuplicatesAreMetByRecordNumberAndFoundWithOne) {
  Cities r;
  ASSERT_EQ(r.add("ONE", "NY"), 0);
  ASSERT_EQ(r.add("TWO", "CA"), 0);
  ASSERT_EQ(r.add("THREE", "NY"), 0);
  ASSERT_EQ(r.add("FOUR", "NY"), 0);
  files::SET(r.e(), r.state_key());
  EXPECT_EQ(r.walk(true, 4), (Cities::Names{"TWO", "ONE", "THREE", "FOUR"}));
  r.fill("", "NY");
  files::SET(r.e(), r.state_key(), r.state_key(), r.num(3));
  EXPECT_EQ(r.step(true), "THREE");
  EXPECT_EQ(r.add("FIVE", "NY"), 0);  // duplicates allowed in this key
}

TEST(KeyOrder, OrdinalsGetAndPointer) {
  Cities r;
  for (const char* n : {"C", "A", "B"}) ASSERT_EQ(r.add(n), 0);
  files::GET(r.e(), r.name_key(), r.num(2));
  ASSERT_EQ(r.m.error_code, 0);
  EXPECT_EQ(r.name(), "B");
  EXPECT_EQ(files::POINTER(r.e(), r.f()), 3);
  EXPECT_EQ(files::POINTER(r.e(), r.name_key()), 2);
  for (int32_t bad : {0, 4}) {
    files::GET(r.e(), r.name_key(), r.num(bad));
    EXPECT_EQ(r.m.error_code, values::kRecordNotFound);
  }
  struct Case {
    int32_t n;
    const char* read;
    bool first, last;
  } cases[] = {{0, "A", true, false}, {2, "B", false, false}, {9, "C", false, true}};
  for (const Case& c : cases) {
    files::SET(r.e(), r.name_key(), r.num(c.n));
    EXPECT_EQ(files::BOF_(r.e(), r.f()), c.first) << c.n;
    EXPECT_EQ(files::EOF_(r.e(), r.f()), c.last) << c.n;
    EXPECT_EQ(r.step(true), c.read) << c.n;
  }
}

TEST(KeyOrder, GetByKeyLeavesTheSequence) {
  Cities r;
  for (const char* n : {"A", "B", "C"}) ASSERT_EQ(r.add(n), 0);
  files::SET(r.e(), r.name_key());
  EXPECT_EQ(r.step(true), "A");
  r.fill("ZZZ", "");
  files::GET(r.e(), r.f(), r.name_key());
  EXPECT_EQ(r.m.error_code, values::kRecordNotFound);
  r.fill("c", "");
  files::GET(r.e(), r.f(), r.name_key());
  EXPECT_EQ(r.name(), "C");
  EXPECT_EQ(r.step(true), "B");
}

TEST(KeyOrder, DuplicateKeyIsRefusedBeforeAnythingIsWritten) {
  Cities r;
  ASSERT_EQ(r.add("Paris", "FR"), 0);
  std::vector<uint8_t> data = file_bytes("CITY.DAT"), k1 = file_bytes("CITY.K01"), k2 = file_bytes("CITY.K02");
  EXPECT_EQ(r.add("PARIS", "TX"), values::kDuplicateKey);
  EXPECT_EQ(file_bytes("CITY.DAT"), data);
  EXPECT_EQ(file_bytes("CITY.K01"), k1);
  EXPECT_EQ(file_bytes("CITY.K02"), k2);
  // The buffer still names the record Paris, whose own form this is.
  EXPECT_FALSE(files::DUPLICATE(r.e(), r.name_key()));
  files::GET(r.e(), r.f(), r.num(99));  // no record in the buffer now
  r.fill("PARIS", "TX");
  EXPECT_TRUE(files::DUPLICATE(r.e(), r.name_key()));
  EXPECT_TRUE(files::DUPLICATE(r.e(), r.f()));
  EXPECT_FALSE(files::DUPLICATE(r.e(), r.state_key()));  // duplicates allowed there
  // PUT into an existing form is refused; PUT of the record's own form is not.
  ASSERT_EQ(r.add("Rome", "IT"), 0);
  EXPECT_FALSE(files::DUPLICATE(r.e(), r.f()));
  r.fill("paris", "IT");
  files::PUT(r.e(), r.f());
  EXPECT_EQ(r.m.error_code, values::kDuplicateKey);
  r.fill("ROME", "IT");
  files::PUT(r.e(), r.f());
  EXPECT_EQ(r.m.error_code, 0);
}

TEST(KeyOrder, PutMovesTheEntryAndDeleteRemovesTheAsReadOne) {
  Cities r;
  for (const char* n : {"A", "B", "C"}) ASSERT_EQ(r.add(n), 0);
  r.m.int32_stack.push(1);
  files::GET(r.e(), r.f(), values::kInt32Top);
  r.fill("D", "XX");
  files::PUT(r.e(), r.f());
  ASSERT_EQ(r.m.error_code, 0);
  files::SET(r.e(), r.name_key());
  EXPECT_EQ(r.walk(true, 4), (Cities::Names{"B", "C", "D", "33"}));
  // Delete B after changing the buffer: the entry removed is the one read.
  files::SET(r.e(), r.name_key());
  EXPECT_EQ(r.step(true), "B");
  r.fill("CHANGED", "XX");
  files::DELETE(r.e(), r.f());
  ASSERT_EQ(r.m.error_code, 0);
  files::SET(r.e(), r.name_key());
  EXPECT_EQ(r.walk(true, 3), (Cities::Names{"C", "D", "33"}));
}

TEST(KeyOrder, BlankKeysMakeNoEntry) {
  Cities r;
  ASSERT_EQ(r.add("A"), 0);
  ASSERT_EQ(r.add("", "XX"), 0);  // blank name: no entry in the name key
  ASSERT_EQ(r.add("B"), 0);
  files::SET(r.e(), r.name_key());
  EXPECT_EQ(r.walk(true, 3), (Cities::Names{"A", "B", "33"}));
  r.m.int32_stack.push(2);
  files::GET(r.e(), r.f(), values::kInt32Top);
  files::DELETE(r.e(), r.f());  // removes nothing from the name key
  EXPECT_EQ(r.m.error_code, 0);
  files::SET(r.e(), r.state_key());
  EXPECT_EQ(r.walk(true, 3), (Cities::Names{"A", "B", "33"}));
}

TEST(KeyOrder, SkipCountsEntries) {
  Cities r;
  for (const char* n : {"A", "B", "C", "D"}) ASSERT_EQ(r.add(n), 0);
  files::SET(r.e(), r.name_key());
  files::SKIP(r.e(), r.f(), r.num(2));  // the first entry counts as one step
  EXPECT_EQ(r.step(true), "C");
  files::SKIP(r.e(), r.f(), r.num(-1));
  EXPECT_EQ(r.step(true), "C");
  files::SKIP(r.e(), r.f(), r.num(10));
  EXPECT_TRUE(files::EOF_(r.e(), r.f()));
  files::SET(r.e(), r.name_key());
  files::SKIP(r.e(), r.f(), r.num(-1));  // from the last entry one back: at C
  EXPECT_EQ(r.step(true), "D");
}

TEST(KeyOrder, WalkSurvivesChangesAroundThePosition) {
  Cities r;
  for (int i = 0; i < 40; i += 2) {
    char n[3] = {static_cast<char>('A' + i / 10), static_cast<char>('0' + i % 10), 0};
    ASSERT_EQ(r.add(n), 0);
  }
  files::SET(r.e(), r.name_key());
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) seen.push_back(r.step(true));
  // Add entries before and after the position, delete the next one.
  for (const char* n : {"A1", "A3", "C5", "B9"}) ASSERT_EQ(r.add(n), 0);
  r.fill("B0", "");
  files::GET(r.e(), r.f(), r.name_key());
  files::DELETE(r.e(), r.f());
  while (true) {
    std::string s = r.step(true);
    if (s == "33") break;
    seen.push_back(s);
  }
  Cities::Names expected = {"A0", "A2", "A4", "A6", "A8", "B2", "B4", "B6", "B8", "B9",
                            "C0", "C2", "C4", "C5", "C6", "C8", "D0", "D2", "D4", "D6", "D8"};
  EXPECT_EQ(seen, expected);
}

TEST(KeyOrder, MissingKeyFileMustBeRebuilt) {
  Cities r;
  files::CLOSE(r.e(), r.f());
  std::filesystem::remove("CITY.K02");
  files::OPEN(r.e(), r.f());
  EXPECT_EQ(r.m.error_code, values::kKeyFileMustBeRebuilt);
  EXPECT_FALSE(r.e().file(r.f(), "test").is_open());
  EXPECT_TRUE(r.e().open_names().empty());
}

}  // namespace
}  // namespace kestrel::test

namespace kestrel::test {
namespace {

TEST(KeyOrder, CacheOpensTheFileAndKeepsWalksTheSame) {
  Cities r;
  for (int i = 0; i < 60; ++i) ASSERT_EQ(r.add("C" + std::to_string(100 + i)), 0);
  files::CLOSE(r.e(), r.f());
  r.m.float64_stack.push(0.25);
  files::CACHE(r.e(), r.name_key(), values::kFloat64Top);
  ASSERT_EQ(r.m.error_code, 0);
  EXPECT_TRUE(r.e().file(r.f(), "test").is_open());
  files::SET(r.e(), r.name_key());
  std::vector<std::string> seen = r.walk(true, 61);
  EXPECT_EQ(seen.front(), "C100");
  EXPECT_EQ(seen[59], "C159");
  EXPECT_EQ(seen.back(), "33");
}

}  // namespace
}  // namespace kestrel::test

namespace kestrel::test {
namespace {

TEST(KeyOrder, BackwardWalkAndSetPositionSurviveChanges) {
  Cities r;
  for (const char* n : {"B", "D", "F", "H"}) ASSERT_EQ(r.add(n), 0);
  files::SET(r.e(), r.name_key());
  EXPECT_EQ(r.walk(false, 2), (Cities::Names{"H", "F"}));
  ASSERT_EQ(r.add("E"), 0);  // just before the position
  ASSERT_EQ(r.add("G"), 0);  // just after it
  EXPECT_EQ(r.walk(false, 4), (Cities::Names{"E", "D", "B", "33"}));
  EXPECT_EQ(r.step(true), "B");  // the failed PREVIOUS left the position at B
  // A position set by value and not yet read is read itself after the tree
  // changed under it.
  r.fill("D", "");
  files::SET(r.e(), r.name_key(), r.name_key());
  ASSERT_EQ(r.add("C"), 0);
  EXPECT_EQ(r.step(true), "D");
  r.fill("D", "");
  files::SET(r.e(), r.name_key(), r.name_key());
  ASSERT_EQ(r.add("CC"), 0);
  EXPECT_EQ(r.step(false), "D");
  EXPECT_EQ(r.step(false), "CC");
}

}  // namespace
}  // namespace kestrel::test

namespace kestrel::test {
namespace {

// A NEXT that fails after the last entry went away (its slot reused by an
// entry elsewhere) leaves the position to be found again.
TEST(KeyOrder, FailedNextAfterTheLastEntryWentThenPreviousReadsTheNewLast) {
  Cities r;
  for (const char* n : {"B", "D", "F", "H"}) ASSERT_EQ(r.add(n), 0);
  files::SET(r.e(), r.name_key());
  EXPECT_EQ(r.walk(true, 4), (Cities::Names{"B", "D", "F", "H"}));
  files::DELETE(r.e(), r.f());          // H, slot 4
  ASSERT_EQ(r.add("A"), 0);             // reuses slot 4
  EXPECT_EQ(r.step(true), "33");
  EXPECT_EQ(r.step(false), "F");
}

// After SET(key) the position remembered from an earlier walk is no end.
TEST(KeyOrder, DeletingTheEdgesWhileUnpositionedSetsNoEnd) {
  Cities r;
  for (const char* n : {"B", "D", "F"}) ASSERT_EQ(r.add(n), 0);
  files::SET(r.e(), r.name_key());
  EXPECT_EQ(r.walk(true, 2), (Cities::Names{"B", "D"}));
  files::SET(r.e(), r.name_key());
  for (int32_t n : {3, 1}) {
    files::GET(r.e(), r.f(), r.num(n));
    files::DELETE(r.e(), r.f());
    EXPECT_FALSE(files::EOF_(r.e(), r.f())) << n;
    EXPECT_FALSE(files::BOF_(r.e(), r.f())) << n;
  }
  EXPECT_EQ(r.step(true), "D");
}

TEST(KeyOrder, NextAfterSkipAdvancesEvenWhenTheTreeChanged) {
  Cities r;
  for (const char* n : {"B", "D", "F", "H"}) ASSERT_EQ(r.add(n), 0);
  files::SET(r.e(), r.name_key());
  files::SKIP(r.e(), r.f(), r.num(2));  // at D
  ASSERT_EQ(r.add("C"), 0);
  EXPECT_EQ(r.step(true), "F");
}

TEST(KeyOrder, SkipOverAKeyWithoutEntriesIsAtBothEnds) {
  Cities r;
  ASSERT_EQ(r.add("", "XX"), 0);
  files::SET(r.e(), r.name_key());
  files::SKIP(r.e(), r.f(), r.num(1));
  EXPECT_TRUE(files::EOF_(r.e(), r.f()));
  EXPECT_TRUE(files::BOF_(r.e(), r.f()));
}

}  // namespace
}  // namespace kestrel::test

namespace kestrel::test {
namespace {

// A position set by value, then the tree changes before the first read: the
// value is searched for again, and an entry removed from under the position
// leaves its neighbours to be read.
TEST(KeyOrder, SetByValueThenTheTreeChangesBeforeTheFirstRead) {
  struct Case {
    const char* set;
    const char* change;  // an entry added, or "-x": x deleted
    bool forward;
    const char* read;
  } cases[] = {{"C", "CC", true, "CC"}, {"C", "E", false, "B"}, {"G", "H", true, "H"}, {"C", "E", true, "D"},
               {"D", "-D", false, "B"}, {"D", "-D", true, "F"}, {"C", "BB", false, "BB"}, {"D", "E", false, "D"}};
  for (const Case& c : cases) {
    Cities r;
    for (const char* n : {"B", "D", "F"}) ASSERT_EQ(r.add(n), 0);
    r.fill(c.set, "");
    files::SET(r.e(), r.name_key(), r.name_key());
    std::string a = c.change;
    if (a[0] == '-') {
      r.fill(a.substr(1), "");
      files::GET(r.e(), r.f(), r.name_key());
      files::DELETE(r.e(), r.f());
    } else {
      ASSERT_EQ(r.add(a), 0);
    }
    EXPECT_EQ(r.step(c.forward), c.read) << c.set << " " << c.change << (c.forward ? " NEXT" : " PREVIOUS");
  }
}

// Entries without a record (a damaged key: past the last record, or record
// 0) are passed over; a NEXT that finds no record after them leaves the
// position on the last record read, whether they lie in its leaf or in the
// next one: SKIP goes back from there.
TEST(KeyOrder, FailedNextOverEntriesWithoutRecordsKeepsThePosition) {
  const struct {
    int real;  // records with entries; 0 fills the first leaf
    std::vector<uint32_t> bogus;
  } cases[] = {{3, {900, 901}}, {0, {900, 901}}, {3, {0}}};
  for (const auto& c : cases) {
    Cities r;
    files::KeyFile& k = *r.e().file(r.f(), "test").keys[0].file;
    auto form = [](std::string name) { return name.append(10 - name.size(), ' '); };
    const int count = c.real > 0 ? c.real : k.max_entries();
    Cities::Names names;
    for (int i = 0; i < count; ++i) {
      names.push_back("N" + std::to_string(100 + i));
      ASSERT_EQ(r.add(names.back()), 0);
    }
    for (uint32_t bogus : c.bogus) k.add_entry(form("ZULU" + std::to_string(bogus)), bogus);
    files::KeyCursor last, beyond;
    k.search(form(names.back()), nullptr, last);
    k.search(form("ZULU"), nullptr, beyond);
    ASSERT_EQ(last.node == beyond.node, c.real > 0);
    files::SET(r.e(), r.name_key());
    EXPECT_EQ(r.walk(true, count), names);
    EXPECT_EQ(r.step(true), "33");
    files::SKIP(r.e(), r.f(), r.num(-1));
    EXPECT_EQ(r.step(true), names.back()) << count << " " << c.bogus[0];
  }
}

}  // namespace
}  // namespace kestrel::test
