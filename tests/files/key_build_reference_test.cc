// Key build against a reference: each fixture of the table is built by
// build_key and compared byte for byte with a tree laid out here from a plain
// sort of (key form, record number), and its duplicates report with the text
// made from the same sort. A second part builds through the BUILD statement,
// whose records come from the data file in blocks, and compares with a build
// fed one record at a time by the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>

#include "runtime/files/data_file_format.h"
#include "runtime/files/file_engine.h"
#include "runtime/files/key_build.h"
#include "runtime/files/key_file.h"
#include "runtime/files/key_form.h"
#include "tests/files/files_rig.h"
#include "tests/files/key_rig.h"

namespace kestrel::test::keys {
namespace {

using values::StorageType;
using Records = std::vector<std::pair<uint32_t, std::string>>;  // record number, record bytes

// Checks build_key by working out its expected output a second way. A fixture supplies components,
// flags, a sort limit and a record generator; sorted_entries turns the records into one sorted
// list, and reference_image and reference_report both work from that list, so tree and report
// share one order. The first test hands the same records to build_key and compares the files. The
// second leaves the table aside: Short fills a data file through ADD and DELETE, build_reference
// builds its keys slot by slot into `.ref` files, and BUILD must then arrive at the same bytes.
struct Fixture {
  const char* name;
  std::vector<files::KeyComponent> components;
  uint16_t key_length;  // 0: the sum of the component widths
  uint8_t flags;
  bool is_index;
  size_t sort_bytes;
  std::function<Records()> records;
};

// --- The reference ---------------------------------------------------------------

std::vector<Entry> sorted_entries(const Fixture& f, uint16_t key_length, const Records& records,
                                  const values::Locale& locale) {
  std::vector<Entry> entries;
  for (const auto& [n, bytes] : records) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    // Records the key does not take get no entry, so the header's entry count can be lower than
    // the number of records.
    if (files::key_takes_record(f.components, f.flags, p))
      entries.emplace_back(files::key_form(f.components, f.flags, p, locale, key_length), n);
  }
  // Pairs compare by form first, as unsigned bytes, then by record number. Equal forms therefore
  // stand next to each other in ascending record order, which both the tree and the report depend
  // on.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The packed tree: leaves of M entries, each level above one entry (child
// number, last form of the child) per node below; root 1, then each level
// below numbered on, the leaves last.
std::string reference_image(const Fixture& f, uint16_t key_length, const std::vector<Entry>& entries) {
  const uint32_t max = files::max_entries_for(key_length);
  // Rounds up, with at least one leaf so that a key without entries still has a root. The list
  // runs from the leaves to the root: 27 entries at 26 per node give 2 leaves, then 1 root, so
  // count is {2, 1}.
  std::vector<uint32_t> count{std::max<uint32_t>(1, static_cast<uint32_t>((entries.size() + max - 1) / max))};
  while (count.back() > 1) count.push_back((count.back() + max - 1) / max);
  std::vector<uint32_t> first(count.size());
  uint32_t next = 1;
  // Walks from the root level down to the leaves; the decrement inside the condition lets the
  // unsigned k reach 0 and stop. With count {2, 1} the root gets number 1, the leaves start at 2
  // and next ends at 4, one past the last node.
  for (size_t k = count.size(); k-- > 0;) {
    first[k] = next;
    next += count[k];
  }
  // Node 0 is the header's place, so `next` nodes cover the header and the whole tree. The zero
  // fill also supplies the bytes nobody writes later.
  std::string image(size_t{next} * files::kNodeSize, '\0');
  // `level` holds (form, number) pairs throughout: the numbers are record numbers in the leaves
  // and child node numbers above them, so one loop body lays out both.
  std::vector<Entry> level = entries;
  for (size_t k = 0; k < count.size(); ++k) {
    std::vector<Entry> above;
    for (uint32_t j = 0; j < count[k]; ++j) {
      const size_t from = size_t{j} * max, to = std::min(level.size(), from + max);
      // Reached just for a key without entries: its single leaf stays zeroed. In other cases the
      // rounded-up counts leave at least one entry for each node.
      if (from >= to) break;
      const std::vector<Entry> part(level.begin() + static_cast<long>(from), level.begin() + static_cast<long>(to));
      const uint32_t n = first[k] + j;
      const bool root = k + 1 == count.size();
      // The links after the entries are right neighbour, left neighbour and parent, with 0 for
      // none. Each parent takes max children in turn, so j / max finds it: at 9 per node, the
      // child with j = 9 hangs under the second node of the level above.
      const files::Node node = make_node(part, j + 1 == count[k] ? 0 : n + 1, j == 0 ? 0 : n - 1,
                                         root ? 0 : first[k + 1] + j / max);
      image.replace(size_t{n} * files::kNodeSize, files::kNodeSize, reinterpret_cast<const char*>(node.data()),
                    files::kNodeSize);
      // The level above finds a node by the highest form in it, which is the last one because the
      // entries are sorted.
      above.emplace_back(part.back().first, n);
    }
    level = above;
  }
  files::KeyHeader h;
  h.entries = static_cast<uint32_t>(entries.size());
  // Numbering starts at 1, so the last number is also the node count. The leaves are numbered
  // last, which makes the same number the last leaf; in a tree of one level it is the root as
  // well.
  h.nodes = next - 1;
  h.last_leaf = next - 1;
  // For an index the kind bits are replaced by the index kind while the other flags stay; a key
  // stores its declared flags unchanged.
  h.flags = f.is_index ? static_cast<uint8_t>((f.flags & ~files::kKeyKindMask) | files::kKeyIsIndex) : f.flags;
  h.max_entries = static_cast<uint8_t>(max);
  h.components = static_cast<uint8_t>(f.components.size());
  h.entry_size = static_cast<uint16_t>(key_length + 4);
  h.levels = static_cast<uint16_t>(count.size());
  // Without entries both record numbers keep the defaults of KeyHeader.
  if (!entries.empty()) {
    h.first_record = entries.front().second;
    h.last_record = entries.back().second;
  }
  // Goes over the start of node 0, which the loop above left zeroed.
  files::encode_key_header(h, reinterpret_cast<uint8_t*>(image.data()));
  return image;
}

// The report's text for one key, "" when no two entries share a form (or
// the key allows that).
std::string reference_report(const Fixture& f, const std::string& key_path, const std::vector<Entry>& entries) {
  if (f.flags & files::kKeyDuplicates) return "";
  std::string text;
  // Comparing neighbours is enough because equal forms are adjacent after the sort.
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].first != entries[i - 1].first) continue;
    if (text.empty()) text = "The Following record numbers are duplicates for:\r\n" + key_path + "\r\n";
    // Opens a group with its first record, which the comparison reaches only as the predecessor.
    // Forms A A A B B with records 1 3 4 6 8 give a blank line and 1, then 3 and 4, then a blank
    // line and 6, then 8.
    if (i == 1 || entries[i - 1].first != entries[i - 2].first)
      text += "\r\nRECORD NUMBER: " + std::to_string(entries[i - 1].second) + "\r\n";
    text += "RECORD NUMBER: " + std::to_string(entries[i].second) + "\r\n";
  }
  return text;
}

