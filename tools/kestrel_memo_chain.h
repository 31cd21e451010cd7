// One record's memo chain as the engine reads its note (runtime/files/
// memo_file.h): the blocks are read in chain order until the note buffer
// is full or a block links to none; each gives its text up to its trailing
// zeros, blanks after them. What the note needs is the blocks up to the
// last one that gives a character other than a blank: a chain that runs on
// past them (a cut that never reached the disk) holds blocks the note does
// not need, and those may lie in another chain too.
//
// Shared by `kestrel check`, which reports such chains, and `kestrel
// rebuild`, which cuts them and gives every record a chain of its own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/files/memo_file.h"

namespace kestrel::tool {

// What the note looks like: the memo buffer's length and the cipher.
struct MemoLayout {
  uint16_t note_length = 0;
  bool encrypt = false;
  uint16_t key = 0;
};

using MemoBlock = std::array<uint8_t, files::kMemoBlockSize>;

struct NoteChain {
  // The blocks the note is read from, in order (a block may repeat when the
  // chain loops); `needed` of them hold its text.
  std::vector<uint32_t> read;
  size_t needed = 0;
  // The whole chain up to its end, a block met again or a link out of the
  // file: its length, and whether a link pointed out of the file (at the
  // block after the last one counted) or a block could not be read.
  size_t length = 0;
  bool broken = false;
  bool runs_on() const { return length > needed; }
};

// The chain from `first` in a memo file of `blocks` whole blocks; `read`
// gives block n's bytes as stored (false when it cannot).
NoteChain note_chain(uint32_t first, uint32_t blocks, const MemoLayout& layout,
                     const std::function<bool(uint32_t, MemoBlock&)>& read);

}  // namespace kestrel::tool
