#include "runtime/files/file_statements.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/posix_errors.h"

#include "runtime/files/data_file_format.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/file_keys.h"
#include "runtime/files/memo_file.h"
#include "runtime/files/node_cache.h"
#include "runtime/values/assign.h"
#include "runtime/values/errors.h"
#include "runtime/values/functions.h"
#include "runtime/values/resolve.h"
#include "runtime/values/storage.h"

namespace kestrel::files {

using values::raise;

namespace {

constexpr uint16_t kSetClears = kFirst | kLast | kUnpositioned | kStayNext | kStayPrevious | kReposition;

// A key or index declaration, also one reached through a reference
// parameter.
bool is_key_operand(FileEngine& e, OperandNumber op) {
  values::Module* owner = nullptr;
  const uint8_t* d = e.declaration_of(op, &owner);
  return d && (d[0] == values::kKeyDecl || d[0] == values::kIndexDecl);
}

int32_t number_of(FileEngine& e, OperandNumber op) {
  if (op == kNoOperand || op == values::kNoOperandAlt) return 0;
  return values::int32_value(e.machine(), op);
}

// The key file of k, opened at first use for an index (an index that cannot
// be opened stays closed).
bool key_ready(FileEngine& e, OpenFile& f, KeyState& k) {
  if (!k.file && k.is_index) open_key_file(e, f, k);
  return k.file != nullptr;
}

// Reads slot n into the record buffer when it is live; the memo and the
// as-read forms follow. False (buffer untouched) for a deleted slot.
bool load_record(FileEngine& e, OpenFile& f, uint32_t n) {
  std::vector<uint8_t>& slot = f.slot_read;
  if (!e.read_slot(f, n, slot)) raise(e.machine(), f.path, values::kInvalidDataFile);
  const RecordPrefix prefix = read_prefix(slot.data());
  if (prefix.status & kStatusDeleted) return false;
  std::memcpy(f.record, slot.data() + kPrefixSize, f.record_buffer_length);
  f.prefix_status = prefix.status;
  f.prefix_link = prefix.link;
  f.in_buffer = n;
  if (f.has_memo()) read_memo(e, f.memo, f.prefix_link, false);
  remember_as_read(e, f);
  return true;
}

void write_slot(FileEngine& e, OpenFile& f, uint32_t n, uint8_t status, uint32_t link) {
  std::vector<uint8_t>& slot = f.slot;
  slot.assign(f.record_length, 0);
  write_prefix_bytes(slot.data(), {status, link});
  std::memcpy(slot.data() + kPrefixSize, f.record, f.record_buffer_length);
  if (f.encrypted()) encipher(slot.data() + kPrefixSize, f.record_buffer_length, f.cipher_key);
  e.write_at(f.handle, f.path, f.slot_offset(n), slot.data(), f.record_length);
}

void write_prefix(FileEngine& e, OpenFile& f, uint32_t n, uint8_t status, uint32_t link) {
  uint8_t prefix[kPrefixSize];
  write_prefix_bytes(prefix, {status, link});
  e.write_at(f.handle, f.path, f.slot_offset(n), prefix, kPrefixSize);
}

bool live(FileEngine& e, OpenFile& f, uint32_t n) { return !(e.read_status(f, n) & kStatusDeleted); }

// A key whose order is current needs its file; an index without one is fatal.
KeyState& sequence_key(FileEngine& e, OpenFile& f) {
  if (!f.set_key->file) raise(e.machine(), f.set_key->path, values::kFileNotOpen);
  return *f.set_key;
}

// Sets the first and last flags from the SET key's remembered position.
void key_ends(FileEngine& e, OpenFile& f, KeyState& k) {
  f.clear(kFirst | kLast);
  if (f.has(kUnpositioned) || k.remembered_record == 0) return;
  if (cursor_at_last(e, f, k)) f.set(kLast);
  if (cursor_at_first(e, f, k)) f.set(kFirst);
}

}  // namespace

// --- OPEN, CREATE, CLOSE -------------------------------------------------------

void OPEN(FileEngine& e, OperandNumber file) {
  values::Machine& m = e.machine();
  m.error_code = 0;
  OpenFile& f = e.file(file, "ERROR IN OPEN");
  m.error_code = e.open_file(f);
}

void CREATE(FileEngine& e, OperandNumber file) {
  values::Machine& m = e.machine();
  m.error_code = 0;
  OpenFile& f = e.file(file, "ERROR IN CREATE");
  m.error_code = e.create_file(f);
}

void CLOSE(FileEngine& e, OperandNumber file) {
  values::Machine& m = e.machine();
  m.error_code = 0;
  OpenFile& f = e.file(file, "ERROR IN CLOSE");
  m.error_code = e.close_file(f);
}

// --- SET -------------------------------------------------------------------------

namespace {

// SET(file, key [, r]) and SET(key, key [, r]).
void set_by_value(FileEngine& e, OpenFile& f, KeyState* order, KeyState& by, OperandNumber third) {
  uint32_t r = 0;
  bool with_record = third != kNoOperand && third != values::kNoOperandAlt;
  if (with_record) r = static_cast<uint32_t>(number_of(e, third));
  KeyState& k = order ? *order : by;
  if (!key_ready(e, f, k)) {
    f.position = 0;
    f.set(kFirst | kLast | (order ? kStayNext | kStayPrevious : 0));
    return;
  }
  std::string form = key_form(e, by, f.record);
  int status = key_search(e, f, k, form, with_record ? &r : nullptr);
  uint32_t found = status == 0 ? 0 : cursor_record(f, k);
  if (order) {
    // The remembered position is the value searched for with the record
    // found, so a tree changed before the first read is searched again for
    // the same value.
    k.remembered_form = form;
    k.remembered_record = found;
  }
  if (status == 0) {
    f.position = 0;
    f.set(kFirst | kLast | (order ? kStayNext | kStayPrevious : 0));
    return;
  }
  f.position = found;
  if (status == 4) {
    f.set(kLast | kStayPrevious);
    return;
  }
  bool exact = status == 1;
  bool at_first = order ? cursor_at_first(e, f, k) : found == f.lowest;
  if (at_first && !exact) f.set(kFirst);
  f.set(kStayNext);
  if (exact) f.set(kStayPrevious);
}

void set_by_ordinal(FileEngine& e, OpenFile& f, KeyState& k, int32_t n) {
  f.set(kStayNext | kStayPrevious);
  if (!key_ready(e, f, k) || key_entries(k) == 0) {
    f.position = 0;
    f.set(kFirst | kLast);
    return;
  }
  uint32_t entries = key_entries(k);
  if (n <= 0) {
    key_first(e, f, k);
    f.set(kFirst);
  } else if (static_cast<uint32_t>(n) > entries) {
    key_last(e, f, k);
    f.set(kLast);
  } else {
    key_by_ordinal(e, f, k, static_cast<uint32_t>(n));
  }
  f.position = cursor_record(f, k);
  remember_position(f, k);
}

}  // namespace

void SET(FileEngine& e, OperandNumber target, OperandNumber second, OperandNumber third) {
  values::Machine& m = e.machine();
  m.error_code = 0;
  KeyState* target_key = nullptr;
  OpenFile& f = e.file_or_key(target, "ERROR IN SET", &target_key);
  e.open_implicitly(f, "ERROR IN SET");
  f.clear(kSetClears);
  f.last_operation = kOpSet;
  bool second_is_key = is_key_operand(e, second);
  KeyState* second_key = second_is_key ? e.key(second) : nullptr;
  if (second_is_key && !second_key) raise(m, "ERROR IN SET", values::kInvalidRecordDeclaration);
  bool has_second = second != kNoOperand && second != values::kNoOperandAlt;

  if (!target_key) {
    f.set_mode = kFileOrder;
    f.set_key = nullptr;
    if (second_key) {
      set_by_value(e, f, nullptr, *second_key, third);
    } else if (has_second) {
      int32_t n = number_of(e, second);
      if (n > 0 && static_cast<uint32_t>(n) > f.records) {
        f.set(kLast);
        n = static_cast<int32_t>(f.records);
      }
      if (n <= 0) {
        f.set(kFirst);
        n = 1;
      }
      f.position = static_cast<uint32_t>(n);
      f.set(kStayNext | kStayPrevious);
    } else if (f.highest == 0) {
      f.position = 0;
      f.set(kFirst | kLast);
    } else {
      f.position = 1;
      f.set(kUnpositioned | kStayNext | kStayPrevious);
    }
    return;
  }
  f.set_mode = kKeyOrder;
  f.set_key = target_key;
  key_ready(e, f, *target_key);
  if (second_key) {
    set_by_value(e, f, target_key, *second_key, third);
  } else if (has_second) {
    set_by_ordinal(e, f, *target_key, number_of(e, second));
  } else {
    f.set(kUnpositioned | kStayNext | kStayPrevious);
  }
  f.set(kSetNotRead);
}

// --- NEXT, PREVIOUS ------------------------------------------------------------------

namespace {

// The cursor as a NEXT or PREVIOUS found it, to go back to when no record
// follows. A move inside the cursor's leaf changes its index only, so the
// leaf is copied only before a move that may leave it.
class CursorBackup {
 public:
  explicit CursorBackup(OpenFile& f) : f_(f), index_(f.cursor.index) {}
  void before_leaving_leaf() {
    if (copy_) return;
    copy_ = f_.cursor;
    copy_->index = index_;
  }
  void restore() {
    if (copy_) f_.cursor = *copy_;
    else f_.cursor.index = index_;
  }

