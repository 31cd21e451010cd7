// Memo blocks that belong to no chain, back on the memo free chain.
#include <set>

#include "runtime/files/memo_file.h"
#include "runtime/values/errors.h"
#include "runtime/values/storage.h"
#include "tools/kestrel_repair.h"

namespace kestrel::tool {

namespace {

// Blocks count from 1, the first right behind the header; 0 ends a chain and must not be passed
// here.
uint32_t block_offset(uint32_t n) { return files::kMemoHeaderSize + (n - 1) * files::kMemoBlockSize; }

struct Memo {
  platform::FileSystem& fs;
  platform::Handle h = platform::kNoHandle;
  uint32_t blocks = 0;
  std::vector<uint32_t> next;  // by block number

  int read_links() {
    uint32_t size = 0;
    if (int rc = fs.size(h, size); rc != 0) return rc;
    // A partial block at the end of the file is not counted, and the size test keeps the unsigned
    // subtraction from wrapping.
    blocks = size < files::kMemoHeaderSize ? 0 : (size - files::kMemoHeaderSize) / files::kMemoBlockSize;
    next.assign(blocks + 1, 0);
    for (uint32_t b = 1; b <= blocks; ++b) {
      uint8_t link[4] = {};
      uint32_t got = 0;
      if (int rc = fs.read(h, block_offset(b), link, 4, got); rc != 0) return rc;
      next[b] = values::get_u32(link);
    }
    return 0;
  }
  // Marks the blocks of the chain from `first` (stops at a fault or at a
  // block already marked); false when it stopped at a fault.
  bool mark(uint32_t first, std::set<uint32_t>& held) const {
    // The range test comes first, so `held` takes in only blocks of the file and next[at] stays in
    // bounds. A block met before also gives false, which ends a loop; what was marked up to there
    // stays marked.
    for (uint32_t at = first; at != 0; at = next[at])
      if (at > blocks || !held.insert(at).second) return false;
    return true;
  }
};

}  // namespace

int survey_memos(platform::FileSystem& fs, const std::string& path, const std::vector<uint32_t>& live_links,
                 bool repair, std::vector<std::string>& findings) {
  Memo m{fs};
  if (int rc = fs.open(path, repair ? platform::OpenMode::ReadWrite : platform::OpenMode::ReadOnly, m.h); rc != 0)
    return rc;
  uint8_t header[files::kMemoHeaderSize] = {};
  uint32_t got = 0;
  int rc = fs.read(m.h, 0, header, files::kMemoHeaderSize, got);
  if (rc == 0 && (got < files::kMemoHeaderSize || values::get_u16(header) != files::kMemoSignature))
    rc = values::kInvalidMemoFile;
  if (rc == 0) rc = m.read_links();
  if (rc != 0) {
    fs.close(m.h);
    return rc;
  }
  std::set<uint32_t> live;
  for (uint32_t first : live_links) m.mark(first, live);
  // Starting from the live blocks makes the free chain fail as soon as it runs into one of them.
  std::set<uint32_t> all = live;
  bool free_sound = m.mark(values::get_u32(header + files::kMemoFreeHead), all);
  // Cannot wrap, since mark() inserts only 1 to m.blocks: with 10 blocks, 6 live and 3 free, 1 is
  // left over.
  uint32_t orphans = m.blocks - static_cast<uint32_t>(all.size());
  if (orphans > 0)
    findings.push_back("memo: " + std::to_string(orphans) + " block(s) belong to no chain (wasted space)");
  if (!free_sound) findings.push_back("memo: the free chain runs out of the file, into a live chain or in a loop");
  if (repair && (orphans > 0 || !free_sound)) {
    // The free chain anew, ascending, through every block no live record holds.
    uint32_t head = 0;
    // Going down, the next higher free block is already known as `head`: of 5 blocks with 2 and 4
    // live, 5 gets link 0, 3 gets 5, 1 gets 3, and the head becomes 1. Links that are already
    // right are not written.
    for (uint32_t b = m.blocks; b >= 1 && rc == 0; --b) {
      if (live.count(b)) continue;
      uint8_t link[4];
      values::put_u32(link, head);
      if (m.next[b] != head) rc = fs.write(m.h, block_offset(b), link, 4);
      head = b;
    }
    values::put_u32(header + files::kMemoFreeHead, head);
    // The header goes last: when writing a link fails, the file keeps its old head.
    if (rc == 0) rc = fs.write(m.h, 0, header, files::kMemoHeaderSize);
    if (rc == 0) rc = fs.flush(m.h);
  }
  fs.close(m.h);
  return rc;
}

}  // namespace kestrel::tool
