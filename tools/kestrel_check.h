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
// range, no block in two chains or twice in one, no record's chain running
// on past the blocks its note needs (kestrel_memo_chain.h); blocks in no
// chain are a warning (wasted space that `kestrel rebuild` puts back on the
// free chain).
#pragma once

#include <string>
#include <vector>

#include "tools/kestrel_cli.h"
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

// One reading of the files by the checks above: the exit code and what it
// would print.
//
// The address book may have the files open and change them while a check
// reads them. A pass that reads the files while a statement writes them can
// see them half changed, so one pass is not trusted alone: the command
// (kestrel_check_consistent.cc) compares the data file's header (with its
// change stamp, which every ADD, PUT and DELETE renews) and the sizes of
// the files before and after each pass, waits as the run-time does while
// the header is held (its locked bit or busy word), and reports what a pass
// found only when two passes over unchanged files find the same. When no
// such view can be had it says "the file was being changed; try again".
struct CheckPass {
  int code = 0;
  std::string out, err;
  bool held = false;  // the header was held; nothing was read
};
CheckPass check_pass(const Invocation& in);

}  // namespace kestrel::tool
