#include "app/browse_list.h"

#include <functional>

#include "app/address_search.h"
#include "app/conditions.h"
#include "app/kept_store.h"
#include "app/search_addresses.h"
#include "platform/cp437.h"
#include "app/form_steps.h"
#include "runtime/files/file_keys.h"
#include "runtime/files/file_statements.h"
#include "runtime/files/key_form.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/key_peek.h"
#include "runtime/screen/screen_statements.h"
#include "runtime/tables/table_statements.h"
#include "runtime/values/assign.h"
#include "runtime/values/resolve.h"

namespace kestrel::app {

using namespace files;
using namespace screen;
using namespace tables;
using values::kInt32Top;
using values::kTextTop;
using values::Machine;

void declare_browse_locals(values::DeclarationBuilder& b, BrowseList& L, int page_rows, int area_columns,
                           int locator_rows, int locator_columns, int locator_limit) {
  L.locator_limit = locator_limit;
  L.CURRENT_ROW = b.uint8_var();
  L.LIST_TOP = b.uint8_var();
  L.LIST_LEFT = b.uint8_var();
  b.initialise(b.data_size(), 1, static_cast<uint8_t>(page_rows));
  L.PAGE_ROWS = b.uint8_var();
  b.initialise(b.data_size(), 1, static_cast<uint8_t>(page_rows));
  L.AREA_ROWS = b.uint8_var();
  b.initialise(b.data_size(), 1, static_cast<uint8_t>(area_columns));
  L.AREA_COLUMNS = b.uint8_var();
  L.FOUND = b.uint8_var();
  L.WANTED_RECORD = b.int32_var();
  L.ENTRY_ACTION = b.int32_var();
  L.STAY = b.int32_var();
  L.LOCATOR_LENGTH = b.int32_var();
  L.LOCATOR_TEXT = b.text_var(locator_limit);
  L.LOCATOR_ROW = b.int32_var();
  L.LOCATOR_COLUMN = b.int32_var();
  L.KEY = b.int32_var();
  L.SCROLL_ROWS = b.int32_var();
  L.COUNT = b.int32_var();
  L.TIMES = b.int32_var();
  L.KEPT_ROW = b.int32_var();
  L.REMEMBERED_ROW = b.int32_var();
  L.LOAD_ERROR = b.int32_var();
  L.ZERO = b.int16_const(0);
  L.ONE = b.int16_const(1);
  L.GATE_FIELD = L.ONE;
  L.MINUS_ONE = b.int16_const(-1);
  L.POINT_BAR_FIELD = b.int16_const(kPointBarField);
  L.PAGE_ROWS_PLUS_ONE = b.int16_const(static_cast<int16_t>(page_rows + 1));
  L.LOCATOR_LIMIT = b.int16_const(static_cast<int16_t>(locator_limit));
  L.CACHE_SHARE = b.float64_const(0.25);
  L.LOCATOR_ROW_OFFSET = b.int16_const(static_cast<int16_t>(locator_rows));
  L.LOCATOR_COLUMN_OFFSET = b.int16_const(static_cast<int16_t>(locator_columns));
  L.CTRL_ESC = b.int16_const(static_cast<int16_t>(kKeyCtrlEsc));
  L.CTRL_ENTER = b.int16_const(static_cast<int16_t>(kKeyCtrlEnter));
  L.F2 = b.int16_const(static_cast<int16_t>(function_key(2)));
  L.F3 = b.int16_const(static_cast<int16_t>(function_key(3)));
  L.CURRENT_FIELD = b.int16_const(kCurrentField);
  L.PREVIOUS_FIELD = b.int16_const(kPreviousField);
}

namespace {

// Records whose store entries the search looks up one by one before it
// reads the whole store, and records it reads one by one from the
// highlighted one before it asks the search file (search_file.h) which
// records may hold the text.
constexpr int kKeptLookups = 64;
constexpr int kNearbyRecords = 64;

// One run of a list procedure: the engines its statements work on, and
// the list.
class Browse {
 public:
  Browse(Machine& m, AddressBook& book, const BrowseList& list)
      : m(m),
        g(book.g),
        L(list),
        s(*book.screens),
        t(*book.tables),
        f(book.files),
        kept(book.kept.get()),
        book(book),
        heading(book.declared.settings.field("DEF:HEADING")) {}

  void run();

