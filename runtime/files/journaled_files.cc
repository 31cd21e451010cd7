#include "runtime/files/journaled_files.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "runtime/files/file_names.h"

namespace kestrel::files {

JournaledFiles::~JournaledFiles() {
  // Journals still open (an engine destroyed without closing its files) are
  // left for the next OPEN to replay; the tails reach their files first (a
  // tail that cannot be written leaves its records in the journal).
  std::string failed;
  write_tails_of(nullptr, failed);
  for (auto& [path, g] : groups_)
    if (g->journal != platform::kNoHandle) inner_.close(g->journal);
}

int JournaledFiles::take(int rc) {
  platform::OsError e = inner_.last_error();
  set_last_error(e.code, e.extended);
  return rc;
}

JournaledFiles::Group* JournaledFiles::group_of(platform::Handle h) {
  if (h == platform::kNoHandle) return nullptr;
  for (auto& [path, g] : groups_)
    if (member(*g, h)) return g.get();
  return nullptr;
}

const JournalMember* JournaledFiles::member(const Group& g, platform::Handle h) const {
  for (const JournalMember& m : g.members)
    if (m.handle == h) return &m;
  return nullptr;
}

std::string JournaledFiles::member_path(const Group& g, platform::Handle h) const {
  const JournalMember* m = member(g, h);
  return m ? with_extension(g.data_path, m->extension) : g.data_path;
}

// --- Rule 6: a journal kept for the next OPEN ---------------------------------

int JournaledFiles::keep_journal(Group& g, int rc, const std::string& path, std::string& failed_path) {
  if (g.kept_for_replay == 0) {
    g.kept_for_replay = rc != 0 ? rc : 31;  // a failure without a code: general failure
    g.kept_error = last_error();
    g.kept_path = path;
  }
  return kept_failure(g, failed_path);
}

int JournaledFiles::kept_failure(Group& g, std::string& failed_path) {
  failed_path = g.kept_path;
  set_last_error(g.kept_error.code, g.kept_error.extended);
  return g.kept_for_replay;
}

bool JournaledFiles::keeping_journal() const {
  for (const auto& [path, g] : groups_)
    if (g->kept_for_replay != 0) return true;
  return false;
}

// --- Statements ------------------------------------------------------------

void JournaledFiles::begin(const std::string& data_path, const std::vector<JournalMember>& members, bool durable) {
  abandon();
  // Statements mostly follow one another on one file: its group is kept.
  Group* g = last_group_;
  if (!g || g->data_path != data_path) {
    std::unique_ptr<Group>& slot = groups_[data_path];
    if (!slot) {
      slot = std::make_unique<Group>();
      slot->data_path = data_path;
      slot->journal_path = journal_path(data_path);
    }
    g = last_group_ = slot.get();
  }
  if (g->members != members) g->members = members;
  g->durable = durable;
  statement_.open = true;
  statement_.group = g;
  statement_.recorded = false;
  statement_.used = kJournalRecordHeader;
}

void JournaledFiles::end_statement() {
  statement_.apply_failure = 0;
  statement_.writes.clear();
  statement_.covered = 0;
  statement_.used = 0;
  statement_.open = false;
  statement_.group = nullptr;
}

void JournaledFiles::drop_covered() {
  if (statement_.covered == 0) return;
  uint8_t* record = statement_.record.data();
  size_t to = kJournalRecordHeader, kept = 0;
  for (const Write& w : statement_.writes) {
    if (w.covered) continue;
    const size_t length = w.at + w.count - w.head;
    if (to != w.head) std::memmove(record + to, record + w.head, length);
    Write& moved = statement_.writes[kept++];
    moved = w;
    moved.at = static_cast<uint32_t>(to + (w.at - w.head));
    moved.head = static_cast<uint32_t>(to);
    to += length;
  }
  statement_.writes.resize(kept);
  statement_.used = to;
  statement_.covered = 0;
}

void JournaledFiles::abandon() {
  if (!statement_.open) return;
  if (statement_.recorded && statement_.apply_failure != 0) {
    set_last_error(statement_.apply_error.code, statement_.apply_error.extended);
    std::string failed;
    keep_journal(*statement_.group, statement_.apply_failure, statement_.apply_path, failed);
  }
  end_statement();
}

int JournaledFiles::commit(std::string& failed_path) {
  assert(statement_.open);
  if (statement_.writes.empty()) {
    end_statement();
    return 0;
  }
  Group& g = *statement_.group;
  // Rule 6: the files may lack what earlier records hold; nothing more is
  // written to them.
  if (g.kept_for_replay != 0) {
    end_statement();
    return kept_failure(g, failed_path);
  }
  // A failed step leaves the statement open, so that commit() may be tried
  // again (a record already on the disk is not written twice).
  if (!statement_.recorded) {
    // A durable statement finds every earlier one's bytes in the files.
    if (g.durable)
      if (int rc = write_tails_of(nullptr, failed_path); rc != 0) return rc;
    if (int rc = append_record(g, failed_path); rc != 0) return rc;
    statement_.recorded = true;
  }
  if (int rc = apply(g, failed_path); rc != 0) {
    if (statement_.open) {
      statement_.apply_failure = rc;
      statement_.apply_error = last_error();
      statement_.apply_path = failed_path;
    }
    return rc;
  }
  end_statement();
  return 0;
}

// Rules 1 and 4: the record is on the disk before any of its bytes reach a
// file; a new journal's name is on the disk too.
int JournaledFiles::append_record(Group& g, std::string& failed_path) {
  // failed_path is set only when a step fails: it is the journal's but
  // where a step says otherwise.
  auto failed = [&](int rc) {
    failed_path = g.journal_path;
    return rc;
  };
  drop_covered();
  seal_journal_record(statement_.record.data(), statement_.used, g.sequence);
  const uint8_t* record = statement_.record.data();
  const uint32_t size = static_cast<uint32_t>(statement_.used);
  bool created = false;
  if (g.journal == platform::kNoHandle) {
    if (int rc = create_journal(g); rc != 0) return failed(rc);
    created = true;
  }
  if (g.length > 0 && g.length + size > g.capacity && !grow(g, g.length + size)) {
    // The journal is written over from its start: the records before must
    // not be needed any more (rule 3), so the bytes they cover go to the
    // files first.
    if (int rc = write_tails_of(&g, failed_path); rc != 0) return rc;
    if (g.durable)
      if (int rc = sync_members(g, failed_path); rc != 0) return rc;
    g.length = 0;
  }
  if (int rc = inner_.write(g.journal, g.length, record, size); rc != 0) return failed(take(rc));
  if (g.durable) {
    if (int rc = inner_.flush(g.journal); rc != 0) return keep_journal(g, take(rc), g.journal_path, failed_path);
    if (created)
      if (int rc = inner_.sync_directory(g.journal_path.substr(0, g.journal_path.find_last_of("/\\") + 1)); rc != 0)
        return keep_journal(g, take(rc), g.journal_path, failed_path);
  }
  statement_.recorded_at = g.length;
  g.length = journal_record_end(g.length + size);
  g.capacity = std::max(g.capacity, g.length);
  ++g.sequence;
  g.pending = true;
  return 0;
}

// A new journal, its first room written with zeros, so that records
// written over them later leave the file's length alone (a sync then has no
// length to put on the disk); the room doubles as the statements need it.
// Synced with the first record.
int JournaledFiles::create_journal(Group& g) {
  if (int rc = inner_.create(g.journal_path, g.journal); rc != 0) {
    g.journal = platform::kNoHandle;
    return take(rc);
  }
  uint32_t first = std::min(room_, kJournalFirstRoom);
  std::vector<uint8_t> zeros(first, 0);
  if (int rc = inner_.write(g.journal, 0, zeros.data(), first); rc != 0) return take(rc);
  g.length = 0;
  g.capacity = first;
  return 0;
}

// Doubles the room (up to room_) so that `needed` bytes fit; false when it
// may not grow or the disk has no space for it (then the journal is written
// again from its start instead).
bool JournaledFiles::grow(Group& g, size_t needed) {
  if (g.capacity >= room_) return false;
  uint32_t target = g.capacity;
  while (target < needed && target < room_) target = std::min(room_, target * 2);
  if (target < needed) return false;
  std::vector<uint8_t> zeros(target - g.capacity, 0);
  if (inner_.write(g.journal, g.capacity, zeros.data(), static_cast<uint32_t>(zeros.size())) != 0) return false;
  g.capacity = target;
  return true;
}

int JournaledFiles::apply(Group& g, std::string& failed_path) {
  auto failed = [&](int rc, platform::Handle h) {
    failed_path = member_path(g, h);
    return rc;
  };
  const size_t n = statement_.writes.size();
  if (g.durable || tail_bound_ == 0) {
    for (const Write& w : statement_.writes)
      if (int rc = inner_.write(w.handle, w.offset, statement_.bytes(w), w.count); rc != 0)
        return failed(take(rc), w.handle);
    return 0;
  }
  // What the statement writes over inside the files is kept while a tail is
  // held, or from the statement that starts one.
  bool keep = false;
  for (const Tail& t : tails_) keep = keep || (t.group == &g && !t.bytes.empty());
  for (size_t i = 0; i < n && !keep; ++i) {
    int rc = 0;
    const Write& w = statement_.writes[i];
    const Tail* t = tail_for(g, w.handle, rc);
    if (!t) return failed(rc, w.handle);
    keep = uint64_t{w.offset} + w.count > t->base;
  }
  for (const Write& w : statement_.writes)
    if (int rc = place(g, w.handle, w.offset, statement_.bytes(w), w.count, keep); rc != 0)
      return failed(rc, w.handle);
  bool held = false, full = false;
  for (const Tail& t : tails_)
    if (t.group == &g) {
      held = held || !t.bytes.empty();
      full = full || t.bytes.size() >= tail_bound_;
    }
  if (!held) g.forget_undo();
  if (full) return write_group_tails(g, false, failed_path);
  return 0;
}

// --- Tails -------------------------------------------------------------------

namespace {

size_t undo_slot(platform::Handle h, uint32_t offset, size_t slots) {
  const uint64_t key = uint64_t{static_cast<uint32_t>(h)} << 32 | offset;
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> 32) & (slots - 1);
}

}  // namespace

