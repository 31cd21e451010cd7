// Key build: the packed tree and its numbering byte for byte, the empty
// file, duplicates and their report, blank records, the run file merge,
// faults, Ctrl-Break, and a built tree that insertion and deletion keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

#include "runtime/files/key_build.h"
#include "runtime/files/key_file.h"
#include "tests/files/key_rig.h"

namespace kestrel::test::keys {
namespace {

using files::KeyFile;
using files::Node;

struct Records {
  uint16_t width;
  std::vector<std::pair<uint32_t, std::string>> live;  // record number, bytes
  void add(uint32_t n, const std::string& text) { live.emplace_back(n, text_form(text, width)); }
  // The source refers to this object and copies nothing, so the Records must live until the build
  // has returned.
  files::RecordSource source() const {
    return [this](const files::RecordVisitor& visit) {
      for (const auto& [n, bytes] : live) visit(n, reinterpret_cast<const uint8_t*>(bytes.data()));
    };
  }
};

// The one report collects the duplicates of successive builds in a test; its file may be read only
// after report.close().
struct KeyBuildTest : ::testing::Test {
  KeyRig rig;
  files::DuplicatesReport report{rig.m, rig.fs(), rig.path("B.BLD")};

  files::KeyBuildTarget target(uint16_t length, uint8_t flags = 0, const std::string& name = "B.K01") {
    return {rig.path(name), {{values::StorageType::Text, 0, length}}, length, flags, false};
  }
  bool build(const files::KeyBuildTarget& t, const Records& r, size_t sort_bytes = size_t{32} << 20) {
    return files::build_key(rig.m, rig.fs(), t, r.source(), report, files::KeyBuildLimits{sort_bytes});
  }
  std::string image(const std::string& name = "B.K01") { return file_bytes(rig.path(name)); }
  // Neither drops blank records nor folds case, so it suits only builds whose flags and data make
  // no difference there.
  std::vector<Entry> model(const Records& r, uint16_t length) {
    std::vector<Entry> m;
    for (const auto& [n, bytes] : r.live) m.emplace_back(bytes.substr(0, length), n);
    std::sort(m.begin(), m.end());
    return m;
  }
};

// The offset of 1000 keeps the number at four digits for i up to 8999, so text order equals
// numeric order.
std::string name(int i) { return "N" + std::to_string(1000 + i); }

TEST_F(KeyBuildTest, TwentySevenRecordsOfLengthFifteenMakeTwoLeavesUnderRootOne) {
  Records r{15};
  for (int i = 27; i >= 1; --i) r.add(static_cast<uint32_t>(28 - i), name(i));  // record 1 has the highest name
  EXPECT_FALSE(build(target(15), r));
  const std::string img = image();
  // The header and three nodes: root 1 and leaves 2 and 3.
  ASSERT_EQ(img.size(), 4u * 512);
  const files::KeyHeader h = files::decode_key_header(reinterpret_cast<const uint8_t*>(img.data()));
  EXPECT_EQ(h.root, 1u);
  EXPECT_EQ(h.entries, 27u);
  EXPECT_EQ(h.nodes, 3u);
  EXPECT_EQ(h.last_leaf, 3u);
  EXPECT_EQ(h.levels, 2);
  // These are the records of the lowest and the highest key: name(1) belongs to record 27 and
  // name(27) to record 1.
  EXPECT_EQ(h.first_record, 27u);
  EXPECT_EQ(h.last_record, 1u);
  EXPECT_EQ(h.max_entries, 26);
  std::vector<Entry> first;
  for (int i = 1; i <= 26; ++i) first.emplace_back(text_form(name(i), 15), 28 - i);
  // The first leaf is filled to its 26 entries and the second takes the one left over; a build
  // packs nodes and does not even them out.
  EXPECT_EQ(node_of(img, 2), make_node(first, 3, 0, 1));
  EXPECT_EQ(node_of(img, 3), make_node({{text_form(name(27), 15), 1}}, 0, 2, 1));
  // The root names each leaf by its last form: name(26) for node 2, name(27) for node 3.
  EXPECT_EQ(node_of(img, 1), make_node({{text_form(name(26), 15), 2}, {text_form(name(27), 15), 3}}, 0, 0, 0));
  // Nothing but zeros follows the first 35 bytes of the header block.
  EXPECT_EQ(img.substr(35, 512 - 35), std::string(512 - 35, '\0'));
}

TEST_F(KeyBuildTest, TenRecordsWithNinePerNode) {
  Records r{50};
  for (int i = 1; i <= 10; ++i) r.add(static_cast<uint32_t>(i), name(i));
  build(target(50), r);
  const std::string img = image();
  // At length 50 a node takes 9 entries, so the tenth record alone makes a second leaf and with it
  // a root.
  std::vector<Entry> first;
  for (int i = 1; i <= 9; ++i) first.emplace_back(text_form(name(i), 50), i);
  EXPECT_EQ(node_of(img, 2), make_node(first, 3, 0, 1));
  EXPECT_EQ(node_of(img, 3), make_node({{text_form(name(10), 50), 10}}, 0, 2, 1));
  EXPECT_EQ(node_of(img, 1), make_node({{text_form(name(9), 50), 2}, {text_form(name(10), 50), 3}}, 0, 0, 0));
  check_tree(rig.path("B.K01"), model(r, 50), 9);
}

TEST_F(KeyBuildTest, EmptyBuildEqualsANewKeyFileByteForByte) {
  Records r{15};
  r.add(4, "   ");  // blank: no entry without flag 0x40
  build(target(15, 0x30), r);
  // Closed before its image is read. With its only record blank, the build must write what
  // create_empty writes: a header and one empty leaf.
  KeyFile k{rig.m, rig.fs()};
  k.create_empty(rig.request("NEW.K01", 15, 0x30));
  k.close();
  EXPECT_EQ(image(), image("NEW.K01"));
  EXPECT_EQ(image().size(), 1024u);
}

TEST_F(KeyBuildTest, LevelTableOfLargerTrees) {
  // (entries, key length) -> nodes, levels; the tree also passes every check.
  const struct { int entries; uint16_t length; uint32_t nodes; int levels; } cases[] = {
      {81, 50, 10, 2}, {82, 50, 13, 3}, {729, 50, 91, 3}, {730, 50, 95, 4}, {2000, 2, 26, 2}};
  for (const auto& c : cases) {
    Records r{c.length};
    for (int i = 0; i < c.entries; ++i) {
      std::string t(c.length, ' ');
      // Two letters give 676 combinations, so 2000 records hold each one two or three times.
      t[0] = static_cast<char>('A' + i % 26);
      if (c.length > 1) t[1] = static_cast<char>('A' + (i / 26) % 26);
      r.live.emplace_back(static_cast<uint32_t>(i + 1), t);
    }
    build(target(c.length, 0x10), r);
    // The temporary string lives until the end of this statement, long enough for the header to be
    // decoded from it.
    const files::KeyHeader h = files::decode_key_header(reinterpret_cast<const uint8_t*>(image().data()));
    EXPECT_EQ(h.nodes, c.nodes) << c.entries;
    EXPECT_EQ(h.levels, c.levels) << c.entries;
    check_tree(rig.path("B.K01"), model(r, c.length), files::max_entries_for(c.length));
  }
}

TEST_F(KeyBuildTest, DuplicatesInAUniqueKeyAreReportedAndKept) {
  Records r{15};
  r.add(1, "SMITH");
  r.add(2, "JONES");
  r.add(3, "SMITH");
  r.add(4, "SMITH");
  r.add(5, "ADAMS");
  EXPECT_TRUE(build(target(15), r));
  EXPECT_FALSE(build(target(15, files::kKeyDuplicates, "B.K02"), r));  // allowed here: nothing reported
  Records other{15};
  // Added with the record numbers out of order: the report must still list 6 before 8.
  other.add(7, "X");
  other.add(9, "X");
  other.add(8, "Y");
  other.add(6, "Y");
  EXPECT_TRUE(build(target(15, 0, "B.K03"), other));
  // One report served three builds. K02 allows duplicates and leaves no trace in it, and the
  // heading for K03 is set off by a blank line.
  report.close();
  EXPECT_EQ(file_bytes(rig.path("B.BLD")),
            "The Following record numbers are duplicates for:\r\n" + rig.path("B.K01") +
                "\r\n\r\nRECORD NUMBER: 1\r\nRECORD NUMBER: 3\r\nRECORD NUMBER: 4\r\n"
                "\r\nThe Following record numbers are duplicates for:\r\n" + rig.path("B.K03") +
                "\r\n\r\nRECORD NUMBER: 7\r\nRECORD NUMBER: 9\r\n\r\nRECORD NUMBER: 6\r\nRECORD NUMBER: 8\r\n");
  // The repeated SMITH entries are in the tree even though the key is unique.
  check_tree(rig.path("B.K01"), model(r, 15), 26);
}

TEST_F(KeyBuildTest, NoReportFileWithoutDuplicates) {
  Records r{15};
  r.add(1, "A");
  r.add(2, "B");
  EXPECT_FALSE(build(target(15), r));
  report.close();
  EXPECT_FALSE(rig.fs().exists(rig.path("B.BLD")));
}

TEST_F(KeyBuildTest, BlankRecordsGetEntriesOnlyWithFlag0x40) {
  Records r{15};
  r.add(1, "B");
  r.add(2, "");
  r.add(3, "A");
  build(target(15, files::kKeyDuplicates), r);
  EXPECT_EQ(files::decode_key_header(reinterpret_cast<const uint8_t*>(image().data())).entries, 2u);
  // Builds over the same path, so the second tree replaces the first. The blank record now sorts
  // ahead of A and B.
  build(target(15, files::kKeyDuplicates | files::kKeyBlanks), r);
  check_tree(rig.path("B.K01"), model(r, 15), 26);
}

// Runs in the merge file give the same tree as one in-memory sort, and the
// merge file is gone afterwards (even one an earlier build left).
TEST_F(KeyBuildTest, SortRunsMergeToTheSameTree) {
  Records r{15};
  std::mt19937 rng(7);
  // 3000 records share 400 texts, so merging must also keep equal forms in record order across
  // runs.
  for (uint32_t n = 1; n <= 3000; ++n) r.add(n, "V" + std::to_string(rng() % 400));
  write_file_bytes(rig.path("B.KTP"), "left by an interrupted build");
  build(target(15, files::kKeyDuplicates), r);
  EXPECT_FALSE(rig.fs().exists(rig.path("B.KTP")));
  const std::string in_memory = image();
  // An entry takes 15 + 4 = 19 bytes. The bounds thus stand for 1, 7 and 1000 entries at a time
  // against 3000 records, from the smallest possible run to a few long ones.
  const size_t bounds[] = {19, 19 * 7, 19 * 1000};
  for (size_t bound : bounds) {
    build(target(15, files::kKeyDuplicates), r, bound);
    EXPECT_EQ(image(), in_memory) << bound;
    EXPECT_FALSE(rig.fs().exists(rig.path("B.KTP")));
  }
  check_tree(rig.path("B.K01"), model(r, 15), 26);
}

// A file system that cuts reads of the merge file short.
class ShortRunReads : public platform::FileSystem {
 public:
  std::string full_path(const std::string& name) override { return real.full_path(name); }
  int open(const std::string& path, platform::OpenMode mode, platform::Handle& out) override {
    return real.open(path, mode, out);
  }
  int create(const std::string& path, platform::Handle& out) override {
    const int rc = real.create(path, out);
    // Recognises the merge file by its ending when it is created and remembers the handle; other
    // files are read unaltered.
    if (rc == 0 && path.size() > 4 && path.substr(path.size() - 4) == ".KTP") run = out;
    return rc;
  }
  int close(platform::Handle h) override { return real.close(h); }
  int read(platform::Handle h, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) override {
    const int rc = real.read(h, offset, buffer, count, got);
    // The call still reports success with one byte fewer, as a short read does. The test for zero
    // keeps the unsigned count from wrapping.
    if (h == run && got > 0) --got;
    return rc;
  }
  int write(platform::Handle h, uint32_t offset, const void* buffer, uint32_t count) override {
    return real.write(h, offset, buffer, count);
  }
  int size(platform::Handle h, uint32_t& out) override { return real.size(h, out); }
  int truncate(platform::Handle h, uint32_t length) override { return real.truncate(h, length); }
  int flush(platform::Handle h) override { return real.flush(h); }
  int remove(const std::string& path) override { return real.remove(path); }
  bool exists(const std::string& path) override { return real.exists(path); }
  std::string current_directory() override { return real.current_directory(); }
  platform::PosixFileSystem real;
  platform::Handle run = platform::kNoHandle;
};

TEST_F(KeyBuildTest, FaultsAreFatalNamingTheKeyFileAndRemoveTheRunFile) {
  Records r{15};
  for (uint32_t n = 1; n <= 100; ++n) r.add(n, name(static_cast<int>(n % 37)));
  ShortRunReads shorts;
  try {
    // Called without build(), which would use the rig's own file system. Room for 10 entries
    // against 100 records forces the merge file into use.
    files::build_key(rig.m, shorts, target(15, files::kKeyDuplicates), r.source(), report, {19 * 10});
    FAIL() << "no fatal error";
  } catch (const Fatal& f) {
    EXPECT_EQ(f.code, 13);
    // The error names the key being built and not the merge file where the read fell short.
    EXPECT_EQ(f.detail, rig.path("B.K01"));
  }
  // The merge file is removed on the failing path too.
  EXPECT_FALSE(rig.fs().exists(rig.path("B.KTP")));
  try {
    // The directory does not exist, so the key file can't be created.
    build(files::KeyBuildTarget{rig.path("missing/B.K01"), {{values::StorageType::Text, 0, 15}}, 15, 0, false}, r);
    FAIL() << "no fatal error";
  } catch (const Fatal& f) {
    EXPECT_EQ(f.code, 3);
    EXPECT_EQ(f.detail, rig.path("missing/B.K01"));
  }
}

// A keyboard on which the Program Stop screen is answered with Enter.
class EnterAfterFlush : public platform::Keyboard {
 public:
  bool key_waiting() override { return !keys.empty(); }
  platform::RawKey read() override {
    // The queue is empty until flush() is called. A read before that throws, which ends the test
    // instead of leaving it waiting for a key.
    if (keys.empty()) throw std::runtime_error("no key");
    auto k = keys.front();
    keys.pop_front();
    return k;
  }
  uint8_t shift_state() override { return 0; }
  void set_num_lock(bool) override {}
  void flush() override {
    ++flushes;
    // Replaces whatever was queued with a single Enter, scan code 0x1C and character 0x0D.
    keys = {platform::RawKey{0x1C, 0x0D}};
  }
  std::deque<platform::RawKey> keys;
  int flushes = 0;
};

TEST_F(KeyBuildTest, CtrlBreakShowsTheStopScreenAndTheBuildGoesOn) {
  EnterAfterFlush keyboard;
  // The rig's platform with only the keyboard exchanged. It needs a machine of its own, and
  // therefore also a report bound to that machine.
  platform::Platform p{rig.tp.console, keyboard, rig.tp.clock, rig.fs(), rig.tp.signals, rig.tp.env, rig.tp.devices};
  values::Machine m{p};
  Records r{15};
  for (uint32_t n = 1; n <= 2000; ++n) r.add(n, name(static_cast<int>(n)));
  // Set before the build starts, so the break is already pending when the build first looks for
  // it.
  rig.tp.signals.brk = true;
  files::DuplicatesReport quiet(m, rig.fs(), rig.path("Q.BLD"));
  files::build_key(m, rig.fs(), target(15), r.source(), quiet);
  EXPECT_FALSE(rig.tp.signals.brk);
  // One flush means the stop screen came up once; the flag was cleared and did not bring it back.
  EXPECT_EQ(keyboard.flushes, 1);
  check_tree(rig.path("B.K01"), model(r, 15), 26);
}

// A built tree is a valid start for insertion and deletion, and BUILD
// repairs a damaged key file.
TEST_F(KeyBuildTest, BuiltTreeTakesInsertionsAndDeletionsAndRepairsDamage) {
  Records r{50};
  // 7 and 200 have no common factor, so n * 7 % 200 takes each value from 0 to 199 once: shuffled
  // names without duplicates.
  for (uint32_t n = 1; n <= 200; ++n) r.add(n, name(static_cast<int>((n * 7) % 200)));
  build(target(50), r);
  std::string img = image();
  img[3 * 512 + 1] = 0x55;  // a broken link
  write_file_bytes(rig.path("B.K01"), img);
  // Builds over the damaged file, and the steps below start from the result.
  build(target(50), r);
  std::vector<Entry> m = model(r, 50);
  KeyFile k{rig.m, rig.fs()};
  ASSERT_EQ(k.open(rig.request("B.K01", 50)), 0);
  std::mt19937 rng(3);
  for (int step = 0; step < 300; ++step) {
    if (rng() % 2) {
      // The numbers from 1000 up are not used by the built records and differ from step to step,
      // so no two entries are equal even when a text repeats. M sorts before N, which puts the
      // insertions ahead of the built names.
      Entry e{text_form("M" + std::to_string(rng() % 500), 50), 1000u + static_cast<uint32_t>(step)};
      k.add_entry(e.first, e.second);
      // Keeps the model sorted, so it can be compared with the tree directly.
      m.insert(std::upper_bound(m.begin(), m.end(), e), e);
    } else if (!m.empty()) {
      const size_t i = rng() % m.size();
      // An entry is named by form and record number together, since several may share a form.
      k.delete_entry(m[i].first, m[i].second);
      m.erase(m.begin() + static_cast<long>(i));
    }
    check_tree(rig.path("B.K01"), m, 9);
    // Stops at the first step that breaks the tree; later steps would only repeat the failure.
    if (HasFailure()) FAIL() << "at step " << step;
  }
  check_walks(k, m);
}

}  // namespace
}  // namespace kestrel::test::keys