 private:
  OpenFile& f_;
  int index_;
  std::optional<KeyCursor> copy_;
};

// Moves to the next candidate in key order; false past the end.
bool key_step(FileEngine& e, OpenFile& f, KeyState& k, bool forward, bool& read_itself, CursorBackup& backup) {
  uint16_t stay = forward ? kStayNext : kStayPrevious;
  if (f.has(kUnpositioned)) {
    f.clear(kUnpositioned | stay | kSetNotRead);
    read_itself = false;
    backup.before_leaving_leaf();
    return forward ? key_first(e, f, k) : key_last(e, f, k);
  }
  if (f.has(kReposition)) {
    f.clear(kReposition);
    backup.before_leaving_leaf();
    bool past_end = false;
    bool found = key_reposition(e, f, k, past_end);
    if (past_end) {
      f.clear(kSetNotRead | stay);
      return forward ? false : key_last(e, f, k);
    }
    // Forward, a position not yet read or an entry now greater is read
    // itself. Backward, an entry now greater is stepped back from; one still
    // found keeps the stay its SET or move gave it.
    if (forward && (f.has(kSetNotRead) || !found)) f.set(stay);
    if (!forward && !found) f.clear(stay);
  }
  f.clear(kSetNotRead);
  if (f.has(stay)) {
    f.clear(stay);
    read_itself = true;
    return cursor_record(f, k) != 0;
  }
  if (k.file && KeyFile::move_in_leaf(f.cursor, forward)) return true;
  backup.before_leaving_leaf();
  return forward ? key_next(e, f, k) : key_previous(e, f, k);
}

// What a direction of reading names: the end flag it sets at its end, the
// stay it takes and the one of the other direction.
struct Direction {
  bool forward;
  uint16_t end_flag, stay, other_stay;
  const char* statement;
};
constexpr Direction kForward{true, kLast, kStayNext, kStayPrevious, "ERROR IN NEXT"};
constexpr Direction kBackward{false, kFirst, kStayPrevious, kStayNext, "ERROR IN PREVIOUS"};

// No record read: `flags` say which end was met.
void no_record(values::Machine& m, OpenFile& f, uint16_t flags) {
  f.set(flags);
  m.error_code = values::kRecordNotAvailable;
}

// The slot a file-order read looks at next: the first in the direction
// when unpositioned, the same one after a stay, else the neighbour.
void step_in_file_order(OpenFile& f, const Direction& d) {
  if (f.has(kUnpositioned)) {
    f.clear(kUnpositioned | d.stay);
    f.position = d.forward ? 1 : f.highest;
  } else if (f.has(d.stay)) {
    f.clear(d.stay);
  } else {
    f.position = d.forward ? f.position + 1 : f.position - 1;
  }
}

// File order: the next live slot in the direction.
void read_in_file_order(FileEngine& e, OpenFile& f, const Direction& d) {
  const uint32_t old_position = f.position;
  do {
    step_in_file_order(f, d);
    if (f.position > f.records || f.position == 0) {
      // Past an end: the position stays, and the opposite statement reads
      // the record there again (forward, only from a record).
      f.position = old_position;
      return no_record(e.machine(), f, d.end_flag | (d.forward && f.position == 0 ? 0 : d.other_stay));
    }
  } while (!load_record(e, f, f.position));
  f.set(kInBuffer);
  if (f.position == (d.forward ? f.highest : f.lowest)) f.set(d.end_flag);
}

// Key order: the next entry of the sequence key whose record is live.
void read_in_key_order(FileEngine& e, OpenFile& f, const Direction& d) {
  KeyState& k = sequence_key(e, f);
  CursorBackup backup(f);
  const bool had_reposition = f.has(kReposition);
  const uint32_t old_position = f.position;
  do {
    bool read_itself = false;
    if (!key_step(e, f, k, d.forward, read_itself, backup) || cursor_record(f, k) == 0) {
      backup.restore();
      f.position = old_position;
      // The saved cursor predates the change that asked for re-positioning:
      // the next statement finds the remembered position again.
      if (had_reposition) f.set(kReposition);
      return no_record(e.machine(), f, d.end_flag | d.other_stay);
    }
    f.position = cursor_record(f, k);
    // The slot a reading in order takes next is asked for now, so that it
    // is on its way while this one is read.
    e.will_read_slot(f, record_beside_cursor(f, k, d.forward));
  } while (f.position > f.records || !load_record(e, f, f.position));
  remember_position(f, k);
  f.set(kInBuffer);
  f.clear(d.stay);
  if (d.forward ? cursor_at_last(e, f, k) : cursor_at_first(e, f, k)) f.set(d.end_flag);
}

// NEXT and PREVIOUS: the statement's checks, then the read in the order SET
// chose.
void read_sequential(FileEngine& e, OperandNumber file, const Direction& d) {
  values::Machine& m = e.machine();
  m.error_code = 0;
  OpenFile& f = e.file(file, d.statement);
  if (!f.is_open()) return no_record(m, f, d.end_flag);
  f.last_operation = d.forward ? kOpNext : kOpPrevious;
  f.clear(kFirst | kLast | kInBuffer | d.other_stay);
  if (f.records == 0 || f.set_mode == kNoSequence) return no_record(m, f, d.end_flag);
  if (f.set_mode == kFileOrder) return read_in_file_order(e, f, d);
  read_in_key_order(e, f, d);
}

}  // namespace

void NEXT(FileEngine& e, OperandNumber file) { read_sequential(e, file, kForward); }
void PREVIOUS(FileEngine& e, OperandNumber file) { read_sequential(e, file, kBackward); }

// --- SKIP --------------------------------------------------------------------------------

namespace {

void skip_file_order(FileEngine& e, OpenFile& f, int32_t n) {
  bool forward = n > 0;
  uint32_t steps = forward ? static_cast<uint32_t>(n) : static_cast<uint32_t>(-static_cast<int64_t>(n));
  uint32_t pos = f.position;
  // From unpositioned, forward starts at record 1 and counts it as a step;
  // backward starts at the highest live record and steps back from it.
  if (f.has(kUnpositioned)) {
    f.clear(kUnpositioned);
    pos = forward ? 1 : f.highest;
    if (forward) --steps;
  }
  bool overran = false;
  while (steps > 0) {
    if (forward ? pos >= f.highest : pos <= f.lowest) {
      overran = true;
      break;
    }
    pos = forward ? pos + 1 : pos - 1;
    if (live(e, f, pos)) --steps;
  }
  if (overran) {
    pos = forward ? f.highest : f.lowest;
    f.set(kUnpositioned);
  }
  f.position = pos;
  if (forward && pos == f.highest) f.set(kLast);
  if (!forward && pos == f.lowest) f.set(kFirst);
}

void skip_key_order(FileEngine& e, OpenFile& f, int32_t n) {
  KeyState& k = sequence_key(e, f);
  bool forward = n > 0;
  uint32_t steps = forward ? static_cast<uint32_t>(n) : static_cast<uint32_t>(-static_cast<int64_t>(n));
  // The position SKIP reaches is no longer one made by SET.
  f.clear(kSetNotRead);
  if (f.has(kUnpositioned)) {
    f.clear(kUnpositioned);
    if (!(forward ? key_first(e, f, k) : key_last(e, f, k))) {
      f.set(kFirst | kLast);  // the key holds no entry
      return;
    }
    if (forward) --steps;  // as in file order
  } else if (f.has(kReposition)) {
    f.clear(kReposition);
    bool past_end = false;
    key_reposition(e, f, k, past_end);
    if (past_end) key_last(e, f, k);
  }
  while (steps > 0) {
    if (!(forward ? key_next(e, f, k) : key_previous(e, f, k))) {
      f.set(kUnpositioned);
      break;
    }
    --steps;
  }
  f.position = cursor_record(f, k);
  remember_position(f, k);
  if (cursor_at_last(e, f, k) && forward) f.set(kLast);
  if (cursor_at_first(e, f, k) && !forward) f.set(kFirst);
}

}  // namespace

void SKIP(FileEngine& e, OperandNumber file, OperandNumber count) {
  values::Machine& m = e.machine();
  m.error_code = 0;
  OpenFile& f = e.file(file, "ERROR IN SKIP");
  int32_t n = number_of(e, count);
  if (!f.is_open() || n == 0) return;
  f.last_operation = kOpSkip;
  if (f.highest == 0) {
    f.set(kFirst | kLast);
    return;
  }
  f.clear(kFirst | kLast | kStayNext | kStayPrevious);
  if (f.set_mode == kKeyOrder)
    skip_key_order(e, f, n);
  else
    skip_file_order(e, f, n);
}

// --- GET ---------------------------------------------------------------------------------

void GET(FileEngine& e, OperandNumber first, OperandNumber second) {
  values::Machine& m = e.machine();
  m.error_code = 0;
  KeyState* by_ordinal = nullptr;
  OpenFile& f = e.file_or_key(first, "ERROR FROM GET", &by_ordinal);
  f.clear(kInBuffer);
  e.open_implicitly(f, "ERROR FROM GET");
  f.last_operation = kOpGet;
  if (f.highest == 0) {
    m.error_code = values::kRecordNotFound;
    return;
  }
  int64_t r = 0;
  KeyState* by_key = by_ordinal ? nullptr : e.key(second);
  if (by_ordinal) {
    int32_t n = number_of(e, second);
    if (!key_ready(e, f, *by_ordinal) || n < 1 || static_cast<uint32_t>(n) > key_entries(*by_ordinal)) {
      m.error_code = values::kRecordNotFound;
      return;
    }
    auto saved = save_cursor(f);
    key_by_ordinal(e, f, *by_ordinal, static_cast<uint32_t>(n));
    r = cursor_record(f, *by_ordinal);
    restore_cursor(f, saved);
  } else if (by_key) {
    if (!key_ready(e, f, *by_key)) {
      m.error_code = values::kRecordNotFound;
      return;
    }
    key_form_into(e, *by_key, f.record, by_key->lookup_form);
    r = key_find_record(e, *by_key, by_key->lookup_form);
  } else {
    r = number_of(e, second);
  }
  if (r < 1 || r > f.records || !load_record(e, f, static_cast<uint32_t>(r))) {
    m.error_code = values::kRecordNotFound;
    return;
  }
  f.set(kInBuffer);
}

// --- ADD, PUT, DELETE ------------------------------------------------------------------

namespace {

// A key refusing duplicates already holds the buffer's form (and, for PUT,
// the form changed since the record was read).
bool creates_duplicate(FileEngine& e, OpenFile& f, bool only_changed) {
  for (KeyState& k : f.keys) {
    if (k.is_index || (k.declared_flags & kKeyDuplicates) || !k.file) continue;
    std::string form;
    if (!only_changed) key_form_into(e, k, f.record, form);
    else if (key_as_read(e, f, k, form)) continue;
    if (!(k.declared_flags & kKeyBlanks) && key_blank(k, f.record)) continue;
    if (key_has(e, k, form)) return true;
  }
  return false;
}

// The writes of one ADD, PUT or DELETE, held from construction until
// commit(); a statement left by a fatal error is dropped whole.
class StatementWrites {
 public:
  StatementWrites(FileEngine& e, OpenFile& f) : e_(e) { e_.begin_statement(f); }
  ~StatementWrites() { e_.abandon_statement(); }
  StatementWrites(const StatementWrites&) = delete;
  StatementWrites& operator=(const StatementWrites&) = delete;
  void commit() { e_.commit_statement(); }