const JournaledFiles::Group::Undo* JournaledFiles::Group::undo_at(platform::Handle h, uint32_t offset) const {
  if (undo.empty()) return nullptr;
  const size_t n = undo_slots.size();
  for (size_t s = undo_slot(h, offset, n);; s = (s + 1) & (n - 1)) {
    const uint32_t i = undo_slots[s];
    if (i == 0) return nullptr;
    const Undo& u = undo[i - 1];
    if (u.handle == h && u.offset == offset) return &u;
  }
}

void JournaledFiles::Group::index_undo(size_t i) {
  if (undo_slots.size() < 2 * undo.size()) {
    // Grown and filled again from the copies (the first of each start).
    undo_slots.assign(std::max<size_t>(64, undo_slots.size() * 2), 0u);
    for (size_t k = 0; k < undo.size(); ++k)
      if (k != i && !undo_at(undo[k].handle, undo[k].offset)) index_undo(k);
  }
  const size_t n = undo_slots.size();
  size_t s = undo_slot(undo[i].handle, undo[i].offset, n);
  while (undo_slots[s] != 0) s = (s + 1) & (n - 1);
  undo_slots[s] = static_cast<uint32_t>(i + 1);
}

JournaledFiles::Tail* JournaledFiles::tail_of(platform::Handle h) {
  for (Tail& t : tails_)
    if (t.handle == h) return &t;
  return nullptr;
}

