#include "runtime/files/journaled_files.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace kestrel::files {

JournaledFiles::~JournaledFiles() {
  // Journals still open (an engine destroyed without closing its files) are
  // left for the next OPEN to replay.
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

// --- Statements ------------------------------------------------------------

void JournaledFiles::begin(const std::string& data_path, const std::vector<JournalMember>& members, bool durable) {
  abandon();
  std::unique_ptr<Group>& slot = groups_[data_path];
  if (!slot) {
    slot = std::make_unique<Group>();
    slot->data_path = data_path;
    slot->journal_path = journal_path(data_path);
  }
  slot->members = members;
  slot->durable = durable;
  statement_ = std::make_unique<Statement>();
  statement_->group = slot.get();
}

void JournaledFiles::abandon() { statement_.reset(); }

int JournaledFiles::commit(std::string& failed_path) {
  assert(statement_);
  if (statement_->writes.empty()) {
    statement_.reset();
    return 0;
  }
  Group& g = *statement_->group;
  // A failed step leaves the statement open, so that commit() may be tried
  // again (a record already on the disk is not written twice).
  if (!statement_->recorded) {
    if (int rc = append_record(g, failed_path); rc != 0) return rc;
    statement_->recorded = true;
  }
  if (int rc = apply(g, failed_path); rc != 0) return rc;
  statement_.reset();
  return 0;
}

// Rules 1 and 4: the record is on the disk before any of its bytes reach a
// file; a new journal's name is on the disk too.
int JournaledFiles::append_record(Group& g, std::string& failed_path) {
  failed_path = g.journal_path;
  std::vector<JournalWrite> writes;
  writes.reserve(statement_->writes.size());
  for (const Held& w : statement_->writes) {
    const JournalMember* m = member(g, w.handle);
    assert(m);
    writes.push_back({m->extension, w.offset, w.bytes});
  }
  std::vector<uint8_t> record = encode_journal_record(g.sequence, writes);
  bool created = false;
  if (g.journal == platform::kNoHandle) {
    if (int rc = create_journal(g); rc != 0) return rc;
    created = true;
  }
  if (g.length > 0 && g.length + record.size() > g.capacity && !grow(g, g.length + record.size())) {
    // The journal is written over from its start: the records before must
    // not be needed any more (rule 3).
    if (g.durable)
      if (int rc = sync_members(g, failed_path); rc != 0) return rc;
    failed_path = g.journal_path;
    g.length = 0;
  }
  if (int rc = inner_.write(g.journal, g.length, record.data(), static_cast<uint32_t>(record.size())); rc != 0)
    return take(rc);
  if (g.durable) {
    if (int rc = inner_.flush(g.journal); rc != 0) return take(rc);
    if (created)
      if (int rc = inner_.sync_directory(g.journal_path.substr(0, g.journal_path.find_last_of("/\\") + 1)); rc != 0)
        return take(rc);
  }
  g.length = journal_record_end(g.length + static_cast<uint32_t>(record.size()));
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
  for (const Held& w : statement_->writes) {
    if (int rc = inner_.write(w.handle, w.offset, w.bytes.data(), static_cast<uint32_t>(w.bytes.size())); rc != 0) {
      failed_path = g.data_path;
      return take(rc);
    }
  }
  return 0;
}

int JournaledFiles::sync_members(Group& g, std::string& failed_path) {
  for (const JournalMember& m : g.members) {
    if (int rc = inner_.flush(m.handle); rc != 0) {
      failed_path = g.data_path;
      return take(rc);
    }
  }
  return 0;
}

// Rule 3: the files first, then the journal is emptied: its first record
// header is overwritten with zeros (and synced), so no record of it can be
// replayed over what is written to the files afterwards.
int JournaledFiles::checkpoint(const std::string& data_path, bool close, bool sync, std::string& failed_path) {
  auto it = groups_.find(data_path);
  if (it == groups_.end()) return 0;
  Group& g = *it->second;
  if (g.pending) {
    if (sync)
      if (int rc = sync_members(g, failed_path); rc != 0) return rc;
    failed_path = g.journal_path;
    const uint8_t zeros[kJournalRecordHeader] = {};
    if (int rc = inner_.write(g.journal, 0, zeros, kJournalRecordHeader); rc != 0) return take(rc);
    if (sync)
      if (int rc = inner_.flush(g.journal); rc != 0) return take(rc);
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
    groups_.erase(it);
  }
  return 0;
}

int JournaledFiles::settle(platform::Handle h) {
  Group* g = group_of(h);
  if (!g || !g->pending) return 0;
  std::string failed;
  return checkpoint(g->data_path, false, g->durable, failed);
}

// --- platform::FileSystem ------------------------------------------------

int JournaledFiles::open(const std::string& path, platform::OpenMode mode, platform::Handle& out) {
  return take(inner_.open(path, mode, out));
}

int JournaledFiles::create(const std::string& path, platform::Handle& out) { return take(inner_.create(path, out)); }

int JournaledFiles::close(platform::Handle h) {
  if (int rc = settle(h); rc != 0) return rc;
  for (auto& [path, g] : groups_)
    g->members.erase(std::remove_if(g->members.begin(), g->members.end(),
                                    [h](const JournalMember& m) { return m.handle == h; }),
                     g->members.end());
  return take(inner_.close(h));
}

int JournaledFiles::read(platform::Handle h, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) {
  int rc = take(inner_.read(h, offset, buffer, count, got));
  if (rc != 0 || !statement_) return rc;
  // The statement's own writes, in order, over what the file holds.
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t end = uint64_t{offset} + count;
  for (const Held& w : statement_->writes) {
    uint64_t w_end = uint64_t{w.offset} + w.bytes.size();
    if (w.handle != h || w_end <= offset || w.offset >= end) continue;
    uint64_t from = std::max<uint64_t>(offset, w.offset);
    uint64_t to = std::min(end, w_end);
    if (from > offset + got) std::memset(out + got, 0, from - offset - got);
    std::memcpy(out + (from - offset), w.bytes.data() + (from - w.offset), to - from);
    got = std::max<uint32_t>(got, static_cast<uint32_t>(to - offset));
  }
  return 0;
}

int JournaledFiles::write(platform::Handle h, uint32_t offset, const void* buffer, uint32_t count) {
  if (statement_ && member(*statement_->group, h)) {
    // A write wholly covered by this one can go: the later bytes win.
    uint64_t end = uint64_t{offset} + count;
    auto& ws = statement_->writes;
    ws.erase(std::remove_if(ws.begin(), ws.end(),
                            [&](const Held& w) {
                              return w.handle == h && w.offset >= offset && w.offset + w.bytes.size() <= end;
                            }),
             ws.end());
    const auto* p = static_cast<const uint8_t*>(buffer);
    ws.push_back({h, offset, std::vector<uint8_t>(p, p + count)});
    return 0;
  }
  if (int rc = settle(h); rc != 0) return rc;
  return take(inner_.write(h, offset, buffer, count));
}

int JournaledFiles::size(platform::Handle h, uint32_t& out) {
  int rc = take(inner_.size(h, out));
  if (rc != 0 || !statement_) return rc;
  for (const Held& w : statement_->writes)
    if (w.handle == h) out = std::max(out, static_cast<uint32_t>(w.offset + w.bytes.size()));
  return 0;
}

int JournaledFiles::truncate(platform::Handle h, uint32_t length) {
  assert(!statement_ || !member(*statement_->group, h));
  if (int rc = settle(h); rc != 0) return rc;
  return take(inner_.truncate(h, length));
}

int JournaledFiles::flush(platform::Handle h) {
  // Inside a statement the commit is the flush.
  if (statement_ && member(*statement_->group, h)) return 0;
  Group* g = group_of(h);
  if (g && g->pending) {
    std::string failed;
    return checkpoint(g->data_path, false, true, failed);
  }
  return take(inner_.flush(h));
}

int JournaledFiles::remove(const std::string& path) { return take(inner_.remove(path)); }
bool JournaledFiles::exists(const std::string& path) {
  bool yes = inner_.exists(path);
  take(0);
  return yes;
}
int JournaledFiles::rename(const std::string& from, const std::string& to) { return take(inner_.rename(from, to)); }
int JournaledFiles::sync_directory(const std::string& directory) { return take(inner_.sync_directory(directory)); }

}  // namespace kestrel::files