 private:
  FileEngine& e_;
};

// ADD and PUT: the SET key's first and last flags after its tree changed.
void adjust_set_key_flags(FileEngine& e, OpenFile& f, KeyState& k, bool put) {
  if (f.set_mode != kKeyOrder || f.set_key != &k) return;
  key_ends(e, f, k);
  if (put && f.has(kStayNext)) f.clear(kLast);
  if (put && f.has(kStayPrevious)) f.clear(kFirst);
}

}  // namespace

void ADD(FileEngine& e, OperandNumber file) {
  values::Machine& m = e.machine();
  m.error_code = 0;
  OpenFile& f = e.file(file, "ERROR IN ADD");
  e.open_implicitly(f, "ERROR IN ADD");
  f.last_operation = kOpAdd;
  // A bulk add leaves the keys to a BUILD at its end (file_engine.h).
  const bool keys = !e.bulk_adding(f);
  if (keys && creates_duplicate(e, f, false)) {
    m.error_code = values::kDuplicateKey;
    return;
  }
  bool reuse = (f.attributes & kReclaim) && f.free_head != 0 && f.free_head <= f.records && !live(e, f, f.free_head);
  if (!reuse && uint64_t{f.slot_offset(1)} + (uint64_t{f.records} + 1) * f.record_length > 0xFFFFFFFFu) {
    // Another slot would lie past what 32-bit offsets address.
    m.error_code = platform::kDiskFull;
    return;
  }
  std::optional<StatementWrites> writes;
  if (keys || e.bulk_journaled(f)) writes.emplace(e, f);
  uint32_t link = f.has_memo() ? write_new_memo(e, f.memo) : 0;
  uint32_t n = 0;
  if (reuse) {
    n = f.free_head;
    uint8_t prefix[kPrefixSize] = {};
    uint32_t got = 0;
    e.read_at(f.handle, f.path, f.slot_offset(n), prefix, kPrefixSize, got);
    if (got < kPrefixSize) raise(m, f.path, values::kInvalidDataFile);
    f.free_head = read_prefix(prefix).link;
    --f.deleted;
  } else {
    n = ++f.records;
  }
  write_slot(e, f, n, kStatusAdded, link);
  f.prefix_status = kStatusAdded;
  f.prefix_link = link;
  if (n > f.highest) f.highest = n;
  if (f.lowest == 0 || n < f.lowest) f.lowest = n;
  f.in_buffer = n;
  e.write_header(f, true);
  if (!keys) {
    f.set(kInBuffer);
    if (writes) writes->commit();
    return;
  }
  for (KeyState& k : f.keys) {
    if (k.is_index || !k.file) continue;
    // The new entry's form is the record's form as read from now on.
    set_as_read(e, k, f.record);
    add_key_entry(e, f, k, k.as_read, n);
    adjust_set_key_flags(e, f, k, false);
  }
  f.set(kInBuffer);
  writes->commit();
}

void PUT(FileEngine& e, OperandNumber file) {
  values::Machine& m = e.machine();
  m.error_code = 0;
  OpenFile& f = e.file(file, "ERROR IN PUT");
  if (!f.is_open()) {
    m.error_code = values::kRecordNotAvailable;
    return;
  }
  f.last_operation = kOpPut;
  if (!f.has(kInBuffer) || f.in_buffer == 0 || (f.prefix_status & (kStatusDeleted | kStatusHeld))) {
    m.error_code = values::kRecordNotAvailable;
    return;
  }
  if (creates_duplicate(e, f, true)) {
    m.error_code = values::kDuplicateKey;
    return;
  }
  uint32_t n = f.in_buffer;
  uint32_t link = f.prefix_link;
  uint32_t release = 0;
  StatementWrites writes(e, f);
  if (f.has_memo()) link = update_memo(e, f.memo, link, release);
  uint8_t status = static_cast<uint8_t>((f.prefix_status | kStatusPut) & ~kStatusHeld);
  write_slot(e, f, n, status, link);
  if (release != 0) free_memo(e, f.memo, release);
  f.prefix_status = status;
  f.prefix_link = link;
  e.write_header(f, true);
  for (KeyState& k : f.keys) {
    if (k.is_index || !k.file) continue;
    std::string form;
    if (key_as_read(e, f, k, form)) continue;
    if (k.has_as_read) delete_key_entry(e, f, k, as_read_form(e, f, k), n);
    add_key_entry(e, f, k, form, n);
    take_as_read(e, k, f.record, form);
    adjust_set_key_flags(e, f, k, true);
  }
  writes.commit();
}

void DELETE(FileEngine& e, OperandNumber file) {
  values::Machine& m = e.machine();
  m.error_code = 0;
  OpenFile& f = e.file(file, "ERROR IN DELETE");
  if (!f.is_open() || !f.has(kInBuffer) || f.in_buffer == 0 ||
      (f.prefix_status & (kStatusDeleted | kStatusHeld))) {
    m.error_code = values::kRecordNotAvailable;
    return;
  }
  f.last_operation = kOpDelete;
  StatementWrites writes(e, f);
  uint32_t n = f.in_buffer;
  uint32_t chain = f.has_memo() ? f.prefix_link : 0;
  uint8_t status = static_cast<uint8_t>((f.prefix_status | kStatusDeleted) & ~kStatusHeld);
  write_prefix(e, f, n, status, f.free_head);
  f.prefix_status = status;
  f.prefix_link = f.free_head;
  f.free_head = n;
  ++f.deleted;
  bool file_order = f.set_mode == kFileOrder;
  if (n == f.highest) {
    uint32_t p = n;
    while (p > 1 && !live(e, f, p - 1)) --p;
    uint32_t next_live = p > 1 ? p - 1 : 0;
    if (file_order && f.position <= n && f.position >= (next_live ? next_live : 1)) f.set(kLast);
    f.highest = next_live;
  }
  if (n == f.lowest) {
    uint32_t p = n;
    while (p < f.records && !live(e, f, p + 1)) ++p;
    uint32_t next_live = p < f.records ? p + 1 : 0;
    if (file_order && f.position >= n && f.position <= (next_live ? next_live : f.records)) f.set(kFirst);
    f.lowest = next_live;
  }
  e.write_header(f, true);
  if (chain != 0) free_memo(e, f.memo, chain);
  for (KeyState& k : f.keys) {
    if (k.is_index || !k.file || !k.has_as_read) continue;
    delete_key_entry(e, f, k, as_read_form(e, f, k), n);
    k.has_as_read = false;
  }
  f.clear(kInBuffer);
  writes.commit();
}

namespace {

// A joint statement begun when made, abandoned when left by a fatal error.
class JointWrites {
 public:
  JointWrites(FileEngine& e, OpenFile& f) : e_(e) { e_.begin_joint(f); }
  ~JointWrites() {
    if (!committed_) e_.abandon_joint();
  }
  JointWrites(const JointWrites&) = delete;
  JointWrites& operator=(const JointWrites&) = delete;
  void commit() {
    committed_ = true;
    e_.commit_joint();
  }

