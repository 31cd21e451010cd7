// The help file: an indexed file of pre-drawn help windows, each with its
// size, position, cells and links, and the pure decoder that turns its bytes
// into topics.
//
// The decoder never reads outside the bytes it is given and never loops on
// them: offsets past the end give an empty index or no topic, a topic record
// that runs past the end gives the cells and links that were there (the
// rest blank), and runs longer than the window are cut at the window's last
// cell. Numbers are little-endian; offsets count from the start of the file.
//
// Header:
//   OFFSET SIZE DESCRIPTION
//   0      2    magic: 0x49DE variant 0, 0x49E0 variant 1; else not a help file
//   2      4    offset of the index (at least 7)
//
// Index: from its offset to the end of the file, entries of 12 bytes,
// sorted by topic name in ascending byte order (searched by binary search in
// file order); a trailing part shorter than 12 bytes ends it.
//   0      8    topic name, upper case, blank-padded
//   8      4    offset of the topic record
//
// Topic record:
//   0      2    length of the compressed character part, in stored bytes
//   2      2    length of the compressed attribute part, in stored bytes
//   4      2    not read (the writer stores 0)
//   6      1    window height (rows)
//   7      1    window width (columns)
//   8      1    top row; bit 7 set: a fixed position (row = byte - 128), clear:
//               placed near the current area (the row it was drawn at)
//   9      1    left column (the fixed one, or the one it was drawn at)
//   10     1    link count k
//   11     ...  links: none for k = 0; one short link (10 bytes) for k = 1;
//               k - 1 full links (14 bytes each) for k >= 2
//   ...    ...  the compressed character part, then the compressed attribute part
//
// Full link (the short link is its last 10 bytes, from offset 4):
//   0      1    row on the console (for the window at its stored position)
//   1      1    column
//   2      1    width
//   3      1    select attribute
//   4      1    normal attribute
//   5      1    letter: the key that moves to the link
//   6      8    target topic
//
// Compression. Variant 0 codes 2-byte units: 0xFF, a unit, a count n stand
// for n copies of the unit; any other byte starts a literal unit. Variant 1
// codes bytes, and its first byte says whether runs are used: 0 means every
// following byte is literal; otherwise 0x00, a byte, a count n stand for n
// copies of the byte.
//
// Cells of a window of N = height x width cells, row by row:
//   variant 0: character part N character/attribute pairs; attribute part N
//              flag bytes (read only on a monochrome console)
//   variant 1: character part N characters, then N attributes; attribute
//              part N flag bytes (help_window.h gives their meaning)
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrel::help {

constexpr uint16_t kHelpMagicVariant0 = 0x49DE;
constexpr uint16_t kHelpMagicVariant1 = 0x49E0;
constexpr size_t kHelpHeaderSize = 6;
constexpr uint32_t kHelpMinIndexOffset = 7;
constexpr size_t kHelpIndexEntrySize = 12;
constexpr size_t kHelpTopicNameSize = 8;
constexpr size_t kHelpRecordHeaderSize = 11;
constexpr size_t kHelpFullLinkSize = 14;
constexpr size_t kHelpShortLinkSize = 10;
constexpr uint8_t kHelpFixedPosition = 0x80;
constexpr uint8_t kHelpVariant0Run = 0xFF;
constexpr uint8_t kHelpVariant1Run = 0x00;

// Topic record offsets.
constexpr size_t kHelpCharLength = 0;
constexpr size_t kHelpAttrLength = 2;
constexpr size_t kHelpUnused = 4;
constexpr size_t kHelpHeight = 6;
constexpr size_t kHelpWidth = 7;
constexpr size_t kHelpRow = 8;
constexpr size_t kHelpCol = 9;
constexpr size_t kHelpLinkCount = 10;

using Bytes = std::span<const uint8_t>;

struct HelpHeader {
  int variant = 0;
  uint32_t index_offset = 0;
};

// The header of a help file; false for a short file, a foreign magic or an
// index offset below 7.
bool parse_help_header(Bytes file, HelpHeader& out);

struct HelpIndexEntry {
  std::string name;  // 8 characters
  uint32_t offset = 0;
};

// The index entries in file order, from `index` (the bytes from the index
// offset to the end of the file).
std::vector<HelpIndexEntry> parse_help_index(Bytes index);

// A topic name as the index holds it: cut to 8 characters, blank-padded,
// upper-cased (ASCII letters).
std::string help_topic_key(const std::string& name);

// Binary search of the index in file order for `key` (help_topic_key form);
// the entry's position or -1.
int find_help_topic(const std::vector<HelpIndexEntry>& index, const std::string& key);

struct HelpLink {
  int row = 0, col = 0, width = 0;
  uint8_t select_attr = 0, normal_attr = 0;
  uint8_t letter = 0;
  std::string target;  // 8 characters
};

// A decoded topic. `chars`, `attrs` and `flags` hold one byte per cell
// (row by row); variant 0's flags are its raw flag bytes.
struct HelpTopic {
  std::string name;
  int variant = 1;
  int height = 0, width = 0;
  bool fixed = false;
  int row = 1, col = 1;  // stored position
  // k = 1: one link that is never highlighted and Enter follows.
  bool short_link = false;
  std::vector<HelpLink> links;
  std::vector<uint8_t> chars, attrs, flags;
  // False when the record ran past the end of its bytes or a part decoded
  // to fewer cells than the window holds.
  bool complete = true;

  int cells() const { return height * width; }
};

// Decodes the topic record at the start of `record` (the bytes from the
// record's offset to the end of the file). False when not even its fixed
// part is there or the window has no cells; otherwise the topic, with
// `complete` false when something was missing (missing cells are blanks
// on 0x07 without flags).
bool decode_help_topic(Bytes record, int variant, HelpTopic& out);

// The stored length of the record at the start of `record` as its fixed
// part states it (fixed part, links and both parts); 0 when the fixed part
// is not all there.
size_t help_record_length(Bytes record);

// Run-length decoding of one part into `wanted` bytes: `out` gets exactly
// that many (zeros after the end of the part; a run or unit that goes past
// `wanted` is cut). Returns how many bytes the part itself gave.
size_t decode_help_part(Bytes part, int variant, size_t wanted, std::vector<uint8_t>& out);

}  // namespace kestrel::help