// --- Fixtures --------------------------------------------------------------------

std::string padded(const std::string& text, size_t width) {
  // Cuts text that is too long and fills short text with blanks, so the record has exactly the
  // field's width.
  std::string s = text.substr(0, std::min(text.size(), width));
  s.resize(width, ' ');
  return s;
}

// `count` records of one text field; record numbers from 1 with every
// `gap`-th slot skipped (deleted).
Records texts(int count, int gap, uint16_t width, const std::function<std::string(int, std::mt19937&)>& make) {
  // Seeded from count and width alone: repeated calls give the same records, and two fixtures that
  // differ only in sort limit or flags work on the same texts.
  std::mt19937 rng(static_cast<unsigned>(count * 31 + width));
  Records r;
  uint32_t n = 0;
  for (int i = 0; i < count; ++i) {
    // Looks at the number about to be given out. With gap 5 the numbers run 1 2 3 4 6 7 8 9 11,
    // with gap 2 they are the odd ones, and gap 0 skips nothing.
    if (gap && (n + 1) % static_cast<uint32_t>(gap) == 0) ++n;
    r.emplace_back(++n, padded(make(i, rng), width));
  }
  return r;
}

std::string word(std::mt19937& rng, int letters, char base) {
  std::string s;
  for (int i = 0; i < letters; ++i) s += static_cast<char>(base + rng() % 26);
  return s;
}

std::vector<files::KeyComponent> text_key(uint16_t width) { return {{StorageType::Text, 0, width}}; }

