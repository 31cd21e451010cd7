#include "runtime/files/journaled_files.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "runtime/files/file_names.h"

namespace kestrel::files {

std::string JournalGroup::member_path(platform::Handle h) const {
  const JournalMember* m = member(h);
  return m ? journal_target_path(data_path, m->extension) : data_path;
}

JournaledFiles::~JournaledFiles() {
  // Journals still open (an engine destroyed without closing its files) are
  // left for the next OPEN to replay; the tails reach their files first (a
  // tail that cannot be written leaves its records in the journal).
  std::string failed;
  write_tails_of(nullptr, failed);
  for (auto& [path, g] : groups_) g->journal.close();
}

JournalGroup* JournaledFiles::group_of(platform::Handle h) {
  if (h == platform::kNoHandle) return nullptr;
  for (auto& [path, g] : groups_)
    if (g->member(h)) return g.get();
  return nullptr;
}

// --- Rule 6: a journal kept for the next OPEN ---------------------------------

int JournaledFiles::keep_journal(JournalGroup& g, int rc, const std::string& path, std::string& failed_path) {
  if (g.kept_for_replay == 0) {
    g.kept_for_replay = rc != 0 ? rc : 31;  // a failure without a code: general failure
    g.kept_error = last_error();
    g.kept_path = path;
  }
  return kept_failure(g, failed_path);
}

int JournaledFiles::kept_failure(JournalGroup& g, std::string& failed_path) {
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
  JournalGroup* g = last_group_;
  if (!g || g->data_path != data_path) {
    std::unique_ptr<JournalGroup>& slot = groups_[data_path];
    if (!slot) slot = std::make_unique<JournalGroup>(inner_, data_path);
    g = last_group_ = slot.get();
  }
  if (g->members != members) g->members = members;
  g->durable = durable;
  statement_.open = true;
  statement_.group = g;
  statement_.recorded = false;
  statement_.record.start();
}

void JournaledFiles::widen(const std::vector<JournalMember>& members) {
  if (statement_.open && statement_.group->members != members) statement_.group->members = members;
}

void JournaledFiles::end_statement() {
  statement_.apply_failure = 0;
  statement_.record.start();
  statement_.open = false;
  statement_.group = nullptr;
}

void JournaledFiles::abandon() {
  if (!statement_.open) return;
  if (statement_.recorded && statement_.apply_failure != 0 && keep_failed_) {
    set_last_error(statement_.apply_error.code, statement_.apply_error.extended);
    std::string failed;
    keep_journal(*statement_.group, statement_.apply_failure, statement_.apply_path, failed);
  }
  end_statement();
}

int JournaledFiles::commit(std::string& failed_path) {
  assert(statement_.open);
  if (statement_.record.empty()) {
    end_statement();
    return 0;
  }
  JournalGroup& g = *statement_.group;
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
  if (int rc = write_to_files(g, failed_path); rc != 0) {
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
int JournaledFiles::append_record(JournalGroup& g, std::string& failed_path) {
  // failed_path is set only when a step fails: it is the journal's but
  // where a step says otherwise.
  auto failed = [&](int rc) {
    failed_path = g.journal.path();
    return pass(rc);
  };
  StatementRecord& record = statement_.record;
  record.seal(g.journal.sequence());
  if (!g.journal.is_open())
    if (int rc = g.journal.create(std::min(room_, kJournalFirstRoom)); rc != 0) return failed(rc);
  if (!g.journal.fits(record.size(), room_)) {
    // The journal is written over from its start: the records before must
    // not be needed any more (rule 3), so the bytes they cover go to the
    // files first.
    if (int rc = write_tails_of(&g, failed_path); rc != 0) return rc;
    if (g.durable)
      if (int rc = sync_members(g, failed_path); rc != 0) return rc;
    g.journal.start_again();
  }
  if (int rc = g.journal.write(record.data(), record.size()); rc != 0) return failed(rc);
  if (g.durable)
    if (int rc = g.journal.sync(); rc != 0) return keep_journal(g, pass(rc), g.journal.path(), failed_path);
  statement_.recorded_at = g.journal.count_record(record.size());
  g.pending = true;
  return 0;
}

int JournaledFiles::write_to_files(JournalGroup& g, std::string& failed_path) {
  auto failed = [&](int rc, platform::Handle h) {
    failed_path = g.member_path(h);
    return pass(rc);
  };
  const std::vector<StatementRecord::Write>& writes = statement_.record.writes();
  const StatementRecord& record = statement_.record;
  if (g.durable || tail_bound_ == 0) {
    for (const StatementRecord::Write& w : writes)
      if (int rc = inner_.write(w.handle, w.offset, record.bytes(w), w.count); rc != 0) return failed(rc, w.handle);
    return 0;
  }
  // What the statement writes over inside the files is kept while a tail is
  // held, or from the statement that starts one.
  bool keep = tails_.holds(g);
  for (size_t i = 0; i < writes.size() && !keep; ++i) {
    int rc = 0;
    const StatementRecord::Write& w = writes[i];
    const BulkTails::Tail* t = tails_.for_file(g, w.handle, tail_bound_, rc);
    if (!t) return failed(rc, w.handle);
    keep = uint64_t{w.offset} + w.count > t->base;
  }
  for (const StatementRecord::Write& w : writes)
    if (int rc = tails_.put(g, g.undo, w.handle, w.offset, record.bytes(w), w.count, keep, tail_bound_); rc != 0)
      return failed(rc, w.handle);
  if (!tails_.holds(g)) g.undo.forget();
  if (tails_.reaches(g, tail_bound_)) return write_group_tails(g, false, failed_path);
  return 0;
}

// --- Tails -------------------------------------------------------------------

// Each tail of the group with one write. When one cannot be written the
// statements since the tails were last written are undone (a tail that
// cannot reach its file leaves no statement half there) and the group
// keeps its journal (rule 6).
int JournaledFiles::write_group_tails(JournalGroup& g, bool forget, std::string& failed_path) {
  platform::Handle failed = platform::kNoHandle;
  if (int rc = tails_.write_out(g, forget, failed); rc != 0) {
    const platform::OsError e = inner_.last_error();
    const std::string path = g.member_path(failed);
    const bool restored = undo_since_tails(g);
    if (!keep_failed_ && restored && g.journal.empty(false) == 0) {
      g.pending = false;
      failed_path = path;
      set_last_error(e.code, e.extended);
      return rc;
    }
    set_last_error(e.code, e.extended);
    return keep_journal(g, rc, path, failed_path);
  }
  g.undo.forget();
  return 0;
}

// The group's files as its tails were last written: each cut back to its
// tail's start, what the later statements wrote inside put back, last
// first. Their journal records stay (rule 6: the next OPEN replays them over
// these files and so puts back the statements reported done). A statement
// still open ends; one whose record is already in the journal (the last
// record) has that record cut off by zeros over its header, once every byte
// it wrote is known to be taken back (else the next OPEN completes it).
bool JournaledFiles::undo_since_tails(JournalGroup& g) {
  bool restored = tails_.cut_back(g);
  if (!g.undo.put_back(inner_)) restored = false;
  g.undo.forget();
  if (statement_.open && statement_.group == &g) {
    if (statement_.recorded && restored) g.journal.cut_at(statement_.recorded_at);
    end_statement();
  }
  return restored;
}

int JournaledFiles::write_tails_of(JournalGroup* only, std::string& failed_path) {
  while (JournalGroup* next = tails_.next_group(only))
    if (int rc = write_group_tails(*next, true, failed_path); rc != 0) return rc;
  return 0;
}

int JournaledFiles::write_tails(std::string& failed_path) { return write_tails_of(nullptr, failed_path); }

int JournaledFiles::sync_members(JournalGroup& g, std::string& failed_path) {
  for (const JournalMember& m : g.members)
    if (int rc = inner_.flush(m.handle); rc != 0)
      return keep_journal(g, pass(rc), journal_target_path(g.data_path, m.extension), failed_path);
  return 0;
}

// Rule 3: the files first, then the journal is emptied: its first record
// header is overwritten with zeros (and synced), so no record of it can be
// replayed over what is written to the files afterwards.
int JournaledFiles::checkpoint(const std::string& data_path, bool close, bool sync, std::string& failed_path) {
  auto it = groups_.find(data_path);
  if (it == groups_.end()) return 0;
  JournalGroup& g = *it->second;
  if (g.kept_for_replay != 0) return kept_failure(g, failed_path);
  if (int rc = write_tails_of(&g, failed_path); rc != 0) return rc;
  if (g.pending) {
    if (sync)
      if (int rc = sync_members(g, failed_path); rc != 0) return rc;
    if (int rc = g.journal.empty(sync); rc != 0) return keep_journal(g, pass(rc), g.journal.path(), failed_path);
    g.pending = false;
  }
  if (close) {
    if (g.journal.is_open()) {
      failed_path = g.journal.path();
      if (int rc = g.journal.remove(); rc != 0) return pass(rc);
    }
    if (last_group_ == &g) last_group_ = nullptr;
    groups_.erase(it);
  }
  return 0;
}

int JournaledFiles::checkpoint_before_change(platform::Handle h) {
  const BulkTails::Tail* t = tails_.of(h);
  JournalGroup* g = t ? t->group : group_of(h);
  if (!g || (!g->pending && !t && g->kept_for_replay == 0)) return 0;
  std::string failed;
  return checkpoint(g->data_path, false, g->durable, failed);
}

// --- A living writer's journal, read beside it -----------------------------

void JournaledFiles::view_journal(const std::string& data_path, JournalView view) {
  views_[data_path] = std::make_shared<const JournalView>(std::move(view));
}

void JournaledFiles::end_view(const std::string& data_path) { views_.erase(data_path); }

// A file of the viewed data file reads the records' writes named by its
// extension; a joined companion's file those named by its whole name.
void JournaledFiles::note_viewed(const std::string& path, platform::Handle h) {
  const std::string base = with_extension(path, "");
  for (const auto& [data_path, view] : views_) {
    if (with_extension(data_path, "") == base) {
      viewed_[h] = {view, path.substr(base.size())};
      continue;
    }
    const std::string name = journal_companion_name(data_path, path);
    if (!name.empty() && view->names(name)) viewed_[h] = {view, name};
  }
}

// --- The file-system calls that change -----------------------------------------

int JournaledFiles::open(const std::string& path, platform::OpenMode mode, platform::Handle& out) {
  const int rc = pass(inner_.open(path, mode, out));
  if (rc == 0 && !views_.empty()) note_viewed(path, out);
  return rc;
}

// A member whose group cannot be settled (rule 6) is closed all the same:
// its journal keeps what the file may lack.
int JournaledFiles::close(platform::Handle h) {
  const int settled = checkpoint_before_change(h);
  const platform::OsError why = last_error();
  for (auto& [path, g] : groups_)
    g->members.erase(std::remove_if(g->members.begin(), g->members.end(),
                                    [h](const JournalMember& m) { return m.handle == h; }),
                     g->members.end());
  if (!viewed_.empty()) viewed_.erase(h);
  const int rc = pass(inner_.close(h));
  if (settled == 0) return rc;
  set_last_error(why.code, why.extended);
  return settled;
}

int JournaledFiles::read(platform::Handle h, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) {
  int rc = pass(inner_.read(h, offset, buffer, count, got));
  if (rc != 0) return rc;
  auto* out = static_cast<uint8_t*>(buffer);
  if (!viewed_.empty())
    if (auto v = viewed_.find(h); v != viewed_.end()) v->second.view->lay_over(v->second.extension, offset, out, count, got);
  if (!tails_.empty()) tails_.lay_over(h, offset, out, count, got);
  if (statement_.open) statement_.record.lay_over(h, offset, out, count, got);
  return 0;
}

int JournaledFiles::write(platform::Handle h, uint32_t offset, const void* buffer, uint32_t count) {
  if (statement_.open)
    if (const JournalMember* m = statement_.group->member(h)) {
      statement_.record.add(h, m->extension, offset, buffer, count);
      return 0;
    }
  if (int rc = checkpoint_before_change(h); rc != 0) return rc;
  return pass(inner_.write(h, offset, buffer, count));
}

int JournaledFiles::size(platform::Handle h, uint32_t& out) {
  int rc = pass(inner_.size(h, out));
  if (rc != 0) return rc;
  if (!viewed_.empty())
    if (auto v = viewed_.find(h); v != viewed_.end()) out = v->second.view->length(v->second.extension, out);
  if (!tails_.empty()) tails_.extend(h, out);
  if (statement_.open) statement_.record.extend(h, out);
  return 0;
}

int JournaledFiles::truncate(platform::Handle h, uint32_t length) {
  assert(!statement_.open || !statement_.group->member(h));
  if (int rc = checkpoint_before_change(h); rc != 0) return rc;
  return pass(inner_.truncate(h, length));
}

int JournaledFiles::flush(platform::Handle h) {
  // Inside a statement the commit is the flush.
  if (statement_.open && statement_.group->member(h)) return 0;
  const BulkTails::Tail* t = tails_.of(h);
  JournalGroup* g = t ? t->group : group_of(h);
  std::string failed;
  if (g && (g->pending || t || g->kept_for_replay != 0)) return checkpoint(g->data_path, false, true, failed);
  const int rc = pass(inner_.flush(h));
  if (rc != 0 && g) return keep_journal(*g, rc, g->member_path(h), failed);
  return rc;
}

}  // namespace kestrel::files