 private:
  void enter();
  bool cycle();  // false: leave
  bool point_bar_left();
  void locator();
  bool search_waits();
  void search();
  bool by_key();
  void find_text();
  bool record_holds(const SearchNeedle& needle);
  bool first_candidate_holding(const std::vector<uint32_t>& candidates, const std::function<bool(uint32_t)>& holds,
                               uint32_t start, bool& wrapped);
  std::string field_utf8(OperandNumber field);

  void read_next();
  void read_previous();
  void fill_entry();
  void show_entry_in_current_row();
  void show_page();
  void fill_first_page();
  void fill_last_page();
  void fill_page_from_position();
  void fill_page_backwards();
  void fill_page_at_wanted_record();
  void position_at_entry(OperandNumber which);
  void position_after_last_row();
  void position_before_first_row();
  void refresh_page();
  void load_current_row();
  void count_entries();
  bool page_table_empty();
  bool select_mode() { return is(m, L.ENTRY_ACTION, kActionPickOne); }

  Machine& m;
  const Globals& g;
  const BrowseList& L;
  ScreenEngine& s;
  TableEngine& t;
  FileEngine& f;
  KeptStore* kept;  // the store the address book holds open, or none
  AddressBook& book;
  OperandNumber heading;
};

void Browse::run() {
  enter();
  while (cycle()) {
  }
  TABLEFREE(t, L.PAGE);  // leave
}

// Entry: the screen, the list area's place, and the first page (in select
// mode the page at the record the caller holds).
void Browse::enter() {
  values::assign(m, g.ACTION, L.ENTRY_ACTION);
  OPENSCREEN(s, L.SCREEN);
  CURSORAT(s);
  values::assign(m, L.ONE, L.ENTRY_RECORD);
  values::assign(m, L.ONE, L.CURRENT_ROW);
  assign_number(m, AREAROW(s, L.POINT_BAR_FIELD), L.LIST_TOP);
  assign_number(m, AREACOL(s, L.POINT_BAR_FIELD), L.LIST_LEFT);
  values::assign(m, L.ONE, L.STAY);
  // The locator's place, from the list area's.
  values::push_value(m, L.LIST_TOP);
  values::add_to_top(m, L.LOCATOR_ROW_OFFSET);
  values::pop_into(m, L.LOCATOR_ROW);
  values::push_value(m, L.LIST_LEFT);
  values::add_to_top(m, L.LOCATOR_COLUMN_OFFSET);
  values::pop_into(m, L.LOCATOR_COLUMN);
  CACHE(f, L.key, L.CACHE_SHARE);
  if (select_mode()) {
    assign_number(m, POINTER(f, L.file), L.WANTED_RECORD);
    if (is(m, L.WANTED_RECORD, 0)) {
      SET(f, L.key, L.key);
      NEXT(f, L.file);
      assign_number(m, POINTER(f, L.file), L.WANTED_RECORD);
    }
    fill_page_at_wanted_record();
  } else {
    values::assign(m, L.ONE, L.CURRENT_ROW);
    fill_first_page();
  }
  values::assign(m, L.ONE, L.STAY);
}

// One cycle; false when the list is to be left.
bool Browse::cycle() {
  values::assign(m, L.ENTRY_ACTION, g.ACTION);
  if (L.heading_item != kNoOperand) {
    values::assign(m, heading, L.heading_item);
    values::today(m);
    values::assign(m, kInt32Top, L.date_item);
    values::free_memory(m);
    values::assign(m, kInt32Top, L.memory_item);
  }
  EXITKEY(s);
  EXITKEY(s, L.CTRL_ESC);
  EXITKEY(s, L.CTRL_ENTER);
  if (L.print_labels != kNoOperand) {
    EXITKEY(s, L.F2);
    EXITKEY(s, L.F3);
  }
  if (L.SEARCH_SCREEN != kNoOperand) EXITKEY(s, L.CTRL_F);
  ACCEPT(s);
  if (L.SEARCH_SCREEN != kNoOperand && LASTKEY(s) == ctrl_key('F')) {
    find_text();
    return true;
  }
  if (L.print_labels != kNoOperand && (LASTKEY(s) == function_key(2) || LASTKEY(s) == function_key(3))) {
    OperandNumber job = LASTKEY(s) == function_key(2) ? L.print_labels : L.print_cards;
    if (LASTFIELD(s) == kPointBarField) load_current_row();
    call(m, job);
    refresh_page();
    return true;
  }
  if (LASTKEY(s) == kKeyCtrlEsc) return false;
  if (LASTKEY(s) == kKeyCtrlEnter && LASTFIELD(s) != kPointBarField) {
    start_pass_through(s, g, L.CURRENT_FIELD);
    return true;
  }
  switch (LASTFIELD(s)) {
    case kListGate:
      return !(LASTKEY(s) == kKeyEsc || is(m, L.STAY, 0));
    case kLocatorField:
      if (LASTKEY(s) == kKeyEsc) {
        GOTOFIELD(s, L.PREVIOUS_FIELD);
        values::clear(m, L.LOCATOR_TEXT, 0);
        values::assign(m, L.LOCATOR_TEXT, L.LOCATOR_ITEM);
        CURSORAT(s);
      } else {
        GOTOFIELD(s, L.POINT_BAR_FIELD);
        values::assign(m, L.ZERO, L.LOCATOR_LENGTH);
        CURSORAT(s, L.LOCATOR_ROW, L.LOCATOR_COLUMN);
      }
      return true;
    case kPointBarField:
      return point_bar_left();
    default:
      return true;
  }
}

// The point bar has been left with LASTKEY.
bool Browse::point_bar_left() {
  if (page_table_empty()) {
    // No entries: straight into the form; once one is added the list closes.
    values::clear(m, L.file, 0);
    values::assign_literal(m, kActionAdd, g.ACTION);
    GET(f, L.file, L.ZERO);
    call(m, L.form);
    assign_number(m, POINTER(f, L.file), L.WANTED_RECORD);
    fill_first_page();
    if (page_table_empty()) return true;
    values::assign(m, L.ZERO, L.STAY);
    GOTOFIELD(s, L.GATE_FIELD);
    return true;
  }
  locator();
  if (search_waits()) return true;
  if (greater(m, L.LOCATOR_LENGTH, L.ZERO)) search();
  return by_key();
}

// The locator: a typed character is added, BkSp takes the last one off,
// any other key empties it.
void Browse::locator() {
  assign_number(m, LASTKEY(s), L.KEY);
  int key = LASTKEY(s);
  if (key >= 32 && key <= 254) {
    if (less(m, L.LOCATOR_LENGTH, L.LOCATOR_LIMIT)) {
      values::substring(m, L.LOCATOR_TEXT, L.ONE, L.LOCATOR_LENGTH);
      values::character(m, L.KEY);
      values::concatenate_top(m);
      values::pop_text_into(m, L.LOCATOR_TEXT);
      values::increment(m, L.LOCATOR_LENGTH);
    }
  } else if (key == kKeyBackspace) {
    if (greater(m, L.LOCATOR_LENGTH, L.ZERO)) {
      values::decrement(m, L.LOCATOR_LENGTH);
      values::substring(m, L.LOCATOR_TEXT, L.ONE, L.LOCATOR_LENGTH);
      values::pop_text_into(m, L.LOCATOR_TEXT);
    }
  } else {
    values::assign(m, L.ZERO, L.LOCATOR_LENGTH);
    values::clear(m, L.LOCATOR_TEXT, 0);
  }
  values::assign(m, L.LOCATOR_TEXT, L.LOCATOR_ITEM);
  values::push_value(m, L.LOCATOR_COLUMN);
  values::add_to_top(m, L.LOCATOR_LENGTH);
  CURSORAT(s, L.LOCATOR_ROW, kInt32Top);
  values::trim_right(m, L.LOCATOR_TEXT);
  values::pop_text_into(m, L.locator_field);
}

// Type-ahead: while the user goes on typing into the locator, the search
// waits; any other key waiting is taken by the next cycle after this one.
bool Browse::search_waits() {
  int next = WAITINGKEY(s);
  return (next >= 32 && next <= 254) || next == kKeyBackspace;
}

// The search: the bar lands on the first entry at or after the locator
// text (on the last entry when none is), on a page that starts with it
// unless fewer than a page follow it.
void Browse::search() {
  // The record buffer holds only the locator text, so the search finds the
  // first entry that begins with it whatever the buffer held before.
  values::clear(m, L.file, 0);
  values::trim_right(m, L.LOCATOR_TEXT);
  values::pop_text_into(m, L.locator_field);
  SET(f, L.key, L.key);
  NEXT(f, L.file);
  bool failed = !no_error(m);
  if (EOF_(f, L.file) && failed) {
    SET(f, L.key);
    PREVIOUS(f, L.file);
  }
  assign_number(m, POINTER(f, L.file), L.WANTED_RECORD);
  SKIP(f, L.file, L.MINUS_ONE);
  TABLEFREE(t, L.PAGE);
  fill_page_from_position();
}

// The keys that left the point bar.
bool Browse::by_key() {
  switch (LASTKEY(s)) {
    case kKeyIns:
      values::clear(m, L.file, 0);
      values::assign_literal(m, kActionAdd, g.ACTION);
      GET(f, L.file, L.ZERO);
      call(m, L.form);
      if (is(m, g.ACTION, kActionDone)) {
        assign_number(m, POINTER(f, L.file), L.WANTED_RECORD);
        fill_page_at_wanted_record();
      }
      break;
    case kKeyEnter:
    case kKeyCtrlEnter:
      load_current_row();
      if (select_mode() && LASTKEY(s) == kKeyEnter) {
        values::assign_literal(m, kActionDone, g.ACTION);
        return false;
      }
      if (is(m, L.LOAD_ERROR, 0)) {
        values::assign_literal(m, kActionChange, g.ACTION);
        call(m, L.form);
      }
      if (is(m, g.ACTION, kActionDone) || !is(m, L.LOAD_ERROR, 0)) {
        assign_number(m, POINTER(f, L.file), L.WANTED_RECORD);
        fill_page_at_wanted_record();
      }
      break;
    case kKeyDel:
      load_current_row();
      if (!is(m, L.LOAD_ERROR, 0)) break;
      values::assign_literal(m, kActionDelete, g.ACTION);
      call(m, L.form);
      if (is(m, g.ACTION, kActionDone)) {
        values::assign(m, L.CURRENT_ROW, L.KEPT_ROW);
        refresh_page();
        values::assign(m, L.KEPT_ROW, L.CURRENT_ROW);
      }
      break;
    case kKeyDown:
      position_after_last_row();
      read_next();
      if (is(m, L.FOUND, 1)) {
        assign_number(m, AREAROWS(s, L.POINT_BAR_FIELD), L.SCROLL_ROWS);  // one row up
        SCROLLAREA(s, L.LIST_TOP, L.LIST_LEFT, L.AREA_ROWS, L.AREA_COLUMNS, L.SCROLL_ROWS);
        count_entries();
        TABLEGET(t, L.PAGE, L.COUNT);
        show_entry_in_current_row();
      }
      break;
    case kKeyPgDn:
      position_after_last_row();
      fill_page_from_position();
      break;
    case kKeyCtrlPgDn:
      fill_last_page();
      count_entries();
      values::assign(m, L.COUNT, L.CURRENT_ROW);
      break;
    case kKeyUp:
      position_before_first_row();
      read_previous();
      if (is(m, L.FOUND, 1)) {
        assign_number(m, -AREAROWS(s, L.POINT_BAR_FIELD), L.SCROLL_ROWS);  // one row down
        SCROLLAREA(s, L.LIST_TOP, L.LIST_LEFT, L.AREA_ROWS, L.AREA_COLUMNS, L.SCROLL_ROWS);
        TABLEGET(t, L.PAGE, L.ONE);
        values::assign(m, L.ONE, L.CURRENT_ROW);
        show_entry_in_current_row();
      }
      break;
    case kKeyPgUp:
      position_before_first_row();
      fill_page_backwards();
      break;
    case kKeyCtrlPgUp:
      fill_first_page();
      values::assign(m, L.ONE, L.CURRENT_ROW);
      break;
    default:
      break;
  }
  return true;
}

// Ctrl-F: the search window takes the text (the last one offered again);
// Enter moves the bar to the first record after the highlighted one, in
// the list's order, that holds it, round from the top ("from the top"
// beside "Find:"), or beeps and says "not found" leaving the bar; Esc
// closes the window.
void Browse::find_text() {
  OPENSCREEN(s, L.SEARCH_SCREEN);
  EXITKEY(s);
  EXITKEY(s, L.ESC);
  ACCEPT(s);
  bool enter = LASTKEY(s) == kKeyEnter || LASTKEY(s) == kKeyCtrlEnter;
  CLOSESCREEN(s, L.SEARCH_SCREEN);
  if (!enter) return;
  SearchNeedle needle(values::text_value(m, L.SEARCH_TEXT));
  if (needle.empty()) return;
  if (page_table_empty()) {
    BEEP(s);
    values::assign(m, L.NOT_FOUND, L.LOCATOR_ITEM);
    return;
  }
  // What the companion store keeps of each record: looked up record by
  // record for the first few (a match close by costs a lookup or two), then
  // from one pass over the whole store, by record number.
  // The store the address book holds open, else one opened for the search.
  KeptStore own(f, L.kept, true);
  const bool shared = kept != nullptr && kept->exists();
  KeptStore& store = shared ? *kept : own;
  const bool has_store = L.has_kept && (shared || (own.open().empty() && own.exists()));
  std::map<uint32_t, KeptEntry> kept;
  bool whole_store = false;
  int lookups = 0;
  KeptEntry looked_up;
  // `one_by_one`: the entry looked up by its record number, never the pass
  // over the whole store.
  auto kept_holds = [&](uint32_t n, bool one_by_one) {
    if (!has_store) return false;
    if (!one_by_one && !whole_store && ++lookups > kKeptLookups) {
      whole_store = true;
      store.for_each([&](const KeptEntry& e) {
        if (e.address != 0 && kept_entry_holds(e, needle)) kept[e.address] = e;
      });
    }
    const KeptEntry* e = nullptr;
    if (whole_store && !one_by_one) {
      auto it = kept.find(n);
      if (it != kept.end()) e = &it->second;
    } else if (store.find(n, looked_up) && kept_entry_holds(looked_up, needle)) {
      e = &looked_up;
    }
    return e != nullptr && kept_entry_belongs(*e, field_utf8(L.full_name_field), field_utf8(L.last_name_field));
  };
  // From the highlighted record: NEXT reads it again, then the ones after;
  // past the first few, the search file's candidates when it has them.
  position_at_entry(L.CURRENT_ROW);
  NEXT(f, L.file);
  const uint32_t start = static_cast<uint32_t>(POINTER(f, L.file));
  bool wrapped = false, found = false;
  int walked = 0;
  std::vector<uint32_t> candidates;
  while (true) {
    if (EOF_(f, L.file)) {
      if (wrapped) break;
      wrapped = true;
      SET(f, L.key);
    }
    NEXT(f, L.file);
    if (!no_error(m)) break;
    uint32_t n = static_cast<uint32_t>(POINTER(f, L.file));
    if (record_holds(needle) || kept_holds(n, false)) {
      found = true;
      break;
    }
    if (n == start) break;
    if (++walked == kNearbyRecords && L.has_kept && address_search_candidates(book, needle, candidates)) {
      found = first_candidate_holding(
          candidates, [&](uint32_t c) { return record_holds(needle) || kept_holds(c, true); }, start, wrapped);
      break;
    }
  }
  if (!shared) own.close();
  if (!found) {
    BEEP(s);
    refresh_page();
    values::assign(m, L.NOT_FOUND, L.LOCATOR_ITEM);
    return;
  }
  assign_number(m, POINTER(f, L.file), L.WANTED_RECORD);
  fill_page_at_wanted_record();
  values::clear(m, L.LOCATOR_TEXT, 0);
  values::assign(m, L.ZERO, L.LOCATOR_LENGTH);
  values::assign(m, wrapped ? L.FROM_TOP : L.LOCATOR_TEXT, L.LOCATOR_ITEM);
}

// Of the records numbered `candidates`, the first in the list's order after
// the record `start` whose record `holds` the text (read into the buffer
// first), else the first from the top (`wrapped`); false when none does.
// The record taken is left in the buffer.
bool Browse::first_candidate_holding(const std::vector<uint32_t>& candidates,
                                     const std::function<bool(uint32_t)>& holds, uint32_t start, bool& wrapped) {
  OpenFile* owner = nullptr;
  files::KeyState* key = f.key(L.key, &owner);
  if (key == nullptr || owner == nullptr) return false;
  const uint8_t* record = owner->record;
  auto read = [&](uint32_t n) {
    assign_number(m, n, L.WANTED_RECORD);
    GET(f, L.file, L.WANTED_RECORD);
    return no_error(m);
  };
  if (!read(start)) return false;
  const std::string start_form = files::key_form(f, *key, record);
  // The key's order: by key form, equal forms by record number.
  auto before = [](const std::string& a, uint32_t an, const std::string& b, uint32_t bn) {
    return a < b || (a == b && an < bn);
  };
  // The best after the start, and the best from the top, as (form, record).
  std::string after_form, top_form;
  uint32_t after = 0, top = 0;
  std::string form;
  for (uint32_t n : candidates) {
    if (!read(n) || !files::key_takes_record(key->components, key->declared_flags, record) || !holds(n)) continue;
    files::key_form_into(f, *key, record, form);
    if (before(start_form, start, form, n)) {
      if (after == 0 || before(form, n, after_form, after)) after_form = form, after = n;
    } else if (top == 0 || before(form, n, top_form, top)) {
      top_form = form, top = n;
    }
  }
  const uint32_t taken = after != 0 ? after : top;
  if (taken == 0) return false;
  wrapped = after == 0;
  return read(taken);
}

// Whether the record in the buffer holds the text in a searched field or
// its memo; the bytes are read where they are.
bool Browse::record_holds(const SearchNeedle& needle) {
  for (OperandNumber field : L.search_fields) {
    values::OperandDesc d = values::resolve(m, field, values::Access::Read);
    if (needle.found_in(d.storage, d.length)) return true;
  }
  const MemoState& memo = f.file(L.file, "ERROR IN NEXT").memo;
  return memo.buffer != nullptr && needle.found_in(memo.buffer, memo.length);
}

// A text field of the record as UTF-8, without its trailing blanks.
std::string Browse::field_utf8(OperandNumber field) {
  std::string text = values::text_value(m, field);
  text.erase(text.find_last_not_of(' ') + 1);
  return platform::cp437_to_utf8(text);
}

// --- Routines ------------------------------------------------------------------

// A page-table entry from the record in the buffer.
void Browse::fill_entry() {
  for (const auto& [field, member] : L.entry_from_record) values::assign(m, field, member);
  assign_number(m, POINTER(f, L.file), L.ENTRY_RECORD);
}

// The entry in the table's buffer shown in the current row. The record
// buffer is left blank, as after a page is shown.
void Browse::show_entry_in_current_row() {
  for (const auto& [member, item] : L.rows_from_entry) values::assign(m, member, item);
  values::clear(m, L.file, 0);
}

// *read next*. A NEXT that finds nothing although EOF said there was more
// (a key that holds fewer entries than the file has records) ends the
// reading as EOF would: the page never takes a row for no record.
void Browse::read_next() {
  values::assign(m, L.ZERO, L.FOUND);
  if (EOF_(f, L.file)) return;
  NEXT(f, L.file);
  if (!no_error(m)) return;
  values::assign(m, L.ONE, L.FOUND);
  fill_entry();
  TABLEADD(t, L.PAGE);
  count_entries();
  if (greater(m, L.COUNT, L.PAGE_ROWS)) {
    TABLEGET(t, L.PAGE, L.ONE);
    TABLEDELETE(t, L.PAGE);
  }
}

// *read previous*, likewise.
void Browse::read_previous() {
  values::assign(m, L.ZERO, L.FOUND);
  if (BOF_(f, L.file)) return;
  PREVIOUS(f, L.file);
  if (!no_error(m)) return;
  values::assign(m, L.ONE, L.FOUND);
  fill_entry();
  TABLEADD(t, L.PAGE, L.ONE);
  TABLEGET(t, L.PAGE, L.PAGE_ROWS_PLUS_ONE);
  TABLEDELETE(t, L.PAGE);
}

// *show page*: every entry in its row; the bar on the wanted record when
// it is on the page.
void Browse::show_page() {
  values::assign(m, L.CURRENT_ROW, L.REMEMBERED_ROW);
  count_entries();
  counted_loop(m, L.ONE, L.COUNT, kNoOperand, L.CURRENT_ROW, [&] {
    TABLEGET(t, L.PAGE, L.CURRENT_ROW);
    for (const auto& [member, item] : L.rows_from_entry) values::assign(m, member, item);
    if (equal(m, L.ENTRY_RECORD, L.WANTED_RECORD)) values::assign(m, L.CURRENT_ROW, L.REMEMBERED_ROW);
    return true;
  });
  values::assign(m, L.REMEMBERED_ROW, L.CURRENT_ROW);
  values::assign(m, L.ZERO, L.WANTED_RECORD);
  values::clear(m, L.file, 0);
}

// *fill first page*
void Browse::fill_first_page() {
  CLEARAREA(s, L.LIST_TOP, L.LIST_LEFT, L.AREA_ROWS, L.AREA_COLUMNS);
  TABLEFREE(t, L.PAGE);
  values::clear(m, L.file, -1);
  values::clear(m, L.ENTRY_RECORD, -1);
  SET(f, L.key);
  counted_loop(m, L.ONE, L.PAGE_ROWS, kNoOperand, L.CURRENT_ROW, [&] {
    read_next();
    return is(m, L.FOUND, 1);
  });
  values::assign(m, L.ONE, L.CURRENT_ROW);
  show_page();
}

// *fill last page*
void Browse::fill_last_page() {
  values::assign(m, L.CURRENT_ROW, L.KEPT_ROW);
  CLEARAREA(s, L.LIST_TOP, L.LIST_LEFT, L.AREA_ROWS, L.AREA_COLUMNS);
  TABLEFREE(t, L.PAGE);
  values::clear(m, L.file, 1);
  values::clear(m, L.ENTRY_RECORD, 1);
  SET(f, L.key);
  counted_loop(m, L.PAGE_ROWS, L.ONE, L.MINUS_ONE, L.CURRENT_ROW, [&] {
    read_previous();
    return is(m, L.FOUND, 1);
  });
  values::assign(m, L.KEPT_ROW, L.CURRENT_ROW);
  show_page();
}

// *fill page from position*
void Browse::fill_page_from_position() {
  bool was_empty = page_table_empty();
  bool last_page = false;
  counted_loop(m, L.ONE, L.PAGE_ROWS, kNoOperand, L.TIMES, [&] {
    read_next();
    if (is(m, L.FOUND, 1)) return true;
    last_page = was_empty;
    return false;
  });
  if (last_page) {
    fill_last_page();
    return;
  }
  show_page();
}

// *fill page backwards*
void Browse::fill_page_backwards() {
  counted_loop(m, L.ONE, L.PAGE_ROWS, kNoOperand, L.TIMES, [&] {
    read_previous();
    return is(m, L.FOUND, 1);
  });
  show_page();
}

// *fill page at wanted record*
void Browse::fill_page_at_wanted_record() {
  SET(f, L.key, L.key, L.WANTED_RECORD);
  if (is(m, L.WANTED_RECORD, 0)) {
    NEXT(f, L.file);
    assign_number(m, POINTER(f, L.file), L.WANTED_RECORD);
    SKIP(f, L.file, L.MINUS_ONE);
  }
  TABLEFREE(t, L.PAGE);
  fill_page_from_position();
}

// The key fields from the page-table entry `which`, and the position at
// that entry's record among equal keys.
void Browse::position_at_entry(OperandNumber which) {
  TABLEGET(t, L.PAGE, which);
  for (const auto& [member, field] : L.key_from_entry) values::assign(m, member, field);
  SET(f, L.key, L.key, L.ENTRY_RECORD);
}

// *position after last row*: reads the last row's record again, so the
// next NEXT gives the one after it.
void Browse::position_after_last_row() {
  count_entries();
  position_at_entry(L.COUNT);
  NEXT(f, L.file);
}

// *position before first row*
void Browse::position_before_first_row() {
  position_at_entry(L.ONE);
  PREVIOUS(f, L.file);
}

// *refresh page*: the page read again from its first entry.
void Browse::refresh_page() {
  position_at_entry(L.ONE);
  TABLEFREE(t, L.PAGE);
  fill_page_from_position();
}

// *load current row*: the highlighted row's record into the buffer.
void Browse::load_current_row() {
  TABLEGET(t, L.PAGE, L.CURRENT_ROW);
  GET(f, L.file, L.ENTRY_RECORD);
  values::error_code(m);
  values::pop_into(m, L.LOAD_ERROR);
}

void Browse::count_entries() {
  TABLECOUNT(t, L.PAGE);
  values::pop_into(m, L.COUNT);
}

bool Browse::page_table_empty() {
  count_entries();
  return is(m, L.COUNT, 0);
}

}  // namespace

void run_browse_list(Machine& m, AddressBook& book, const BrowseList& list) { Browse(m, book, list).run(); }

}  // namespace kestrel::app