// Int16, Int32 (a day number), Float64, Decimal (5 bytes), UInt8 and a
// text, 25 bytes in all.
constexpr uint16_t kNumbersWidth = 2 + 4 + 8 + 5 + 1 + 5;
// The offsets must follow the layout that numbers() writes: each component starts where the one
// before it ends, and the last ends at kNumbersWidth.
std::vector<files::KeyComponent> numbers_key() {
  return {{StorageType::Int16, 0, 2},   {StorageType::Int32, 2, 4},    {StorageType::Float64, 6, 8},
          {StorageType::Decimal, 14, 5}, {StorageType::UInt8, 19, 1}, {StorageType::Text, 20, 5}};
}
Records numbers(int count) {
  std::mt19937 rng(5);
  Records r;
  for (int i = 0; i < count; ++i) {
    std::string b(kNumbersWidth, '\0');
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    // The random value becomes an int before the subtraction; unsigned arithmetic would wrap below
    // zero. The same holds for the two fields after it. The ranges are -3 to 3, 729980 to 730019,
    // and -2.0 to 2.0 in halves, so negative values and repeats both occur.
    values::put_u16(p, static_cast<uint16_t>(static_cast<int16_t>(static_cast<int>(rng() % 7) - 3)));
    values::put_u32(p + 2, static_cast<uint32_t>(730000 + static_cast<int>(rng() % 40) - 20));
    values::put_f64(p + 6, (static_cast<int>(rng() % 9) - 4) * 0.5);
    for (int k = 0; k < 5; ++k) p[14 + k] = static_cast<uint8_t>(k == 0 ? (rng() % 2 ? 0x80 : 0x00) : rng() % 3);
    p[19] = static_cast<uint8_t>(rng() % 3);
    // One record in four has a blank text next to its numbers.
    std::memcpy(p + 20, i % 4 ? "ab   " : "     ", 5);
    r.emplace_back(static_cast<uint32_t>(i + 1), b);
  }
  return r;
}

// 32 MiB, far more than the entries of the largest fixture take, so these rows sort in memory.
constexpr size_t kLarge = size_t{32} << 20;

std::vector<Fixture> fixtures() {
  // Zero to two letters follow the 21-character prefix, which allows 703 different texts. 3000
  // records must therefore contain equal keys as well as long common beginnings.
  const auto shared_prefix = [](int, std::mt19937& rng) {
    return "MACDONALD-FITZGERALD " + word(rng, static_cast<int>(rng() % 3), 'A');
  };
  const auto few_names = [](int i, std::mt19937&) { return "Name" + std::to_string(i % 7); };
  const auto mixed_case = [](int, std::mt19937& rng) {
    std::string s = word(rng, 6, 'a');
    for (char& c : s)
      if (rng() % 2) c = static_cast<char>(c - 32);
    return s;
  };
  // One record in three, starting with the first, is blank.
  const auto some_blank = [](int i, std::mt19937& rng) { return i % 3 ? word(rng, 2, 'A') : std::string(); };
  const auto one_name = [](int, std::mt19937&) { return std::string("SAME"); };
  const auto names = [](int, std::mt19937& rng) { return word(rng, 3, 'A') + " " + word(rng, 12, 'a'); };
  const uint8_t dup = files::kKeyDuplicates, nocase = files::kKeyNoCase, blanks = files::kKeyBlanks;
  // Limits that force runs are written as entry size times entries: 44 * 100 is a hundred entries
  // of 40 form bytes and a 4-byte number. The generators are captured by copy because records() is
  // called after this function has returned. In "numbers cut short" length 9 ends inside the
  // float, and 3000 records share at most 7 * 40 * 9 = 2520 values of the first three components,
  // so equal forms are certain.
  return {
      {"shared prefixes", text_key(40), 0, dup, false, kLarge, [=] { return texts(3000, 0, 40, shared_prefix); }},
      {"shared prefixes in runs", text_key(40), 0, dup, false, 44 * 100,
       [=] { return texts(3000, 5, 40, shared_prefix); }},
      {"equal keys ordered by record", text_key(12), 0, dup, false, kLarge,
       [=] { return texts(5000, 4, 12, few_names); }},
      {"equal keys in a unique key", text_key(12), 0, 0, false, kLarge, [=] { return texts(300, 3, 12, few_names); }},
      {"equal keys in a unique key, runs", text_key(12), 0, 0, false, 16 * 7,
       [=] { return texts(300, 3, 12, few_names); }},
      {"one key form for all", text_key(8), 0, dup, false, kLarge, [=] { return texts(2000, 0, 8, one_name); }},
      {"one key form for all, runs", text_key(8), 0, 0, false, 12 * 150, [=] { return texts(2000, 0, 8, one_name); }},
      {"blank keys left out", text_key(6), 0, dup, false, kLarge, [=] { return texts(900, 2, 6, some_blank); }},
      {"blank keys kept", text_key(6), 0, dup | blanks, false, kLarge, [=] { return texts(900, 2, 6, some_blank); }},
      {"blank keys kept in a unique key", text_key(6), 0, blanks, false, 10 * 64,
       [=] { return texts(900, 2, 6, some_blank); }},
      {"upper-cased", text_key(6), 0, dup | nocase, false, kLarge, [=] { return texts(4000, 0, 6, mixed_case); }},
      {"case kept", text_key(6), 0, dup, false, kLarge, [=] { return texts(4000, 0, 6, mixed_case); }},
      {"upper-cased, unique", text_key(6), 0, nocase, false, kLarge, [=] { return texts(4000, 0, 6, mixed_case); }},
      {"numbers and dates", numbers_key(), 0, dup, false, kLarge, [] { return numbers(3000); }},
      {"numbers and dates, unique, runs", numbers_key(), 0, 0, false, 29 * 200, [] { return numbers(3000); }},
      {"numbers cut short", numbers_key(), 9, dup | blanks, false, kLarge, [] { return numbers(3000); }},
      {"text zero-padded", text_key(5), 19, dup, false, kLarge, [=] { return texts(2000, 0, 5, mixed_case); }},
      {"one-byte key", text_key(1), 0, dup, false, kLarge, [=] { return texts(3000, 7, 1, mixed_case); }},
      {"index", text_key(16), 0, dup | nocase, true, kLarge, [=] { return texts(6000, 9, 16, names); }},
      {"index in runs", text_key(16), 0, dup | nocase, true, 20 * 333, [=] { return texts(6000, 9, 16, names); }},
      {"sort area of one entry", text_key(16), 0, nocase, false, 1, [=] { return texts(200, 3, 16, names); }},
      {"no records", text_key(10), 0, 0, false, kLarge, [] { return Records{}; }},
      {"long key", text_key(240), 0, dup, false, kLarge, [=] { return texts(700, 0, 240, shared_prefix); }},
  };
}

