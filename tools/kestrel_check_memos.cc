// Every memo chain and the memo file's free chain.
#include <map>

#include "runtime/files/memo_file.h"
#include "runtime/values/storage.h"
#include "tools/kestrel_check.h"

namespace kestrel::tool {

namespace {

std::string n(uint32_t v) { return std::to_string(v); }

// One instance serves all chains of the file, so that `owner` can tell a block claimed by two of
// them.
struct MemoCheck {
  files::FileEngine& e;
  files::MemoState& memo;
  uint32_t blocks = 0;
  Problems& p;
  std::map<uint32_t, std::string> owner;  // block -> the chain that holds it

  // Blocks are numbered from 1 and begin with the number of the next block; block 3 lies two block
  // sizes after the header. Block 0 has no place, and chain() ends before asking for it.
  uint32_t next_of(uint32_t block) {
    uint8_t b[4] = {};
    uint32_t got = 0;
    e.read_at(memo.handle, memo.path, files::kMemoHeaderSize + (block - 1) * files::kMemoBlockSize, b, 4, got);
    return values::get_u32(b);
  }

  void chain(uint32_t first, const std::string& who) {
    uint32_t at = first;
    for (uint32_t steps = 0; at != 0; ++steps) {
      if (at > blocks) {
        p.push_back("memo: " + who + " names block " + n(at) + ", beyond the last block " + n(blocks));
        return;
      }
      // emplace keeps the first owner, so the message can name both chains. Each step must claim a
      // new block, which also bounds the walk.
      auto [it, fresh] = owner.emplace(at, who);
      if (!fresh) {
        p.push_back("memo: block " + n(at) +
                    (it->second == who ? " is met twice in " + who + " (a loop)"
                                       : " is shared by " + it->second + " and " + who));
        return;
      }
      at = next_of(at);
    }
  }
};

}  // namespace

void check_memos(Session& s, const SlotScan& scan, Problems& p) {
  files::OpenFile& f = *s.target().file;
  if (!f.has_memo() || f.memo.handle == platform::kNoHandle) return;
  uint32_t size = 0;
  s.engine().fs().size(f.memo.handle, size);
  // A file shorter than its header counts as 0 blocks instead of wrapping, and a partial block at
  // the end is not counted.
  MemoCheck m{s.engine(),
              f.memo,
              size < files::kMemoHeaderSize ? 0 : (size - files::kMemoHeaderSize) / files::kMemoBlockSize,
              p,
              {}};
  // The records go before the free chain, so a block in both is reported as shared by the record
  // and the free chain, in that order.
  for (const SlotScan::Live& r : scan.live)
    if (r.link != 0) m.chain(r.link, "record " + n(r.number));
  uint8_t header[files::kMemoHeaderSize] = {};
  uint32_t got = 0;
  s.engine().read_at(f.memo.handle, f.memo.path, 0, header, files::kMemoHeaderSize, got);
  m.chain(values::get_u32(header + files::kMemoFreeHead), "the free chain");
  // Cannot wrap, since `owner` holds each block from 1 to `blocks` at most once: 10 blocks with 8
  // claimed leave 2. Blocks cut off behind a bad link are counted here too.
  uint32_t orphans = m.blocks - static_cast<uint32_t>(m.owner.size());
  if (orphans > 0)
    p.push_back(std::string(kWarning) + "memo: " + n(orphans) +
                " block(s) belong to no chain (wasted space); \"kestrel rebuild\" puts them back on the free chain");
}

}  // namespace kestrel::tool
