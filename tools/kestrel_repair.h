// What `kestrel rebuild` mends besides the key files, from the records
// themselves, reading the bytes of the files directly (a header whose counts
// do not fit the file is one OPEN refuses):
//   - the data file header's counts: slots, deleted slots, highest and
//     lowest live record, from the whole slots the file holds and their
//     status bytes;
//   - the free chain of deleted slots, when it is not one chain through
//     exactly the deleted slots: made anew through them in ascending order;
//   - memo chains: each live record's chain cut after the blocks its note
//     needs (kestrel_memo_chain.h); a block that two records' chains hold,
//     or one chain twice, copied onto a new block for the record that meets
//     it second, with the rest of that record's chain (its slot then names
//     the copy when the first block was the one shared); the note each
//     record reads stays as it was;
//   - memo blocks that belong to no chain (a live record's or the free
//     chain), and those the cuts leave over: put on the memo file's free
//     chain, which is made anew through every block no live record holds.
// A survey without repair only reports; `kestrel check` uses it for a file
// OPEN refuses. A file with nothing to mend is left byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tools/kestrel_memo_chain.h"

namespace kestrel::tool {

// A live record's memo link: its slot, its first memo block and where the
// link lies in the data file.
struct MemoOwner {
  uint32_t record = 0;
  uint32_t link = 0;
  uint32_t link_offset = 0;
};

struct SlotSurvey {
  std::vector<std::string> findings;  // one line per fault (mended when repairing)
  std::vector<MemoOwner> memo_owners;  // every live record, in slot order
};

// The data file at `path`; the header is read with the owner's cipher key
// when `owner`. Returns 0 or the file system's code (36 for a header that
// cannot be read).
int survey_slots(platform::FileSystem& fs, const std::string& path, bool owner, uint16_t key, bool repair,
                 SlotSurvey& out);

// The memo file at `path`, with the live records' links (changed, and
// written into the data file at `data_path`, where a record's chain comes to
// start elsewhere) and what their notes look like.
int survey_memos(platform::FileSystem& fs, const std::string& path, const std::string& data_path,
                 const MemoLayout& layout, std::vector<MemoOwner>& owners, bool repair,
                 std::vector<std::string>& findings);

}  // namespace kestrel::tool