TEST(KeyBuildReference, EveryFixtureBuildsTheReferenceTreeAndReport) {
  for (const Fixture& f : fixtures()) {
    SCOPED_TRACE(f.name);
    // A new rig for each fixture, since the file names are the same in each round.
    KeyRig rig;
    const uint16_t key_length = f.key_length ? f.key_length : files::key_components_length(f.components);
    const Records records = f.records();
    const std::string key_path = rig.path("R.K01"), report_path = rig.path("R.BLD");
    files::DuplicatesReport report(rig.m, rig.fs(), report_path);
    const files::KeyBuildTarget target{key_path, f.components, key_length, f.flags, f.is_index};
    // Holds `records` by reference, so the vector has to outlive the build.
    const files::RecordSource source = [&records](const files::RecordVisitor& visit) {
      for (const auto& [n, bytes] : records) visit(n, reinterpret_cast<const uint8_t*>(bytes.data()));
    };
    const bool duplicates = files::build_key(rig.m, rig.fs(), target, source, report, files::KeyBuildLimits{f.sort_bytes});
    // Closed before the comparison, so that the report file is complete when it is read back.
    report.close();
    const std::vector<Entry> entries = sorted_entries(f, key_length, records, rig.m.locale);
    const std::string expected_report = reference_report(f, key_path, entries);
    EXPECT_EQ(duplicates, !expected_report.empty());
    // Compared inside EXPECT_TRUE, which keeps a mismatch from printing the binary images.
    EXPECT_TRUE(file_bytes(key_path) == reference_image(f, key_length, entries)) << "key file differs";
    // A missing report file counts as empty text; the reference gives the same for a key without
    // reported duplicates.
    EXPECT_EQ(std::filesystem::exists(report_path) ? file_bytes(report_path) : "", expected_report);
    // The merge file has to be gone whether the fixture sorted in memory or in runs.
    EXPECT_FALSE(std::filesystem::exists(rig.path("R.KTP")));
  }
}

// --- The BUILD statement ------------------------------------------------------

