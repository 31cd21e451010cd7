// The header against the record slots, and the free chain.
#include <set>

#include "runtime/files/data_file_format.h"
#include "tools/kestrel_check.h"

namespace kestrel::tool {

namespace {

std::string n(uint32_t v) { return std::to_string(v); }

void compare(Problems& p, const char* what, uint32_t header, uint32_t found) {
  if (header != found) p.push_back(std::string("header: ") + what + " is " + n(header) + ", the slots say " + n(found));
}

// Walks the free chain; returns the slots met on it.
// `complete` is false when the walk had to stop at a fault.
std::set<uint32_t> walk_free_chain(files::FileEngine& e, files::OpenFile& f, uint32_t slots, Problems& p,
                                   bool& complete) {
  complete = false;
  std::set<uint32_t> met;
  uint32_t at = f.free_head;
  const char* from = "the header's free-chain head";
  // Declared outside the loop because `from` points into it during the next round, when a fault
  // names the slot that held the bad link.
  std::string from_slot;
  while (at != 0) {
    if (at > slots) {
      p.push_back(std::string("free chain: ") + from + " names slot " + n(at) + ", beyond the last slot " + n(slots));
      break;
    }
    // A slot may be met once, so the walk ends after at most `slots` steps.
    if (!met.insert(at).second) {
      p.push_back("free chain: loops back to slot " + n(at) + " (" + from + ")");
      break;
    }
    // Must be tested before the link is followed: in a live record the same link field names its
    // first memo block, not a slot.
    uint8_t status = e.read_status(f, at);
    if (!(status & files::kStatusDeleted)) {
      p.push_back("free chain: slot " + n(at) + " is on the free chain but holds a live record");
      break;
    }
    std::vector<uint8_t> slot;
    e.read_slot(f, at, slot);
    from_slot = "from slot " + n(at);
    from = from_slot.c_str();
    at = files::read_prefix(slot.data()).link;
  }
  // Every break leaves `at` at the slot in fault, so 0 means that the end was reached. An empty
  // chain, with head 0, is complete too.
  complete = at == 0;
  return met;
}

}  // namespace

// Checks the slots and returns the live ones, which check_keys and check_memos take as the truth
// about the records.
SlotScan check_slots(Session& s, Problems& p) {
  files::FileEngine& e = s.engine();
  files::OpenFile& f = *s.target().file;
  SlotScan scan;
  uint32_t size = 0;
  e.fs().size(f.handle, size);
  // Whole slots that fit after the data offset. A file shorter than the offset gives 0, where the
  // unsigned subtraction would wrap.
  uint32_t room = size < f.data_offset ? 0 : (size - f.data_offset) / f.record_length;
  uint32_t slots = f.records;
  if (room < f.records) {
    p.push_back("header: " + n(f.records) + " record slots, but the file holds only " + n(room));
    // The loop below then reads only slots that are in the file.
    slots = room;
  } else if (size > f.slot_offset(f.records + 1)) {
    p.push_back("file: " + n(size - f.slot_offset(f.records + 1)) + " bytes after the last record slot " +
                n(f.records));
  }
  uint32_t deleted = 0, highest = 0, lowest = 0;
  std::set<uint32_t> deleted_slots;
  std::vector<uint8_t> slot;
  for (uint32_t i = 1; i <= slots; ++i) {
    e.read_slot(f, i, slot);
    uint8_t status = slot[0];
    // Only reported: a held slot still counts as live or deleted below.
    if (status & files::kStatusHeld) p.push_back("slot " + n(i) + ": marked as held by a program");
    if (status & files::kStatusDeleted) {
      ++deleted;
      deleted_slots.insert(i);
      continue;
    }
    // Slots come in ascending order, so the last live one is the highest and the first the lowest.
    // Without live records both stay 0.
    highest = i;
    if (lowest == 0) lowest = i;
    scan.live.push_back({i, files::read_prefix(slot.data()).link, {slot.begin() + files::kPrefixSize, slot.end()}});
  }
  compare(p, "the number of deleted slots", f.deleted, deleted);
  compare(p, "the highest live record", f.highest, highest);
  compare(p, "the lowest live record", f.lowest, lowest);
  bool complete = false;
  // If the walk stopped at a fault, the deleted slots behind it were not reached, and naming each
  // of them would bury the real cause.
  std::set<uint32_t> chained = walk_free_chain(e, f, slots, p, complete);
  for (uint32_t d : deleted_slots)
    if (complete && !chained.count(d)) p.push_back("free chain: deleted slot " + n(d) + " is not on it");
  return scan;
}

}  // namespace kestrel::tool
