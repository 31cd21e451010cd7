/*
 * Turns decoded topics into the bytes of a help file. Each topic becomes a record whose character
 * and flag parts are coded first, because their stored lengths open the record. The whole-file
 * writer notes where each record starts, then appends the sorted index and fills in its offset in
 * the header. A record that cannot be stored comes back empty, and that makes the whole file empty
 * too.
 */
#include "runtime/help/help_file_writer.h"

#include <algorithm>

#include "runtime/values/storage.h"

namespace kestrel::help {

namespace {

// A run's count is stored in one byte, so longer runs are split: 600 equal bytes become runs of
// 255, 255 and 90.
constexpr size_t kMaxRun = 255;
constexpr size_t kMaxPart = 0xFFFF;
// The count byte holds the number of full links plus one, so 254 links give 255, the largest value
// it can hold.
constexpr size_t kMaxFullLinks = 254;
constexpr uint8_t kRunsOn = 1;
// Runs shorter than this are cheaper as literals (a run costs 3 bytes, or
// 2 units in variant 0), unless the byte is the run marker itself.
constexpr size_t kVariant1MinRun = 4;
// A variant 0 run takes 4 bytes, as much as two literal units, so three equal units (6 bytes) are
// the first to gain.
constexpr size_t kVariant0MinRun = 3;

void put_u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(v & 0xFF);
  out.push_back(v >> 8);
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
}

void put_name(std::vector<uint8_t>& out, const std::string& name) {
  const std::string key = help_topic_key(name);
  out.insert(out.end(), key.begin(), key.end());
}

// Length of the run of equal units starting at unit `at`, at most kMaxRun.
size_t run_length(const std::vector<uint8_t>& bytes, size_t at, size_t unit) {
  size_t n = 1;
  // The bound keeps the whole next unit inside the buffer before it is compared; n counts units,
  // not bytes.
  while (n < kMaxRun && at + (n + 1) * unit <= bytes.size() &&
         std::equal(&bytes[at], &bytes[at] + unit, &bytes[at + n * unit]))
    ++n;
  return n;
}

std::vector<uint8_t> encode_variant0(std::vector<uint8_t> bytes) {
  if (bytes.size() % 2) bytes.push_back(0);
  std::vector<uint8_t> out;
  for (size_t at = 0; at < bytes.size();) {
    const size_t n = run_length(bytes, at, 2);
    // A unit that starts with the marker must be a run even when it occurs once, or the decoder
    // would misread it: FF 07 alone is stored as FF FF 07 01.
    if (n >= kVariant0MinRun || bytes[at] == kHelpVariant0Run) {
      out.insert(out.end(), {kHelpVariant0Run, bytes[at], bytes[at + 1], static_cast<uint8_t>(n)});
      at += 2 * n;
    } else {
      out.insert(out.end(), {bytes[at], bytes[at + 1]});
      at += 2;
    }
  }
  return out;
}

std::vector<uint8_t> encode_variant1(const std::vector<uint8_t>& bytes, bool runs) {
  std::vector<uint8_t> out;
  out.reserve(bytes.size() + 1);
  out.push_back(runs ? kRunsOn : 0);
  if (!runs) {
    for (uint8_t b : bytes) out.push_back(b);
    return out;
  }
  for (size_t at = 0; at < bytes.size();) {
    const size_t n = run_length(bytes, at, 1);
    if (n >= kVariant1MinRun || bytes[at] == kHelpVariant1Run) {
      out.insert(out.end(), {kHelpVariant1Run, bytes[at], static_cast<uint8_t>(n)});
      at += n;
    } else {
      out.push_back(bytes[at++]);
    }
  }
  return out;
}

void put_link(std::vector<uint8_t>& out, const HelpLink& l, bool full) {
  if (full) {
    out.insert(out.end(), {static_cast<uint8_t>(l.row), static_cast<uint8_t>(l.col), static_cast<uint8_t>(l.width),
                           l.select_attr});
  }
  out.insert(out.end(), {l.normal_attr, l.letter});
  put_name(out, l.target);
}

// The character part before coding: pairs (variant 0) or characters then
// attributes (variant 1).
std::vector<uint8_t> character_bytes(const HelpTopic& t, int variant) {
  std::vector<uint8_t> bytes;
  if (variant == 0) {
    for (size_t i = 0; i < t.chars.size(); ++i) bytes.insert(bytes.end(), {t.chars[i], t.attrs[i]});
  } else {
    bytes = t.chars;
    bytes.insert(bytes.end(), t.attrs.begin(), t.attrs.end());
  }
  return bytes;
}

uint8_t link_count(const HelpTopic& t) {
  if (t.links.empty()) return 0;
  // A count of 1 means the short form, so a single link without short_link is stored in full with
  // a count of 2.
  if (t.short_link && t.links.size() == 1) return 1;
  return static_cast<uint8_t>(t.links.size() + 1);
}

}  // namespace

std::vector<uint8_t> encode_help_part(const std::vector<uint8_t>& bytes, const HelpWriteOptions& options) {
  return options.variant == 0 ? encode_variant0(bytes) : encode_variant1(bytes, options.runs);
}

std::vector<uint8_t> encode_help_record(const HelpTopic& t, const HelpWriteOptions& options) {
  if (t.links.size() > kMaxFullLinks) return {};
  const std::vector<uint8_t> chars = encode_help_part(character_bytes(t, options.variant), options);
  const std::vector<uint8_t> flags = encode_help_part(t.flags, options);
  if (chars.size() > kMaxPart || flags.size() > kMaxPart) return {};
  std::vector<uint8_t> out;
  put_u16(out, static_cast<uint16_t>(chars.size()));
  put_u16(out, static_cast<uint16_t>(flags.size()));
  put_u16(out, 0);
  // Bit 7 carries the fixed flag, leaving seven bits for the row: fixed row 5 is stored as 0x85.
  const uint8_t row = static_cast<uint8_t>((t.row & 0x7F) | (t.fixed ? kHelpFixedPosition : 0));
  const uint8_t k = link_count(t);
  out.insert(out.end(), {static_cast<uint8_t>(t.height), static_cast<uint8_t>(t.width), row,
                         static_cast<uint8_t>(t.col), k});
  for (const HelpLink& l : t.links) put_link(out, l, k != 1);
  out.insert(out.end(), chars.begin(), chars.end());
  out.insert(out.end(), flags.begin(), flags.end());
  return out;
}

std::vector<uint8_t> write_help_file(const std::vector<HelpTopic>& topics, const HelpWriteOptions& options) {
  std::vector<uint8_t> out;
  put_u16(out, options.variant == 0 ? kHelpMagicVariant0 : kHelpMagicVariant1);
  put_u32(out, 0);
  if (topics.empty()) out.push_back(0);  // keeps the index offset at 7 or above
  std::vector<HelpIndexEntry> index;
  for (const HelpTopic& t : topics) {
    const std::vector<uint8_t> record = encode_help_record(t, options);
    if (record.empty()) return {};
    index.push_back({help_topic_key(t.name), static_cast<uint32_t>(out.size())});
    out.insert(out.end(), record.begin(), record.end());
  }
  // std::string compares characters as unsigned bytes, which gives the order the reader's binary
  // search expects.
  std::sort(index.begin(), index.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  // At this point the size is where the index will start, so the zero written at byte 2 must be
  // replaced before the entries are appended.
  values::put_u32(&out[2], static_cast<uint32_t>(out.size()));
  for (const HelpIndexEntry& e : index) {
    put_name(out, e.name);
    put_u32(out, e.offset);
  }
  return out;
}

}  // namespace kestrel::help