// A file of short records (so that many share a block of the data file),
// enciphered or not, with a unique key and a duplicate-allowing one (ADD
// keeps the unique key free of duplicates; the table above covers those).
struct Short : FilesRig {
  files::FileDeclaration decl;
  explicit Short(bool enciphered) {
    auto d = files::declare_file(g, "SHORT.DAT", "SHR")
                 .attributes(static_cast<uint16_t>(files::kCreate | (enciphered ? files::kOwner | files::kEncrypt : 0)))
                 .text("SHR:NAME", 9)
                 .text("SHR:TOWN", 3)
                 .key("SHR:NAME_KEY", files::kKeyNoCase, {"SHR:NAME"})
                 .key("SHR:TOWN_KEY", files::kKeyDuplicates, {"SHR:TOWN", "SHR:NAME"});
    if (enciphered) d.owner("SECRET");
    decl = d.done();
    finish();
    e().set_write_through(false);
    files::CREATE(e(), decl.file);
  }
  files::OpenFile& file() { return e().file(decl.file, "test"); }
  // Builds every key of the file from its slots read one at a time, to the
  // path `<key file>.ref`.
  void build_reference(std::vector<std::string>& paths, std::vector<std::string>& reports) {
    files::OpenFile& f = file();
    for (files::KeyState& k : f.keys) {
      const std::string ref = k.path + ".ref", report_path = k.path + ".bld";
      files::DuplicatesReport report(m, e().fs(), report_path);
      // The last member sends the tree to `.ref` while the key path still names the real file, so
      // the engine's own key file is left for BUILD to replace.
      files::KeyBuildTarget t{k.path, k.components, k.length, k.declared_flags, k.is_index, ref};
      const files::RecordSource source = [this, &f](const files::RecordVisitor& visit) {
        std::vector<uint8_t> slot;
        // Visits slots in record order and stops at the first one that can't be read. Deleted
        // slots are passed over, and the visitor gets the bytes behind the slot prefix, where the
        // fields start.
        for (uint32_t n = 1; n <= f.records; ++n) {
          if (!e().read_slot(f, n, slot)) break;
          if (!(slot[0] & files::kStatusDeleted)) visit(n, slot.data() + files::kPrefixSize);
        }
      };
      files::build_key(m, e().fs(), t, source, report);
      report.close();
      paths.push_back(k.path);
      // An empty string stands for "no report written"; the test expects that for both keys.
      reports.push_back(std::filesystem::exists(report_path) ? std::string(report_path) : "");
    }
  }
};

TEST(KeyBuildReference, BuildStatementReadsTheLiveRecordsOfEveryBlock) {
  for (const bool enciphered : {false, true}) {
    SCOPED_TRACE(enciphered ? "enciphered" : "plain");
    Short s(enciphered);
    std::mt19937 rng(3);
    for (int i = 0; i < 9000; ++i) {
      // The counter follows two letters, so names stay distinct even when the key ignores case,
      // and ADD never meets a duplicate. The letters alternate between upper and lower case.
      s.set_text(s.decl.field("SHR:NAME"), word(rng, 2, i % 2 ? 'a' : 'A') + std::to_string(i));
      s.set_text(s.decl.field("SHR:TOWN"), word(rng, 1, 'A'));
      files::ADD(s.e(), s.decl.file);
      ASSERT_EQ(s.m.error_code, 0);
    }
    // Deleted slots here and there, a run of them across a block's end.
    for (int32_t n : {1, 2, 700, 3853, 3854, 3855, 3856, 3857, 3858, 5000, 8999, 9000}) {
      s.m.int32_stack.push(n);
      // GET takes the record number from the int32 stack and makes that record current, which
      // DELETE then removes.
      files::GET(s.e(), s.decl.file, values::kInt32Top);
      ASSERT_EQ(s.m.error_code, 0);
      files::DELETE(s.e(), s.decl.file);
      ASSERT_EQ(s.m.error_code, 0);
    }
    std::vector<std::string> paths, reports;
    s.build_reference(paths, reports);
    files::BUILD(s.e(), s.decl.file);
    EXPECT_EQ(s.m.error_code, 0);
    // Without this check an empty list would let the comparison loop pass unnoticed.
    ASSERT_EQ(paths.size(), 2u);
    for (const std::string& p : paths) EXPECT_TRUE(file_bytes(p) == file_bytes(p + ".ref")) << p;
    EXPECT_EQ(reports, (std::vector<std::string>{"", ""}));
    EXPECT_FALSE(std::filesystem::exists("SHORT.BLD"));
  }
}

}  // namespace
}  // namespace kestrel::test::keys
