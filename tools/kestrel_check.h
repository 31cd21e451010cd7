// The checks of `kestrel check`: each reads through the engine of an open
// file and changes nothing, and adds one line per problem it finds. They
// are separate so that each kind of damage can be tested on its own.
//
// Slots: the header's counters (records, deleted, highest and lowest live)
// against the slots' status bytes and the file's length; the free chain
// walked from its head, every link in range and naming a deleted slot, no
// slot met twice (a loop), every deleted slot on it.
// Keys: the key file's header (flags and component count against the
// declaration, entry size, entries per node, length of the file), the tree level by level from the root (node numbers in range, no
// node met twice, parent links, the sibling chain of every level, inner
// entries carrying their child's last key form, every leaf on the last
// level, the last leaf), the leaf entries in order, their count and first
// and last record numbers, and the entries against the key forms of the
// live records (missing, extra).
// Memo: every live record's chain and the free chain: block numbers in
// range, no block in two chains or twice in one; blocks in no chain are a
// warning (wasted space that `kestrel rebuild` puts back on the free chain).
#pragma once

#include <string>
#include <vector>

#include "tools/kestrel_session.h"

namespace kestrel::tool {

using Problems = std::vector<std::string>;

// A line that reports wasted space rather than a fault: shown, but the file
// still counts as sound.
constexpr const char* kWarning = "warning: ";
inline bool is_warning(const std::string& line) { return line.rfind(kWarning, 0) == 0; }

// The live records' slots, read once: record number, status, link and the
// record bytes (deciphered).
struct SlotScan {
  struct Live {
    uint32_t number = 0;
    uint32_t link = 0;
    std::vector<uint8_t> record;
  };
  std::vector<Live> live;
};

SlotScan check_slots(Session& s, Problems& problems);
void check_keys(Session& s, const SlotScan& scan, Problems& problems);
void check_memos(Session& s, const SlotScan& scan, Problems& problems);

}  // namespace kestrel::tool
