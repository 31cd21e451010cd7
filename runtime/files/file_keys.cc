#include "runtime/files/file_keys.h"

#include <algorithm>

#include "runtime/files/file_engine.h"

namespace kestrel::files {

namespace {

KeyOpenRequest request_for(FileEngine& e, OpenFile& f, KeyState& k) {
  KeyOpenRequest r;
  r.path = k.path;
  r.read_only = (f.open_state & kReadOnly) != 0;
  r.is_index = k.is_index;
  r.declared_flags = k.declared_flags;
  r.key_length = k.length;
  r.components = static_cast<uint8_t>(k.components.size());
  r.already_open = [&e](const std::string& path) {
    std::vector<std::string> names = e.open_names();
    return std::find(names.begin(), names.end(), path) != names.end();
  };
  return r;
}

void apply_effects(OpenFile& f, KeyState& k, const CursorEffects& eff) {
  if (f.set_mode != kKeyOrder || f.set_key != &k) return;
  if (eff.reposition) f.set(kReposition);
  // The entry at the position went away and the cursor moved to a
  // neighbour: the statement toward it reads it, the one away from it
  // steps on from it, and the position is no longer the one SET made.
  if (eff.moved_off || eff.stay_next || eff.stay_previous) {
    // Both clears come before both sets, so a report with stay_next and stay_previous together
    // leaves both flags up, while stay_next alone leaves kStayNext up and kStayPrevious down.
    if (eff.stay_next) f.clear(kStayPrevious);
    if (eff.stay_previous) f.clear(kStayNext);
    if (eff.stay_next) f.set(kStayNext);
    if (eff.stay_previous) f.set(kStayPrevious);
    f.clear(kSetNotRead);
    remember_position(f, k);
  }
}

}  // namespace

int open_key_file(FileEngine& e, OpenFile& f, KeyState& k) {
  if (k.path.empty()) k.path = e.key_file_path(f, k);
  auto file = std::make_unique<KeyFile>(e.machine(), e.fs());
  KeyOpenRequest r = request_for(e, f, k);
  int rc = file->open(r);
  if (rc != 0) return rc;
  // Only a successful open reaches k.file, so after an error the key is unchanged apart from its
  // path.
  k.file = std::move(file);
  return 0;
}

void close_key_file(FileEngine&, KeyState& k) {
  if (!k.file) return;
  k.file->close();
  k.file.reset();
}

// Works on a local KeyFile and leaves k.file alone. Unlike open_key_file it does not fill an empty
// k.path; CREATE puts a temporary name there first.
void create_key_file(FileEngine& e, OpenFile& f, KeyState& k) {
  KeyFile file(e.machine(), e.fs());
  KeyOpenRequest r = request_for(e, f, k);
  r.read_only = false;
  r.already_open = nullptr;
  file.create_empty(r);
  file.flush();
  file.close();
}

void flush_key_file(FileEngine& e, KeyState& k) {
  if (k.file && e.write_through()) k.file->flush();
}

std::string key_form(FileEngine& e, const KeyState& k, const uint8_t* record) {
  return files::key_form(k.components, k.declared_flags, record, e.machine().locale, k.length);
}

void key_form_into(FileEngine& e, const KeyState& k, const uint8_t* record, std::string& out) {
  files::key_form_into(out, k.components, k.declared_flags, record, e.machine().locale, k.length);
}

bool key_blank(const KeyState& k, const uint8_t* record) { return key_form_blank(k.components, record); }

void remember_as_read(FileEngine&, OpenFile& f) {
  f.record_as_read.assign(f.record, f.record + f.as_read_extent);
  for (KeyState& k : f.keys) {
    if (k.is_index) continue;
    k.has_as_read = true;
    k.as_read_pending = true;
  }
}

void set_as_read(FileEngine& e, KeyState& k, const uint8_t* record) {
  files::key_form_into(k.as_read, k.components, k.declared_flags, record, e.machine().locale, k.length);
  k.as_read_blank = key_form_blank(k.components, record);
  k.has_as_read = true;
  k.as_read_pending = false;
}

void take_as_read(FileEngine&, KeyState& k, const uint8_t* record, std::string& form) {
  k.as_read.swap(form);
  k.as_read_blank = key_form_blank(k.components, record);
  k.has_as_read = true;
  k.as_read_pending = false;
}

const std::string& as_read_form(FileEngine& e, OpenFile& f, KeyState& k) {
  if (k.as_read_pending) set_as_read(e, k, f.record_as_read.data());
  return k.as_read;
}

bool key_as_read(FileEngine& e, OpenFile& f, KeyState& k, std::string& form) {
  if (k.has_as_read && k.as_read_pending && key_components_equal(k.components, f.record, f.record_as_read.data()))
    return true;
  key_form_into(e, k, f.record, form);
  return k.has_as_read && form == as_read_form(e, f, k);
}

bool as_read_blank(FileEngine& e, OpenFile& f, KeyState& k) {
  as_read_form(e, f, k);
  return k.as_read_blank;
}

bool key_has(FileEngine&, KeyState& k, const std::string& form) { return k.file && k.file->find_exact(form); }

void add_key_entry(FileEngine&, OpenFile& f, KeyState& k, const std::string& form, uint32_t record) {
  // The record buffer decides whether an entry is due, so it must still hold the record that form
  // was made from.
  if (!k.file || !key_takes_record(k.components, k.declared_flags, f.record)) return;
  CursorEffects eff;
  eff.cursor = f.set_key == &k ? &f.cursor : nullptr;
  k.file->add_entry(form, record, &eff);
  apply_effects(f, k, eff);
}

void delete_key_entry(FileEngine& e, OpenFile& f, KeyState& k, const std::string& form, uint32_t record) {
  if (!k.file || (!(k.declared_flags & kKeyBlanks) && as_read_blank(e, f, k))) return;
  CursorEffects eff;
  eff.cursor = f.set_key == &k ? &f.cursor : nullptr;
  k.file->delete_entry(form, record, &eff);
  apply_effects(f, k, eff);
  // An unpositioned sequence is at neither end: its next NEXT reads the first
  // entry, whatever position was remembered before the SET.
  if (f.set_mode == kKeyOrder && f.set_key == &k && k.remembered_record != 0 && !f.has(kUnpositioned)) {
    if (k.remembered_record == eff.last_record) f.set(kLast);
    if (k.remembered_record == eff.first_record) f.set(kFirst);
  }
}

int key_search(FileEngine&, OpenFile& f, KeyState& k, const std::string& form, const uint32_t* record) {
  if (!k.file || k.file->entries() == 0) return 0;
  int status = k.file->search(form, record, f.cursor);
  if (status == kSearchPastEnd) k.file->last(f.cursor);
  return status;
}

uint32_t key_find_record(FileEngine&, KeyState& k, const std::string& form) {
  return k.file && k.file->entries() > 0 ? k.file->find_record(form) : 0;
}

bool key_first(FileEngine&, OpenFile& f, KeyState& k) { return k.file && k.file->first(f.cursor); }
bool key_last(FileEngine&, OpenFile& f, KeyState& k) { return k.file && k.file->last(f.cursor); }
bool key_next(FileEngine&, OpenFile& f, KeyState& k) { return k.file && k.file->next(f.cursor); }
bool key_previous(FileEngine&, OpenFile& f, KeyState& k) { return k.file && k.file->previous(f.cursor); }
bool key_by_ordinal(FileEngine&, OpenFile& f, KeyState& k, uint32_t n) { return k.file && k.file->by_ordinal(n, f.cursor); }
uint32_t key_ordinal_of(FileEngine&, KeyState& k, uint32_t record) { return k.file ? k.file->ordinal_of(record) : 0; }
uint32_t key_entries(KeyState& k) { return k.file ? k.file->entries() : 0; }

uint32_t cursor_record(OpenFile& f, KeyState& k) {
  return k.file && KeyFile::at_entry(f.cursor) ? k.file->record_at(f.cursor) : 0;
}

uint32_t record_beside_cursor(OpenFile& f, KeyState& k, bool forward) {
  if (!k.file || !KeyFile::at_entry(f.cursor)) return 0;
  const int beside = f.cursor.index + (forward ? 1 : -1);
  if (beside < 0 || beside >= f.cursor.leaf[kNodeCount]) return 0;
  return values::get_u32(&f.cursor.leaf[kNodeHeaderSize + beside * k.file->entry_size()]);
}

bool cursor_at_first(FileEngine&, OpenFile&, KeyState& k) {
  return k.file && k.file->entries() > 0 && k.remembered_record == k.file->first_record();
}

bool cursor_at_last(FileEngine&, OpenFile&, KeyState& k) {
  return k.file && k.file->entries() > 0 && k.remembered_record == k.file->last_record();
}

KeyCursor save_cursor(OpenFile& f) { return f.cursor; }
void restore_cursor(OpenFile& f, const KeyCursor& c) { f.cursor = c; }

// Say form B, record 5 was remembered and then deleted. With C as the next entry the search stops
// there, giving false with past_end false; with nothing greater, past_end is true and, unlike
// key_search, the cursor is not moved to the last entry.
bool key_reposition(FileEngine&, OpenFile& f, KeyState& k, bool& past_end) {
  past_end = false;
  if (!k.file || k.file->entries() == 0) {
    past_end = true;
    return false;
  }
  uint32_t r = k.remembered_record;
  int status = k.file->search(k.remembered_form, &r, f.cursor);
  if (status == kSearchPastEnd) {
    past_end = true;
    return false;
  }
  return status == kSearchExact;
}

// Record and form are stored together because key_reposition searches on the pair; a cursor at no
// entry leaves the earlier pair in place.
void remember_position(OpenFile& f, KeyState& k) {
  if (!k.file || !KeyFile::at_entry(f.cursor)) return;
  k.remembered_record = k.file->record_at(f.cursor);
  k.file->form_at(f.cursor, k.remembered_form);
}

}  // namespace kestrel::files
