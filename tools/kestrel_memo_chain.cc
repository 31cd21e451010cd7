/*
 * Follows a record's memo links in one pass with two aims: until the note buffer is full it lists
 * the blocks read and marks the last one with text, and from then on it only counts distinct
 * blocks up to the chain's end, a loop or a broken link.
 */
#include "tools/kestrel_memo_chain.h"

#include <algorithm>
#include <set>

#include "runtime/files/data_file_format.h"
#include "runtime/values/storage.h"

namespace kestrel::tool {

NoteChain note_chain(uint32_t first, uint32_t blocks, const MemoLayout& layout,
                     const std::function<bool(uint32_t, MemoBlock&)>& read) {
  NoteChain out;
  std::set<uint32_t> met;
  size_t filled = 0;
  bool reading = true;
  MemoBlock b{};
  for (uint32_t at = first; at != 0;) {
    if (at > blocks || !read(at, b)) {
      out.broken = true;
      break;
    }
    const bool fresh = met.insert(at).second;
    if (fresh) ++out.length;
    if (reading) {
      out.read.push_back(at);
      // The link lies in the four bytes before the text, so deciphering leaves it alone.
      uint8_t* text = b.data() + 4;
      if (layout.encrypt) files::encipher(text, files::kMemoTextSize, layout.key);
      size_t stored = files::kMemoTextSize;
      while (stored > 0 && text[stored - 1] == 0) --stored;
      const size_t count = std::min<size_t>(files::kMemoTextSize, layout.note_length - filled);
      for (size_t j = std::min(count, stored); j-- > 0;)
        if (text[j] != ' ') {
          out.needed = out.read.size();
          break;
        }
      filled += count;
      reading = filled < layout.note_length;
    }
    // While the note is still filling, a looping chain is read round again; this ends because each
    // block adds to `filled`.
    if (!fresh && !reading) break;  // a loop: the rest repeats
    at = values::get_u32(b.data());
  }
  return out;
}

}  // namespace kestrel::tool
