/*
 * Turns the raw bytes of a help file into a header, an index and decoded topics, for two storage
 * variants told apart by the magic number. decode_help_topic() reads the links, unpacks the cell
 * part and the flags part behind them, and spreads the cells into separate arrays. A record cut
 * short still yields a topic if its header is whole and it has cells: what is absent is filled in
 * and the complete mark is cleared.
 */
#include "runtime/help/help_file.h"

#include <algorithm>

#include "runtime/values/storage.h"

namespace kestrel::help {

using values::get_u16;
using values::get_u32;

namespace {

constexpr uint8_t kMissingChar = ' ';
constexpr uint8_t kMissingAttr = 0x07;

std::string name_at(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), kHelpTopicNameSize); }

// Appends `count` copies of the unit, stopping at `wanted` bytes.
void append_copies(std::vector<uint8_t>& out, const uint8_t* unit, size_t unit_size, size_t count, size_t wanted) {
  for (size_t c = 0; c < count && out.size() < wanted; ++c)
    for (size_t i = 0; i < unit_size && out.size() < wanted; ++i) out.push_back(unit[i]);
}

// A run takes four bytes: marker, character, attribute, count; any other cell takes two. A cell
// whose character equals the marker can therefore only be stored as a run. A unit cut off by the
// end of the part is dropped.
void decode_variant0(Bytes part, size_t wanted, std::vector<uint8_t>& out) {
  size_t at = 0;
  while (at < part.size() && out.size() < wanted) {
    if (part[at] == kHelpVariant0Run) {
      if (at + 4 > part.size()) break;
      append_copies(out, &part[at + 1], 2, part[at + 3], wanted);
      at += 4;
    } else {
      if (at + 2 > part.size()) break;
      append_copies(out, &part[at], 2, 1, wanted);
      at += 2;
    }
  }
}

// The first byte is no cell data: it tells whether the run marker is in force. With 0 there,
// marker bytes are plain data; otherwise marker, byte and count stand for a run.
void decode_variant1(Bytes part, size_t wanted, std::vector<uint8_t>& out) {
  if (part.empty()) return;
  const bool runs = part[0] != 0;
  size_t at = 1;
  while (at < part.size() && out.size() < wanted) {
    if (runs && part[at] == kHelpVariant1Run) {
      if (at + 3 > part.size()) break;
      append_copies(out, &part[at + 1], 1, part[at + 2], wanted);
      at += 3;
    } else {
      out.push_back(part[at++]);
    }
  }
}

// The value is not a plain count: 1 means one short link, 2 one full link, 3 two full links.
// read_links() counts the same way, and the two must change together.
size_t link_bytes(uint8_t k) {
  if (k == 0) return 0;
  if (k == 1) return kHelpShortLinkSize;
  return (k - 1u) * kHelpFullLinkSize;
}

HelpLink read_link(const uint8_t* p, bool full) {
  HelpLink l;
  if (full) {
    l.row = p[0];
    l.col = p[1];
    l.width = p[2];
    l.select_attr = p[3];
    // A full link is the fields above followed by the layout of a short one, so this step puts p
    // on the tail both kinds share.
    p += kHelpFullLinkSize - kHelpShortLinkSize;
  }
  l.normal_attr = p[0];
  l.letter = p[1];
  l.target = name_at(p + 2);
  return l;
}

// Reads the links that are wholly inside `record`; false when some are not.
bool read_links(Bytes record, uint8_t k, HelpTopic& t) {
  t.short_link = k == 1;
  const size_t size = k == 1 ? kHelpShortLinkSize : kHelpFullLinkSize;
  const size_t count = k == 0 ? 0 : k == 1 ? 1 : k - 1u;
  size_t at = kHelpRecordHeaderSize;
  for (size_t i = 0; i < count; ++i, at += size) {
    if (at + size > record.size()) return false;
    t.links.push_back(read_link(&record[at], k != 1));
  }
  return true;
}

// The bytes of a part that lie inside the record.
Bytes part_at(Bytes record, size_t start, size_t length) {
  if (start >= record.size()) return {};
  return record.subspan(start, std::min(length, record.size() - start));
}

// Splits the decoded parts into the topic's cell arrays.
void fill_cells(HelpTopic& t, const std::vector<uint8_t>& chars, const std::vector<uint8_t>& flags) {
  const size_t n = static_cast<size_t>(t.cells());
  t.chars.resize(n);
  t.attrs.resize(n);
  // Variant 0 interleaves character and attribute, variant 1 puts the characters first: with n =
  // 80, cell 5 comes from bytes 10 and 11, or from bytes 5 and 85.
  for (size_t i = 0; i < n; ++i) {
    if (t.variant == 0) {
      t.chars[i] = chars[2 * i];
      t.attrs[i] = chars[2 * i + 1];
    } else {
      t.chars[i] = chars[i];
      t.attrs[i] = chars[n + i];
    }
  }
  t.flags = flags;
}

