// The data file header's counts and the free chain of deleted slots, from
// the slots' status bytes.
#include <set>

#include "runtime/files/data_file_format.h"
#include "runtime/values/errors.h"
#include "runtime/values/storage.h"
#include "tools/kestrel_repair.h"

namespace kestrel::tool {

namespace {

std::string n(uint32_t v) { return std::to_string(v); }

// The prefix of each whole slot, held in memory by slot number; entry 0 is unused because 0 ends a
// chain. `whole` comes from the file's size, not from the header's count, so the two can be
// compared.
struct Slots {
  platform::FileSystem& fs;
  platform::Handle h = platform::kNoHandle;
  files::DataFileHeader header;
  uint32_t whole = 0;  // whole slots the file holds
  std::vector<uint8_t> status;
  std::vector<uint32_t> link;

  uint32_t offset(uint32_t slot) const { return header.data_offset + (slot - 1) * header.record_length; }

  int read_prefixes() {
    uint32_t size = 0;
    if (int rc = fs.size(h, size); rc != 0) return rc;
    // A cut-off last slot is left out: 1050 bytes with data_offset 200 and record_length 100 give
    // 8 slots, the last 50 bytes ignored.
    whole = size < header.data_offset ? 0 : (size - header.data_offset) / header.record_length;
    status.assign(whole + 1, 0);
    link.assign(whole + 1, 0);
    for (uint32_t i = 1; i <= whole; ++i) {
      uint8_t prefix[files::kPrefixSize] = {};
      uint32_t got = 0;
      if (int rc = fs.read(h, offset(i), prefix, files::kPrefixSize, got); rc != 0) return rc;
      const files::RecordPrefix read = files::read_prefix(prefix);
      status[i] = read.status;
      link[i] = read.link;
    }
    return 0;
  }
  bool deleted(uint32_t i) const { return status[i] & files::kStatusDeleted; }

  // True when the chain from the head runs through exactly the deleted
  // slots, once each.
  bool chain_sound(const std::set<uint32_t>& deleted_slots) const {
    std::set<uint32_t> met;
    // The range test guards the lookups behind it, and a slot met twice ends a loop. The
    // comparison after the walk catches a chain that is too short: with slots 2 and 5 deleted, a
    // chain of 5 alone is not sound.
    for (uint32_t at = header.free_head; at != 0; at = link[at])
      if (at > whole || !deleted(at) || !met.insert(at).second) return false;
    return met == deleted_slots;
  }
};

void compare(std::vector<std::string>& out, const char* what, uint32_t header, uint32_t found) {
  if (header != found) out.push_back(std::string("header: ") + what + " is " + n(header) + ", the slots say " + n(found));
}

int write_u32(platform::FileSystem& fs, platform::Handle h, uint32_t offset, uint32_t v) {
  uint8_t b[4];
  values::put_u32(b, v);
  return fs.write(h, offset, b, 4);
}

// Writes the chain anew through the deleted slots, ascending.
int rechain(Slots& s, const std::set<uint32_t>& deleted_slots) {
  // Going from the highest slot down, each link is known when its slot is reached: for slots 2, 5
  // and 7, 7 gets 0, 5 gets 7, 2 gets 5, and free_head becomes 2. With no deleted slots it becomes
  // 0.
  uint32_t next = 0;
  for (auto it = deleted_slots.rbegin(); it != deleted_slots.rend(); ++it) {
    // Only links that differ are written; the link lies one byte into the prefix, so the status
    // byte is not touched.
    if (s.link[*it] != next)
      if (int rc = write_u32(s.fs, s.h, s.offset(*it) + 1, next); rc != 0) return rc;
    next = *it;
  }
  // Changed in memory only; survey_slots writes the header afterwards.
  s.header.free_head = next;
  return 0;
}

}  // namespace

// Returns 0 even when faults were found; they are told only through out.findings.
int survey_slots(platform::FileSystem& fs, const std::string& path, bool owner, uint16_t key, bool repair,
                 SlotSurvey& out) {
  Slots s{fs};
  if (int rc = fs.open(path, repair ? platform::OpenMode::ReadWrite : platform::OpenMode::ReadOnly, s.h); rc != 0)
    return rc;
  files::HeaderBytes bytes{};
  uint32_t got = 0;
  int rc = fs.read(s.h, 0, bytes.data(), files::kHeaderSize, got);
  // These bounds have to hold before read_prefixes, which divides by record_length and reads a
  // whole prefix from each slot.
  if (rc == 0 && (got < files::kHeaderSize || files::decode_header(bytes, owner, key, s.header) != files::HeaderCheck::Ok ||
                  s.header.record_length <= files::kPrefixSize || s.header.data_offset < files::kHeaderSize))
    rc = values::kInvalidDataFile;
  if (rc == 0) rc = s.read_prefixes();
  if (rc != 0) {
    fs.close(s.h);
    return rc;
  }
  // `highest` and `lowest` stay 0 when no slot is live, and the header is expected to say the
  // same.
  uint32_t deleted = 0, highest = 0, lowest = 0;
  std::set<uint32_t> deleted_slots;
  for (uint32_t i = 1; i <= s.whole; ++i) {
    if (s.deleted(i)) {
      ++deleted;
      deleted_slots.insert(i);
      // A deleted slot's link names the next free slot, not a memo block, so it must not reach the
      // memo links below.
      continue;
    }
    highest = i;
    if (lowest == 0) lowest = i;
    out.memo_links.push_back(s.link[i]);
  }
  files::DataFileHeader& h = s.header;
  // `out` may already hold findings, so only those added from here on call for a repair.
  size_t before = out.findings.size();
  if (h.records > s.whole) out.findings.push_back("header: " + n(h.records) + " record slots, but the file holds only " + n(s.whole));
  if (h.records < s.whole) out.findings.push_back("header: " + n(h.records) + " record slots, but the file holds " + n(s.whole));
  compare(out.findings, "the number of deleted slots", h.deleted, deleted);
  compare(out.findings, "the highest live record", h.highest, highest);
  compare(out.findings, "the lowest live record", h.lowest, lowest);
  bool chain = s.chain_sound(deleted_slots);
  if (!chain) out.findings.push_back("free chain: does not run once through exactly the deleted slots");
  if (repair && out.findings.size() > before) {
    h.records = s.whole;
    h.deleted = deleted;
    h.highest = highest;
    h.lowest = lowest;
    // The links are written before the header that names their head; if one fails, the header in
    // the file stays as it was.
    if (!chain) rc = rechain(s, deleted_slots);
    files::HeaderBytes b = files::encode_header(h, owner, key);
    if (rc == 0) rc = fs.write(s.h, 0, b.data(), files::kHeaderSize);
    if (rc == 0) rc = fs.flush(s.h);
  }
  fs.close(s.h);
  return rc;
}

}  // namespace kestrel::tool