 private:
  FileEngine& e_;
  bool committed_ = false;
};

}  // namespace

void ONE_STATEMENT(FileEngine& e, OperandNumber file, const std::function<void()>& body) {
  OpenFile& f = e.file(file, "ERROR IN ADD");
  e.open_implicitly(f, "ERROR IN ADD");
  JointWrites writes(e, f);
  body();
  writes.commit();
}

// --- Functions ------------------------------------------------------------------------

bool EOF_(FileEngine& e, OperandNumber file) {
  OpenFile& f = e.file(file, "ERROR IN EOF");
  return !f.is_open() || f.highest == 0 || f.has(kLast);
}

bool BOF_(FileEngine& e, OperandNumber file) {
  OpenFile& f = e.file(file, "ERROR IN BOF");
  return !f.is_open() || f.highest == 0 || f.has(kFirst);
}

int32_t POINTER(FileEngine& e, OperandNumber file_or_key) {
  KeyState* k = nullptr;
  OpenFile& f = e.file_or_key(file_or_key, "ERROR IN POINTER", &k);
  if (!f.is_open() || !f.has(kInBuffer) || f.in_buffer == 0) return 0;
  if (!k) return static_cast<int32_t>(f.in_buffer);
  if (!key_ready(e, f, *k)) return 0;
  return static_cast<int32_t>(key_ordinal_of(e, *k, f.in_buffer));
}

int32_t RECORDS(FileEngine& e, OperandNumber file) {
  e.machine().error_code = 0;
  OpenFile& f = e.file(file, "ERROR IN RECORDS");
  e.open_implicitly(f, "ERROR IN RECORDS");
  return static_cast<int32_t>(f.records - f.deleted);
}

namespace {

bool duplicate_in(FileEngine& e, OpenFile& f, KeyState& k) {
  if (k.is_index || (k.declared_flags & kKeyDuplicates) || !k.file) return false;
  std::string form;
  if (f.has(kInBuffer)) {
    if (key_as_read(e, f, k, form)) return false;
  } else {
    key_form_into(e, k, f.record, form);
  }
  return key_has(e, k, form);
}

}  // namespace

bool DUPLICATE(FileEngine& e, OperandNumber file_or_key) {
  e.machine().error_code = 0;
  KeyState* k = nullptr;
  OpenFile& f = e.file_or_key(file_or_key, "ERROR IN DUPLICATE", &k);
  e.open_implicitly(f, "ERROR IN DUPLICATE");
  if (k) return duplicate_in(e, f, *k);
  for (KeyState& key : f.keys)
    if (duplicate_in(e, f, key)) return true;
  return false;
}

// The memory a key's cache may have: 64 KiB, so the share the lists ask
// for (a quarter: 28 nodes) holds the level below the root and part of the
// next, and filling it on a list's entry stays a fraction of a millisecond
// when every node read is a first touch of a page of a large key file.
constexpr uint64_t kCacheMemory = 64 * 1024;

void CACHE(FileEngine& e, OperandNumber key_or_file, OperandNumber amount) {
  values::Machine& m = e.machine();
  m.error_code = 0;
  KeyState* k = nullptr;
  OpenFile& f = e.file_or_key(key_or_file, "ERROR IN CACHE", &k);
  e.open_implicitly(f, "ERROR IN CACHE");
  double share = values::float64_value(m, amount);
  if (!k) return;
  if (!k->file) {
    int rc = open_key_file(e, f, *k);
    if (rc != 0) raise(m, "ERROR IN CACHE", rc);
  }
  // The memory CACHE sizes the room from: the free conventional memory
  // figure (the key's present cache counted as free, since the cache is
  // dropped first), at most kCacheMemory. Not what the system can still
  // give: a share of gigabytes would read the whole tree.
  const uint64_t held_by_cache = uint64_t{k->file->cache_size()} * kCachedNodeCost;
  const uint64_t conventional = static_cast<uint64_t>(values::free_conventional_memory(m)) + held_by_cache;
  k->file->cache(share, std::min(conventional, kCacheMemory));
}

}  // namespace kestrel::files
