#include "runtime/files/bulk_tails.h"

#include <algorithm>
#include <cstring>

#include "runtime/files/held_bytes.h"

namespace kestrel::files {

// --- Undo copies ----------------------------------------------------------------



void UndoCopies::index(size_t i) {
  if (slots_.size() < 2 * copies_.size()) {
    // Twice the room, filled again with the copies indexed so far (those
    // before i that are the first at their start), in order.
    slots_.assign(std::max<size_t>(64, slots_.size() * 2), 0u);
    for (size_t k = 0; k < i; ++k) {
      size_t s = slot_of(copies_[k].handle, copies_[k].offset);
      bool first = true;
      for (; slots_[s] != 0; s = (s + 1) & (slots_.size() - 1)) {
        const Copy& c = copies_[slots_[s] - 1];
        first = first && !(c.handle == copies_[k].handle && c.offset == copies_[k].offset);
      }
      if (first) slots_[s] = static_cast<uint32_t>(k + 1);
    }
  }
  size_t s = slot_of(copies_[i].handle, copies_[i].offset);
  while (slots_[s] != 0) s = (s + 1) & (slots_.size() - 1);
  slots_[s] = static_cast<uint32_t>(i + 1);
}

int UndoCopies::keep(platform::FileSystem& files, platform::Handle h, uint32_t offset, uint32_t count) {
  const Copy* first = first_at(h, offset);
  if (first && first->count >= count) return 0;
  const size_t at = used_;
  if (bytes_.size() < at + count) bytes_.resize(std::max(at + count, bytes_.size() * 2));
  uint32_t got = 0;
  if (int rc = files.read(h, offset, bytes_.data() + at, count, got); rc != 0) return rc;
  copies_.push_back({h, offset, count, at});
  used_ = at + count;
  if (!first) index(copies_.size() - 1);
  return 0;
}

bool UndoCopies::put_back(platform::FileSystem& files) const {
  bool all = true;
  for (size_t i = copies_.size(); i-- > 0;) {
    const Copy& c = copies_[i];
    if (files.write(c.handle, c.offset, bytes_.data() + c.at, c.count) != 0) all = false;
  }
  return all;
}

// The table keeps its room, which a long bulk run grows large, and every
// statement without tails forgets (often nothing): a table with few copies
// is cleared from each copy's home place to the end of its run of used
// places, which takes every used place (a copy lies in the run its home
// starts, and clearing from a home clears the rest of that run), instead of
// clearing the whole table.
void UndoCopies::forget() {
  const size_t mask = slots_.size() - 1;
  if (slots_.size() > 4 * copies_.size()) {
    for (const Copy& c : copies_)
      for (size_t s = slot_of(c.handle, c.offset); slots_[s] != 0; s = (s + 1) & mask) slots_[s] = 0;
  } else {
    std::fill(slots_.begin(), slots_.end(), 0u);
  }
  copies_.clear();
  used_ = 0;
}

// --- Tails --------------------------------------------------------------------------


BulkTails::Tail* BulkTails::for_file(JournalGroup& g, platform::Handle h, uint32_t room, int& rc) {
  if (Tail* t = of(h)) return t;
  uint32_t length = 0;
  if (rc = files_.size(h, length); rc != 0) return nullptr;
  Tail& added = tails_.emplace_back();
  added.handle = h;
  added.group = &g;
  added.base = length;
  added.bytes.reserve(room);
  return &added;
}



JournalGroup* BulkTails::next_group(const JournalGroup* only) const {
  for (const Tail& t : tails_)
    if (!only || t.group == only) return t.group;
  return nullptr;
}

int BulkTails::put(JournalGroup& g, UndoCopies& undo, platform::Handle h, uint32_t offset, const uint8_t* bytes,
                   uint32_t count, bool keep, uint32_t room) {
  int rc = 0;
  Tail* found = for_file(g, h, room, rc);
  if (!found) return rc;
  Tail& t = *found;
  if (offset < t.base) {
    const uint32_t inside = std::min(count, t.base - offset);
    if (keep)
      if (rc = undo.keep(files_, h, offset, inside); rc != 0) return rc;
    if (rc = files_.write(h, offset, bytes, inside); rc != 0) return rc;
    offset += inside;
    bytes += inside;
    count -= inside;
  }
  if (count == 0) return 0;
  const size_t at = offset - t.base;
  if (at == t.bytes.size()) {
    // The common case: the write continues the tail.
    t.bytes.insert(t.bytes.end(), bytes, bytes + count);
    return 0;
  }
  if (t.bytes.size() < at + count) t.bytes.resize(at + count);
  std::memcpy(t.bytes.data() + at, bytes, count);
  return 0;
}

int BulkTails::write_out(JournalGroup& g, bool forget_them, platform::Handle& failed) {
  for (Tail& t : tails_) {
    if (t.group != &g || t.bytes.empty()) continue;
    if (int rc = files_.write(t.handle, t.base, t.bytes.data(), static_cast<uint32_t>(t.bytes.size())); rc != 0) {
      failed = t.handle;
      return rc;
    }
  }
  for (Tail& t : tails_)
    if (t.group == &g) {
      t.base += static_cast<uint32_t>(t.bytes.size());
      t.bytes.clear();
    }
  if (forget_them) forget(g);
  return 0;
}

bool BulkTails::cut_back(JournalGroup& g) {
  bool all = true;
  for (const Tail& t : tails_)
    if (t.group == &g && files_.truncate(t.handle, t.base) != 0) all = false;
  forget(g);
  return all;
}

void BulkTails::forget(JournalGroup& g) {
  tails_.erase(std::remove_if(tails_.begin(), tails_.end(), [&g](const Tail& t) { return t.group == &g; }),
               tails_.end());
}



}  // namespace kestrel::files