// Cells the part did not give become blanks on 0x07 (a byte count `got` of
// the character part).
void blank_missing(HelpTopic& t, size_t got) {
  const size_t n = static_cast<size_t>(t.cells());
  for (size_t i = 0; i < n; ++i) {
    // With got = 3 in variant 0, cell 1 keeps its character (byte 2), but its attribute (byte 3)
    // is missing and becomes 0x07.
    const bool char_missing = t.variant == 0 ? 2 * i >= got : i >= got;
    const bool attr_missing = t.variant == 0 ? 2 * i + 1 >= got : n + i >= got;
    if (char_missing) t.chars[i] = kMissingChar;
    if (attr_missing) t.attrs[i] = kMissingAttr;
  }
}

}  // namespace

bool parse_help_header(Bytes file, HelpHeader& out) {
  if (file.size() < kHelpHeaderSize) return false;
  const uint16_t magic = get_u16(file.data());
  if (magic != kHelpMagicVariant0 && magic != kHelpMagicVariant1) return false;
  out.variant = magic == kHelpMagicVariant0 ? 0 : 1;
  out.index_offset = get_u32(file.data() + 2);
  return out.index_offset >= kHelpMinIndexOffset;
}

std::vector<HelpIndexEntry> parse_help_index(Bytes index) {
  std::vector<HelpIndexEntry> entries;
  entries.reserve(index.size() / kHelpIndexEntrySize);
  // A partial entry at the end is left out.
  for (size_t at = 0; at + kHelpIndexEntrySize <= index.size(); at += kHelpIndexEntrySize)
    entries.push_back({name_at(&index[at]), get_u32(&index[at + kHelpTopicNameSize])});
  return entries;
}

// Only a to z are folded here, whatever the locale.
std::string help_topic_key(const std::string& name) {
  std::string key = name.substr(0, kHelpTopicNameSize);
  key.resize(kHelpTopicNameSize, ' ');
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

// The index must be in ascending byte order of names, and the key padded as help_topic_key() does
// it, since whole names are compared.
int find_help_topic(const std::vector<HelpIndexEntry>& index, const std::string& key) {
  int low = 0, high = static_cast<int>(index.size()) - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const int order = index[mid].name.compare(key);
    if (order == 0) return mid;
    if (order < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return -1;
}

// This is the length the header claims; it can exceed the bytes given.
size_t help_record_length(Bytes record) {
  if (record.size() < kHelpRecordHeaderSize) return 0;
  return kHelpRecordHeaderSize + link_bytes(record[kHelpLinkCount]) + get_u16(&record[kHelpCharLength]) +
         get_u16(&record[kHelpAttrLength]);
}

size_t decode_help_part(Bytes part, int variant, size_t wanted, std::vector<uint8_t>& out) {
  out.clear();
  out.reserve(wanted);
  if (variant == 0) {
    decode_variant0(part, wanted, out);
  } else {
    decode_variant1(part, wanted, out);
  }
  // Taken before the padding, so that callers can tell decoded bytes from the zeros added.
  const size_t got = out.size();
  out.resize(wanted, 0);
  return got;
}

bool decode_help_topic(Bytes record, int variant, HelpTopic& out) {
  if (record.size() < kHelpRecordHeaderSize) return false;
  HelpTopic t;
  t.variant = variant;
  t.height = record[kHelpHeight];
  t.width = record[kHelpWidth];
  if (t.cells() == 0) return false;
  t.fixed = (record[kHelpRow] & kHelpFixedPosition) != 0;
  t.row = record[kHelpRow] & ~kHelpFixedPosition;
  t.col = record[kHelpCol];
  const uint8_t k = record[kHelpLinkCount];
  t.complete = read_links(record, k, t);

  const size_t n = static_cast<size_t>(t.cells());
  const size_t char_start = kHelpRecordHeaderSize + link_bytes(k);
  const size_t char_length = get_u16(&record[kHelpCharLength]);
  const size_t attr_length = get_u16(&record[kHelpAttrLength]);
  std::vector<uint8_t> chars, flags;
  const size_t got = decode_help_part(part_at(record, char_start, char_length), variant, 2 * n, chars);
  const size_t flags_got = decode_help_part(part_at(record, char_start + char_length, attr_length), variant, n, flags);
  fill_cells(t, chars, flags);
  blank_missing(t, got);
  if (got < 2 * n || flags_got < n || help_record_length(record) > record.size()) t.complete = false;
  // The result is set only here, so a refused record leaves the caller's topic as it was.
  out = std::move(t);
  return true;
}

}  // namespace kestrel::help
