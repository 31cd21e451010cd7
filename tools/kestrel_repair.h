// What `kestrel rebuild` mends besides the key files, from the records
// themselves, reading the bytes of the files directly (a header whose counts
// do not fit the file is one OPEN refuses):
//   - the data file header's counts: slots, deleted slots, highest and
//     lowest live record, from the whole slots the file holds and their
//     status bytes;
//   - the free chain of deleted slots, when it is not one chain through
//     exactly the deleted slots: made anew through them in ascending order;
//   - memo blocks that belong to no chain (a live record's or the free
//     chain): put on the memo file's free chain, which is made anew through
//     every block no live record holds.
// A survey without repair only reports; `kestrel check` uses it for a file
// OPEN refuses. A file with nothing to mend is left byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kestrel::tool {

struct SlotSurvey {
  std::vector<std::string> findings;  // one line per fault (mended when repairing)
  std::vector<uint32_t> memo_links;   // the first memo block of each live record
};

// The data file at `path`; the header is read with the owner's cipher key
// when `owner`. Returns 0 or the file system's code (36 for a header that
// cannot be read).
int survey_slots(platform::FileSystem& fs, const std::string& path, bool owner, uint16_t key, bool repair,
                 SlotSurvey& out);

// The memo file at `path`, with the live records' first blocks.
int survey_memos(platform::FileSystem& fs, const std::string& path, const std::vector<uint32_t>& live_links,
                 bool repair, std::vector<std::string>& findings);

}  // namespace kestrel::tool
