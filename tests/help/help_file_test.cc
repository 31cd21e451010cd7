/*
 * Checks the reading of help files, from single parts up to whole files. The hand-made records
 * spell out both record variants byte by byte, so the decoder is tested against fixed bytes and
 * not just against the writer. Later tests write files from a sample topic and read them in the
 * order a reader must: the header for the variant and index offset, the index for a topic's
 * offset, then the record at that offset. For damaged input, a decode that succeeds may have fewer
 * links or filler cells, but it still gives every cell of the window.
 */
#include "runtime/help/help_file.h"

#include <gtest/gtest.h>

#include "runtime/help/help_file_writer.h"

namespace kestrel::help {
namespace {

using ByteList = std::vector<uint8_t>;

// The list holds ints so that character and number literals can be mixed in one call; each is cut
// to its low byte.
void append(ByteList& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
}

// Adds the characters without a terminating zero, so names and link targets must come in already
// padded with blanks to eight bytes.
void append(ByteList& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// Variant 1, 2 x 3 at the fixed row 5, column 10, two full links (k = 3);
// characters "ABCCCC" and attributes by runs, flags literal.
ByteList variant1_record() {
  ByteList r;
  // Three two-byte lengths come first, low byte first: 9 for characters and attributes together, 7
  // for the flags, then 0. Height 2 and width 3 follow, then the row byte, where 0x80 marks a
  // fixed window and 0x85 - 0x80 leaves row 5.
  append(r, {9, 0, 7, 0, 0, 0, 2, 3, 0x85, 10, 3});
  append(r, {5, 10, 2, 0x70, 0x1F, 'A'});
  append(r, "FIRST   ");
  append(r, {6, 11, 1, 0x71, 0x1E, 'B'});
  append(r, "SECOND  ");
  // The leading 1 turns runs on, and 0x00, value, count is a run. The 9 bytes give A, B, four
  // times C and six times 0x1F: six characters, then six attributes, with no second mode byte
  // between them.
  append(r, {1, 'A', 'B', 0x00, 'C', 4, 0x00, 0x1F, 6});
  // Mode 0 takes the six bytes after it as they are, so the zeros here are flags and not run
  // marks.
  append(r, {0, 0, 0x20, 0, 0, 0, 0});
  return r;
}

// Variant 0, 1 x 3 near the field, one short link; pairs a/1F b/70 b/70.
ByteList variant0_record() {
  ByteList r;
  append(r, {6, 0, 4, 0, 0, 0, 1, 3, 2, 4, 1});
  append(r, {0x1E, 'X'});
  append(r, "NEXT    ");
  // Variant 0 has no mode byte and works in two-byte units of character and attribute. A run is
  // 0xFF, the unit, then the count, so 'b' on 0x70 fills the second and third cell.
  append(r, {'a', 0x1F, 0xFF, 'b', 0x70, 2});
  // The flag run gives 2 x 2 = 4 bytes for three cells; the last one is dropped.
  append(r, {0xFF, 0x02, 0x02, 2});
  return r;
}

TEST(HelpFileTest, DecodesHandMadeRecordsOfBothVariants) {
  HelpTopic t;
  ASSERT_TRUE(decode_help_topic(variant1_record(), 1, t));
  EXPECT_TRUE(t.complete);
  EXPECT_EQ(t.height, 2);
  EXPECT_EQ(t.width, 3);
  EXPECT_TRUE(t.fixed);
  EXPECT_EQ(t.row, 5);
  EXPECT_EQ(t.col, 10);
  EXPECT_FALSE(t.short_link);
  ASSERT_EQ(t.links.size(), 2u);
  EXPECT_EQ(t.links[1].row, 6);
  EXPECT_EQ(t.links[1].col, 11);
  EXPECT_EQ(t.links[1].width, 1);
  EXPECT_EQ(t.links[1].select_attr, 0x71);
  EXPECT_EQ(t.links[1].normal_attr, 0x1E);
  EXPECT_EQ(t.links[1].letter, 'B');
  EXPECT_EQ(t.links[1].target, "SECOND  ");
  EXPECT_EQ(t.chars, (ByteList{'A', 'B', 'C', 'C', 'C', 'C'}));
  EXPECT_EQ(t.attrs, ByteList(6, 0x1F));
  EXPECT_EQ(t.flags, (ByteList{0, 0x20, 0, 0, 0, 0}));

  // The same topic object is decoded into again, so nothing of the first record may survive: fixed
  // must turn false and the two links must become one.
  ASSERT_TRUE(decode_help_topic(variant0_record(), 0, t));
  EXPECT_TRUE(t.complete);
  EXPECT_FALSE(t.fixed);
  EXPECT_EQ(t.row, 2);
  EXPECT_EQ(t.col, 4);
  EXPECT_TRUE(t.short_link);
  ASSERT_EQ(t.links.size(), 1u);
  // A short link stores only attribute, letter and target, ten bytes against the fourteen of a
  // full link, so there is no position or width to compare.
  EXPECT_EQ(t.links[0].normal_attr, 0x1E);
  EXPECT_EQ(t.links[0].letter, 'X');
  EXPECT_EQ(t.links[0].target, "NEXT    ");
  EXPECT_EQ(t.chars, (ByteList{'a', 'b', 'b'}));
  EXPECT_EQ(t.attrs, (ByteList{0x1F, 0x70, 0x70}));
  EXPECT_EQ(t.flags, (ByteList{0x02, 0x02, 0x02}));
}

// The output has the wanted length in every case, with zeros where the part gave nothing. Only the
// return value tells a decoded zero from a filler one: in the cut v1 run 'a' is decoded but the
// run lacks its count, so the output is a, 0, 0 and the return value 1.
TEST(HelpFileTest, PartsDecodeRunsAndLiteralsAndStopAtTheWantedLength) {
  struct Case {
    const char* what;
    int variant;
    ByteList part;
    size_t wanted;
    ByteList expected;
    size_t got;
  };
  const Case cases[] = {
      {"v1 literal mode keeps zero bytes", 1, {0, 0x00, 7, 0x00}, 3, {0x00, 7, 0x00}, 3},
      {"v1 run of a zero byte", 1, {1, 0x00, 0x00, 3, 9}, 4, {0, 0, 0, 9}, 4},
      {"v1 run longer than the window is cut", 1, {1, 0x00, 'x', 255, 'y'}, 4, {'x', 'x', 'x', 'x'}, 4},
      {"v1 run cut short by the end of the part", 1, {1, 'a', 0x00, 'b'}, 3, {'a', 0, 0}, 1},
      {"v1 empty part", 1, {}, 2, {0, 0}, 0},
      {"v1 run count 0 gives nothing", 1, {1, 0x00, 'z', 0, 'q'}, 2, {'q', 0}, 1},
      {"v0 run of units", 0, {0xFF, 'a', 1, 3}, 6, {'a', 1, 'a', 1, 'a', 1}, 6},
      {"v0 unit cut at an odd length", 0, {'a', 1, 'b', 2}, 3, {'a', 1, 'b'}, 3},
      {"v0 half a unit at the end", 0, {'a', 1, 'b'}, 4, {'a', 1, 0, 0}, 2},
      {"v0 run overflowing the window", 0, {0xFF, 'c', 2, 200}, 5, {'c', 2, 'c', 2, 'c'}, 5},
  };
  for (const Case& c : cases) {
    ByteList out;
    EXPECT_EQ(decode_help_part(c.part, c.variant, c.wanted, out), c.got) << c.what;
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

// The first byte picks the variant, 0xDE for 0 and 0xE0 for 1. The header itself takes six bytes,
// so five are too few.
TEST(HelpFileTest, HeaderNeedsTheMagicAndAnIndexOffsetOfSevenOrMore) {
  struct Case {
    ByteList bytes;
    bool ok;
    int variant;
  };
  const Case cases[] = {
      {{0xDE, 0x49, 7, 0, 0, 0}, true, 0},
      {{0xE0, 0x49, 0x10, 1, 0, 0}, true, 1},
      {{0xE0, 0x49, 6, 0, 0, 0}, false, 1},
      {{0xDF, 0x49, 7, 0, 0, 0}, false, 0},
      {{0xE0, 0x49, 7, 0, 0}, false, 1},
  };
  for (const Case& c : cases) {
    HelpHeader h;
    EXPECT_EQ(parse_help_header(c.bytes, h), c.ok);
    if (c.ok) {
      EXPECT_EQ(h.variant, c.variant);
    }
  }
  HelpHeader h;
  ASSERT_TRUE(parse_help_header(ByteList{0xE0, 0x49, 0x10, 1, 0, 0}, h));
  // The offset is stored low byte first: 0x10 + 1 x 0x100 = 0x110.
  EXPECT_EQ(h.index_offset, 0x110u);
}

TEST(HelpFileTest, IndexIgnoresAShortTailAndIsSearchedByBinarySearch) {
  ByteList index;
  for (const char* name : {"ALPHA   ", "BETA    ", "GAMMA   "}) {
    append(index, name);
    append(index, {0x20, 0x01, 0, 0});
  }
  // An entry takes 12 bytes, eight of name and four of offset, so these three must not become a
  // fourth entry.
  append(index, {'Z', 'Z', 'Z'});
  const std::vector<HelpIndexEntry> entries = parse_help_index(index);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].name, "GAMMA   ");
  EXPECT_EQ(entries[2].offset, 0x120u);
  EXPECT_EQ(find_help_topic(entries, help_topic_key("beta")), 1);
  EXPECT_EQ(find_help_topic(entries, help_topic_key("gamma")), 2);
  EXPECT_EQ(find_help_topic(entries, help_topic_key("DELTA")), -1);
  EXPECT_EQ(find_help_topic({}, help_topic_key("DELTA")), -1);

  // Out of order: the search follows file order, so a topic it passes by
  // is not found, and one it lands on is.
  const std::vector<HelpIndexEntry> unsorted = {{"BETA    ", 1}, {"ALPHA   ", 2}, {"GAMMA   ", 3}};
  // The middle of three entries is looked at first, and that is ALPHA. BETA sorts after it, so the
  // search goes on to GAMMA and never sees entry 0.
  EXPECT_EQ(find_help_topic(unsorted, help_topic_key("ALPHA")), 1);
  EXPECT_EQ(find_help_topic(unsorted, help_topic_key("BETA")), -1);
}

TEST(HelpFileTest, DamagedRecordsShowWhatCanBeShown) {
  HelpTopic t;
  ByteList r = variant1_record();
  EXPECT_FALSE(decode_help_topic(ByteList(r.begin(), r.begin() + 10), 1, t)) << "fixed part cut";
  ByteList empty_window = r;
  empty_window[kHelpWidth] = 0;
  EXPECT_FALSE(decode_help_topic(empty_window, 1, t)) << "no cells";

  // Cut in the middle of the character part: the characters read are kept,
  // the attributes that were not there are blank on 0x07.
  const size_t char_start = kHelpRecordHeaderSize + 2 * kHelpFullLinkSize;
  // The stated length is still 9, but only 6 bytes are left: A, B and the run of four C.
  ASSERT_TRUE(decode_help_topic(ByteList(r.begin(), r.begin() + char_start + 6), 1, t));
  EXPECT_FALSE(t.complete);
  EXPECT_EQ(t.links.size(), 2u);
  EXPECT_EQ(t.chars, (ByteList{'A', 'B', 'C', 'C', 'C', 'C'}));
  EXPECT_EQ(t.attrs, ByteList(6, 0x07));
  EXPECT_EQ(t.flags, ByteList(6, 0));

  // Cut inside the links: the links that are whole are kept.
  ASSERT_TRUE(decode_help_topic(ByteList(r.begin(), r.begin() + kHelpRecordHeaderSize + 20), 1, t));
  EXPECT_FALSE(t.complete);
  EXPECT_EQ(t.links.size(), 1u);
  EXPECT_EQ(t.chars, ByteList(6, ' '));

  // A stated length longer than what follows, and a 255-link count on a
  // short record, never read past the bytes.
  ByteList long_part = r;
  // This is the high byte of the length, which becomes 0xFF09 while only 16 bytes follow the
  // links.
  long_part[kHelpCharLength + 1] = 0xFF;
  ASSERT_TRUE(decode_help_topic(long_part, 1, t));
  EXPECT_FALSE(t.complete);
  ByteList many_links = r;
  many_links[kHelpLinkCount] = 255;
  ASSERT_TRUE(decode_help_topic(many_links, 1, t));
  EXPECT_FALSE(t.complete);
  // The record has 44 bytes after its header, room for three links of 14 bytes at most.
  EXPECT_LE(t.links.size(), 3u);
}

HelpTopic sample_topic() {
  HelpTopic t;
  t.name = "sample";
  t.height = 3;
  t.width = 120;  // wide enough for runs past 255 bytes
  t.fixed = true;
  t.row = 4;
  t.col = 2;
  const size_t n = static_cast<size_t>(t.cells());
  t.chars.assign(n, ' ');
  t.attrs.assign(n, 0x1F);
  t.flags.assign(n, 0);
  for (size_t i = 0; i < 40; ++i) t.chars[i] = static_cast<uint8_t>(i * 7);  // 0x00, 0xFF-adjacent codes, ...
  // 0x00 and 0xFF are the run marks of variants 1 and 0. As plain data they must be written so
  // that they do not read back as the start of a run.
  t.chars[50] = 0xFF;
  t.chars[51] = 0x00;
  t.attrs[60] = 0xFF;
  t.flags[5] = 0x20;
  t.links = {{4, 3, 5, 0x70, 0x1E, 'A', "ONE     "}, {5, 9, 2, 0x07, 0x70, 'B', "TWO     "}};
  return t;
}

TEST(HelpFileTest, WrittenFilesOfEveryFormReadBack) {
  const HelpWriteOptions forms[] = {{0, true}, {1, true}, {1, false}};
  for (const HelpWriteOptions& form : forms) {
    HelpTopic a = sample_topic(), b = sample_topic();
    b.name = "AAA";
    b.fixed = false;
    b.links.resize(1);
    b.short_link = true;
    // The topics go in unsorted and with a lower-case name. The index must come out upper-cased,
    // padded and sorted, as the binary search needs, so AAA is entry 0 and SAMPLE entry 1.
    const ByteList file = write_help_file({a, b}, form);
    HelpHeader h;
    ASSERT_TRUE(parse_help_header(file, h));
    EXPECT_EQ(h.variant, form.variant);
    const auto index = parse_help_index(Bytes(file).subspan(h.index_offset));
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].name, "AAA     ");
    const int at = find_help_topic(index, "SAMPLE  ");
    ASSERT_EQ(at, 1);
    HelpTopic back;
    // The span runs on to the end of the file; the record's own lengths tell the decoder where to
    // stop.
    ASSERT_TRUE(decode_help_topic(Bytes(file).subspan(index[at].offset), h.variant, back));
    EXPECT_TRUE(back.complete);
    EXPECT_EQ(back.chars, a.chars);
    EXPECT_EQ(back.attrs, a.attrs);
    EXPECT_EQ(back.flags, a.flags);
    EXPECT_TRUE(back.fixed);
    EXPECT_EQ(back.row, 4);
    ASSERT_EQ(back.links.size(), 2u);
    EXPECT_EQ(back.links[1].target, "TWO     ");
    EXPECT_EQ(back.links[1].col, 9);
    ASSERT_TRUE(decode_help_topic(Bytes(file).subspan(index[0].offset), h.variant, back));
    EXPECT_TRUE(back.short_link);
    EXPECT_FALSE(back.fixed);
    EXPECT_EQ(back.links[0].target, "ONE     ");
  }
  // Runs pay: a window of blanks takes a few bytes.
  const ByteList runs = encode_help_part(ByteList(2000, ' '), {1, true});
  // A count byte reaches 255, so 2000 blanks need 8 runs of 3 bytes, about 25 bytes with the mode
  // byte.
  EXPECT_LT(runs.size(), 40u);
}

// Every prefix of a file, and the file with each byte replaced by 0x00 and
// by 0xFF, decodes without reading outside its bytes (the sanitizer build
// checks) and gives whole windows: each topic decoded has all its cells.
TEST(HelpFileTest, EveryCutAndEveryDamagedByteDecodesWithinTheFile) {
  HelpTopic a = sample_topic(), b = sample_topic();
  b.name = "B";
  for (const HelpWriteOptions& form : {HelpWriteOptions{0, true}, HelpWriteOptions{1, true}}) {
    const ByteList file = write_help_file({a, b}, form);
    std::vector<ByteList> damaged;
    for (size_t n = 0; n < file.size(); ++n) damaged.emplace_back(file.begin(), file.begin() + n);
    for (size_t i = 0; i < file.size(); ++i)
      for (uint8_t v : {uint8_t{0x00}, uint8_t{0xFF}}) {
        damaged.push_back(file);
        damaged.back()[i] = v;
      }
    size_t decoded = 0;
    for (const ByteList& d : damaged) {
      HelpHeader h;
      if (!parse_help_header(d, h)) continue;
      const Bytes all(d);
      // A subspan must not start past the end of its bytes, so both the index offset and each
      // entry's offset are tested before they are used.
      if (h.index_offset >= d.size()) continue;
      for (const HelpIndexEntry& e : parse_help_index(all.subspan(h.index_offset))) {
        HelpTopic t;
        if (e.offset >= d.size() || !decode_help_topic(all.subspan(e.offset), h.variant, t)) continue;
        ASSERT_EQ(t.chars.size(), static_cast<size_t>(t.cells()));
        ASSERT_EQ(t.attrs.size(), t.chars.size());
        ASSERT_EQ(t.flags.size(), t.chars.size());
        ++decoded;
      }
    }
    // A file of N bytes gives N cuts and 2N changed copies, 3N in all. The index is at the end, so
    // few cuts find a topic; the changed copies, with two topics each, must bring the count above
    // 3N.
    EXPECT_GT(decoded, damaged.size()) << "most damaged files still show their topics";
  }
}

}  // namespace
}  // namespace kestrel::help
