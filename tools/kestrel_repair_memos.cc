// Memo chains: every live record's chain cut after the blocks its note needs,
// a block two chains hold (or one chain twice) copied for the record that
// meets it second, and every block left over back on the memo free chain.
#include <map>
#include <set>

#include "runtime/files/memo_file.h"
#include "runtime/values/errors.h"
#include "runtime/values/storage.h"
#include "tools/kestrel_memo_chain.h"
#include "tools/kestrel_repair.h"

namespace kestrel::tool {

namespace {

std::string n(size_t v) { return std::to_string(v); }

uint32_t block_offset(uint32_t b) { return files::kMemoHeaderSize + (b - 1) * files::kMemoBlockSize; }

struct Memo {
  platform::FileSystem& fs;
  platform::Handle h = platform::kNoHandle;
  uint32_t blocks = 0;
  std::vector<uint32_t> next;  // by block number

  int read_links() {
    uint32_t size = 0;
    if (int rc = fs.size(h, size); rc != 0) return rc;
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
  bool read_block(uint32_t b, MemoBlock& out) {
    uint32_t got = 0;
    return fs.read(h, block_offset(b), out.data(), files::kMemoBlockSize, got) == 0 && got == files::kMemoBlockSize;
  }
  int write_link(uint32_t b, uint32_t link) {
    uint8_t bytes[4];
    values::put_u32(bytes, link);
    return fs.write(h, block_offset(b), bytes, 4);
  }
  // Marks the blocks of the chain from `first` (stops at a fault or at a
  // block already marked); false when it stopped at a fault.
  bool mark(uint32_t first, std::set<uint32_t>& held) const {
    for (uint32_t at = first; at != 0; at = next[at])
      if (at > blocks || !held.insert(at).second) return false;
    return true;
  }
};

// One record's chain as it is to be: its blocks in order, the first
// `copied_from` of them its own, the rest copies of the blocks named (new
// block numbers are given when the copies are made).
struct Plan {
  MemoOwner* owner = nullptr;
  std::vector<uint32_t> blocks;
  size_t copied_from = 0;
  std::vector<uint32_t> copies;  // the new numbers of blocks[copied_from..]
};

}  // namespace

int survey_memos(platform::FileSystem& fs, const std::string& path, const std::string& data_path,
                 const MemoLayout& layout, std::vector<MemoOwner>& owners, bool repair,
                 std::vector<std::string>& findings) {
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
  for (const MemoOwner& o : owners) m.mark(o.link, live);
  std::set<uint32_t> all = live;
  bool free_sound = m.mark(values::get_u32(header + files::kMemoFreeHead), all);
  uint32_t orphans = m.blocks - static_cast<uint32_t>(all.size());
  if (orphans > 0)
    findings.push_back("memo: " + n(orphans) + " block(s) belong to no chain (wasted space)");
  if (!free_sound) findings.push_back("memo: the free chain runs out of the file, into a live chain or in a loop");

  // Each chain as its note needs it; a block met a second time is copied
  // for the record that meets it then, and so is the rest of its chain.
  std::vector<Plan> plans;
  std::map<uint32_t, uint32_t> holder;  // block -> the record whose chain keeps it
  bool changed = false;
  for (MemoOwner& o : owners) {
    if (o.link == 0 || layout.note_length == 0) continue;
    const NoteChain note = note_chain(o.link, m.blocks, layout, [&m](uint32_t b, MemoBlock& out) {
      return m.read_block(b, out);
    });
    const std::string who = "record " + n(o.record);
    if (note.broken)
      findings.push_back("memo: the chain of " + who + " links out of the file; cut before the link");
    if (note.runs_on())
      findings.push_back("memo: the chain of " + who + " runs on past its note: " + n(note.length) +
                         " block(s), the note needs " + (note.needed ? n(note.needed) : std::string("none")) +
                         "; cut after them");
    Plan plan{&o, std::vector<uint32_t>(note.read.begin(), note.read.begin() + static_cast<long>(note.needed))};
    plan.copied_from = plan.blocks.size();
    for (size_t k = 0; k < plan.blocks.size(); ++k) {
      auto [it, fresh] = holder.emplace(plan.blocks[k], o.record);
      if (fresh) continue;
      findings.push_back("memo: block " + n(plan.blocks[k]) +
                         (it->second == o.record ? " is met twice in " + who : " is shared by record " + n(it->second) + " and " + who) +
                         "; " + who + " gets copies from there on");
      plan.copied_from = k;
      break;
    }
    // A chain that loops back after its note ends is cut there too.
    const bool copies = plan.copied_from < plan.blocks.size();
    const bool loops_back = !copies && !plan.blocks.empty() && m.next[plan.blocks.back()] != 0;
    if (loops_back) findings.push_back("memo: the chain of " + who + " loops back after its note; cut after it");
    changed = changed || note.broken || note.runs_on() || copies || loops_back;
    plans.push_back(std::move(plan));
  }

  if (repair && changed) {
    // The copies first, on new blocks after the last: nothing links to
    // them until they hold their text.
    uint32_t fresh = m.blocks;
    for (Plan& p : plans) {
      for (size_t k = p.copied_from; k < p.blocks.size(); ++k) p.copies.push_back(++fresh);
      for (size_t k = p.copied_from; k < p.blocks.size() && rc == 0; ++k) {
        MemoBlock b{};
        if (!m.read_block(p.blocks[k], b)) rc = values::kInvalidMemoFile;
        const size_t i = k - p.copied_from;
        values::put_u32(b.data(), i + 1 < p.copies.size() ? p.copies[i + 1] : 0);
        if (rc == 0) rc = fs.write(m.h, block_offset(p.copies[i]), b.data(), files::kMemoBlockSize);
      }
    }
    m.next.resize(fresh + 1, 0);
    if (rc == 0) rc = fs.flush(m.h);
    // A record whose chain now starts elsewhere (a copy, or none for a
    // blank note) gets the new first block in its slot.
    platform::Handle data = platform::kNoHandle;
    for (Plan& p : plans) {
      const uint32_t first = p.blocks.empty() ? 0 : p.copied_from == 0 ? p.copies[0] : p.blocks[0];
      if (rc != 0 || first == p.owner->link) continue;
      if (data == platform::kNoHandle) rc = fs.open(data_path, platform::OpenMode::ReadWrite, data);
      uint8_t bytes[4];
      values::put_u32(bytes, first);
      if (rc == 0) rc = fs.write(data, p.owner->link_offset, bytes, 4);
      if (rc == 0) p.owner->link = first;
    }
    if (data != platform::kNoHandle) {
      if (rc == 0) rc = fs.flush(data);
      if (int closed = fs.close(data); rc == 0) rc = closed;
    }
    // Each chain's own blocks end where the note does, or lead on to its
    // copies.
    live.clear();
    for (Plan& p : plans) {
      for (size_t k = 0; k < p.copied_from && rc == 0; ++k) {
        live.insert(p.blocks[k]);
        const uint32_t want = k + 1 < p.copied_from ? p.blocks[k + 1] : p.copies.empty() ? 0 : p.copies[0];
        if (m.next[p.blocks[k]] != want) rc = m.write_link(p.blocks[k], want);
        m.next[p.blocks[k]] = want;
      }
      live.insert(p.copies.begin(), p.copies.end());
    }
    m.blocks = fresh;
  }
  if (repair && (orphans > 0 || !free_sound || changed) && rc == 0) {
    // The free chain anew, ascending, through every block no live record holds.
    uint32_t head = 0;
    for (uint32_t b = m.blocks; b >= 1 && rc == 0; --b) {
      if (live.count(b)) continue;
      if (m.next[b] != head) rc = m.write_link(b, head);
      head = b;
    }
    values::put_u32(header + files::kMemoFreeHead, head);
    if (rc == 0) rc = fs.write(m.h, 0, header, files::kMemoHeaderSize);
    if (rc == 0) rc = fs.flush(m.h);
  }
  if (int closed = fs.close(m.h); rc == 0 && repair) rc = closed;
  return rc;
}

}  // namespace kestrel::tool