// The tail of a member of g, made (empty, at the file's length) when it has
// none; nullptr when the length cannot be had (rc says why).
JournaledFiles::Tail* JournaledFiles::tail_for(Group& g, platform::Handle h, int& rc) {
  if (Tail* t = tail_of(h)) return t;
  uint32_t length = 0;
  if (rc = inner_.size(h, length); rc != 0) {
    rc = take(rc);
    return nullptr;
  }
  Tail& added = tails_.emplace_back();
  added.handle = h;
  added.group = &g;
  added.base = length;
  added.bytes.reserve(tail_bound_);
  return &added;
}

// The part of the write inside the file goes to it; the rest continues the
// tail (a gap between them held as zeros, as the file would have them).
int JournaledFiles::place(Group& g, platform::Handle h, uint32_t offset, const uint8_t* bytes, uint32_t count,
                          bool keep) {
  int rc = 0;
  Tail* found = tail_for(g, h, rc);
  if (!found) return rc;
  Tail& t = *found;
  if (offset < t.base) {
    const uint32_t inside = std::min(count, t.base - offset);
    const Group::Undo* kept = keep ? g.undo_at(h, offset) : nullptr;
    if (keep && (!kept || kept->count < inside)) {
      const size_t at = g.undo_used;
      if (g.undo_bytes.size() < at + inside) g.undo_bytes.resize(std::max(at + inside, g.undo_bytes.size() * 2));
      uint32_t got = 0;
      if (rc = inner_.read(h, offset, g.undo_bytes.data() + at, inside, got); rc != 0) return take(rc);
      g.undo.push_back({h, offset, inside, at});
      g.undo_used = at + inside;
      if (!kept) g.index_undo(g.undo.size() - 1);
    }
    if (rc = inner_.write(h, offset, bytes, inside); rc != 0) return take(rc);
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

// Each tail of the group with one write. When one cannot be written the
// statements since the tails were last written are undone (a tail that
// cannot reach its file leaves no statement half there).
int JournaledFiles::write_group_tails(Group& g, bool forget, std::string& failed_path) {
  for (Tail& t : tails_) {
    if (t.group != &g || t.bytes.empty()) continue;
    if (int rc = inner_.write(t.handle, t.base, t.bytes.data(), static_cast<uint32_t>(t.bytes.size())); rc != 0) {
      platform::OsError e = inner_.last_error();
      const std::string path = member_path(g, t.handle);
      undo_since_tails(g);
      set_last_error(e.code, e.extended);
      return keep_journal(g, rc, path, failed_path);
    }
  }
  for (Tail& t : tails_)
    if (t.group == &g) {
      t.base += static_cast<uint32_t>(t.bytes.size());
      t.bytes.clear();
    }
  g.forget_undo();
  if (forget)
    tails_.erase(std::remove_if(tails_.begin(), tails_.end(), [&g](const Tail& t) { return t.group == &g; }),
                 tails_.end());
  return 0;
}

// The group's files as its tails were last written: each cut back to its
// tail's start, what the later statements wrote inside put back, last
// first. Their journal records stay (rule 6: the next OPEN replays them over
// these files and so puts back the statements reported done). A statement
// still open ends; one whose record is already in the journal (the last
// record) has that record cut off by zeros over its header, once every byte
// it wrote is known to be taken back (else the next OPEN completes it).
void JournaledFiles::undo_since_tails(Group& g) {
  bool restored = true;
  for (const Tail& t : tails_)
    if (t.group == &g && inner_.truncate(t.handle, t.base) != 0) restored = false;
  for (size_t i = g.undo.size(); i-- > 0;) {
    const Group::Undo& u = g.undo[i];
    if (inner_.write(u.handle, u.offset, g.undo_bytes.data() + u.at, u.count) != 0) restored = false;
  }
  g.forget_undo();
  tails_.erase(std::remove_if(tails_.begin(), tails_.end(), [&g](const Tail& t) { return t.group == &g; }),
               tails_.end());
  if (statement_.open && statement_.group == &g) {
    if (statement_.recorded && restored && g.journal != platform::kNoHandle) {
      const uint8_t zeros[kJournalRecordHeader] = {};
      inner_.write(g.journal, statement_.recorded_at, zeros, kJournalRecordHeader);
    }
    end_statement();
  }
}

int JournaledFiles::write_tails_of(const Group* g, std::string& failed_path) {
  while (!tails_.empty()) {
    Group* next = nullptr;
    for (const Tail& t : tails_)
      if (!g || t.group == g) {
        next = t.group;
        break;
      }
    if (!next) return 0;
    if (int rc = write_group_tails(*next, true, failed_path); rc != 0) return rc;
  }
  return 0;
}

int JournaledFiles::write_tails(std::string& failed_path) { return write_tails_of(nullptr, failed_path); }

int JournaledFiles::sync_members(Group& g, std::string& failed_path) {
  for (const JournalMember& m : g.members)
    if (int rc = inner_.flush(m.handle); rc != 0)
      return keep_journal(g, take(rc), with_extension(g.data_path, m.extension), failed_path);
  return 0;
}

// Rule 3: the files first, then the journal is emptied: its first record
// header is overwritten with zeros (and synced), so no record of it can be
// replayed over what is written to the files afterwards.
int JournaledFiles::checkpoint(const std::string& data_path, bool close, bool sync, std::string& failed_path) {
  auto it = groups_.find(data_path);
  if (it == groups_.end()) return 0;
  Group& g = *it->second;
  if (g.kept_for_replay != 0) return kept_failure(g, failed_path);
  if (int rc = write_tails_of(&g, failed_path); rc != 0) return rc;
  if (g.pending) {
    if (sync)
      if (int rc = sync_members(g, failed_path); rc != 0) return rc;
    const uint8_t zeros[kJournalRecordHeader] = {};
    if (int rc = inner_.write(g.journal, 0, zeros, kJournalRecordHeader); rc != 0)
      return keep_journal(g, take(rc), g.journal_path, failed_path);
    if (sync)
      if (int rc = inner_.flush(g.journal); rc != 0) return keep_journal(g, take(rc), g.journal_path, failed_path);
    g.length = 0;
    g.pending = false;
  }
  if (close) {
    if (g.journal != platform::kNoHandle) {
      inner_.close(g.journal);
      g.journal = platform::kNoHandle;
      failed_path = g.journal_path;
      if (int rc = inner_.remove(g.journal_path); rc != 0) return take(rc);
    }
    if (last_group_ == &g) last_group_ = nullptr;
    groups_.erase(it);
  }
  return 0;
}

int JournaledFiles::settle(platform::Handle h) {
  const Tail* t = tail_of(h);
  Group* g = t ? t->group : group_of(h);
  if (!g || (!g->pending && !t && g->kept_for_replay == 0)) return 0;
  std::string failed;
  return checkpoint(g->data_path, false, g->durable, failed);
}

// --- A living writer's journal, read beside it -----------------------------

void JournaledFiles::view_journal(const std::string& data_path, JournalView view) {
  views_[data_path] = std::make_shared<const JournalView>(std::move(view));
}

void JournaledFiles::end_view(const std::string& data_path) { views_.erase(data_path); }

void JournaledFiles::note_viewed(const std::string& path, platform::Handle h) {
  const std::string base = with_extension(path, "");
  for (const auto& [data_path, view] : views_)
    if (with_extension(data_path, "") == base) viewed_[h] = {view, path.substr(base.size())};
}

// --- platform::FileSystem ------------------------------------------------

int JournaledFiles::open(const std::string& path, platform::OpenMode mode, platform::Handle& out) {
  const int rc = take(inner_.open(path, mode, out));
  if (rc == 0 && !views_.empty()) note_viewed(path, out);
  return rc;
}

int JournaledFiles::create(const std::string& path, platform::Handle& out) { return take(inner_.create(path, out)); }

// A member whose group cannot be settled (rule 6) is closed all the same:
// its journal keeps what the file may lack.
int JournaledFiles::close(platform::Handle h) {
  const int settled = settle(h);
  const platform::OsError why = last_error();
  for (auto& [path, g] : groups_)
    g->members.erase(std::remove_if(g->members.begin(), g->members.end(),
                                    [h](const JournalMember& m) { return m.handle == h; }),
                     g->members.end());
  if (!viewed_.empty()) viewed_.erase(h);
  const int rc = take(inner_.close(h));
  if (settled == 0) return rc;
  set_last_error(why.code, why.extended);
  return settled;
}

namespace {

// Lays the bytes held for [at, at + count) of a file over what a read of
// [offset, offset + size) got so far; `got` grows to cover them, any gap
// before them read as zeros. Bytes that do not meet the read change nothing.
inline void overlay(uint8_t* out, uint32_t offset, uint32_t size, uint32_t& got, uint32_t at, const uint8_t* bytes,
             size_t count) {
  const uint64_t end = uint64_t{offset} + size;
  const uint64_t held_end = uint64_t{at} + count;
  if (held_end <= offset || at >= end) return;
  const uint64_t from = std::max<uint64_t>(offset, at);
  const uint64_t to = std::min(end, held_end);
  if (from > offset + got) std::memset(out + got, 0, from - offset - got);
  std::memcpy(out + (from - offset), bytes + (from - at), to - from);
  got = std::max<uint32_t>(got, static_cast<uint32_t>(to - offset));
}

}  // namespace

int JournaledFiles::read(platform::Handle h, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) {
  int rc = take(inner_.read(h, offset, buffer, count, got));
  if (rc != 0) return rc;
  auto* out = static_cast<uint8_t*>(buffer);
  if (!viewed_.empty())
    if (auto v = viewed_.find(h); v != viewed_.end()) v->second.view->lay_over(v->second.extension, offset, out, count, got);
  if (const Tail* t = tails_.empty() ? nullptr : tail_of(h))
    overlay(out, offset, count, got, t->base, t->bytes.data(), t->bytes.size());
  if (!statement_.open) return 0;
  // The statement's own writes, in order, over what the file holds.
  for (const Write& w : statement_.writes)
    if (w.handle == h && !w.covered)
      overlay(out, offset, count, got, w.offset, statement_.bytes(w), w.count);
  return 0;
}

int JournaledFiles::write(platform::Handle h, uint32_t offset, const void* buffer, uint32_t count) {
  if (statement_.open) {
    if (const JournalMember* m = member(*statement_.group, h)) {
      // A write wholly covered by this one can go: the later bytes win. The
      // others keep their order.
      const uint64_t end = uint64_t{offset} + count;
      for (Write& w : statement_.writes)
        if (w.handle == h && !w.covered && w.offset >= offset && w.offset + uint64_t{w.count} <= end) {
          w.covered = true;
          ++statement_.covered;
        }
      const size_t head = journal_write_head(m->extension.size());
      const size_t needed = statement_.used + head + count;
      std::vector<uint8_t>& record = statement_.record;
      if (record.size() < needed) record.resize(std::max(needed, record.size() * 2));
      Write& w = statement_.writes.emplace_back();
      w.handle = h;
      w.offset = offset;
      w.count = count;
      w.head = static_cast<uint32_t>(statement_.used);
      w.at = static_cast<uint32_t>(statement_.used + head);
      put_journal_write_head(record.data() + w.head, m->extension, offset, count);
      if (count != 0) std::memcpy(record.data() + w.at, buffer, count);
      statement_.used = needed;
      return 0;
    }
  }
  if (int rc = settle(h); rc != 0) return rc;
  return take(inner_.write(h, offset, buffer, count));
}

int JournaledFiles::size(platform::Handle h, uint32_t& out) {
  int rc = take(inner_.size(h, out));
  if (rc != 0) return rc;
  if (!viewed_.empty())
    if (auto v = viewed_.find(h); v != viewed_.end()) out = v->second.view->length(v->second.extension, out);
  if (const Tail* t = tails_.empty() ? nullptr : tail_of(h))
    if (!t->bytes.empty()) out = std::max(out, static_cast<uint32_t>(t->base + t->bytes.size()));
  if (!statement_.open) return 0;
  for (const Write& w : statement_.writes)
    if (w.handle == h && !w.covered) out = std::max(out, w.offset + w.count);
  return 0;
}

int JournaledFiles::truncate(platform::Handle h, uint32_t length) {
  assert(!statement_.open || !member(*statement_.group, h));
  if (int rc = settle(h); rc != 0) return rc;
  return take(inner_.truncate(h, length));
}

int JournaledFiles::flush(platform::Handle h) {
  // Inside a statement the commit is the flush.
  if (statement_.open && member(*statement_.group, h)) return 0;
  const Tail* t = tail_of(h);
  Group* g = t ? t->group : group_of(h);
  std::string failed;
  if (g && (g->pending || t || g->kept_for_replay != 0)) return checkpoint(g->data_path, false, true, failed);
  const int rc = take(inner_.flush(h));
  if (rc != 0 && g) return keep_journal(*g, rc, member_path(*g, h), failed);
  return rc;
}

int JournaledFiles::remove(const std::string& path) { return take(inner_.remove(path)); }
bool JournaledFiles::exists(const std::string& path) {
  bool yes = inner_.exists(path);
  take(0);
  return yes;
}
int JournaledFiles::rename(const std::string& from, const std::string& to) { return take(inner_.rename(from, to)); }
int JournaledFiles::sync_directory(const std::string& directory) { return take(inner_.sync_directory(directory)); }
bool JournaledFiles::held_for_writing(const std::string& path) { return inner_.held_for_writing(path); }

}  // namespace kestrel::files
