/*
 * Runs the memory-table statements against a table's entry list and its control record. Every
 * statement but TABLEFREE goes through open_table, which clears the error code and makes sure a
 * list exists; a second operand is then classed as key or position before the list is touched. The
 * control record carries the current entry and a state from one statement to the next, and
 * TABLEPUT and TABLEDELETE act only when both allow it, so their result depends on what ran before
 * them.
 */
#include "runtime/tables/table_statements.h"

#include <optional>

#include "runtime/tables/table_key.h"
#include "runtime/values/assign.h"
#include "runtime/values/declarations.h"
#include "runtime/values/errors.h"
#include "runtime/values/resolve.h"

namespace kestrel::tables {

using values::kMissingOperand;

namespace {

constexpr int kEntryNotFound = 30;      // "ENTRY NOT FOUND"
constexpr int kEntryNotAvailable = 31;  // "ENTRY NOT AVAILABLE"

bool missing(OperandNumber op) { return op == kNoOperand || op == values::kNoOperandAlt; }
bool special(OperandNumber op) { return op >= values::kNoOperandAlt && op <= kNoOperand; }

// The declaration an operand names, a reference parameter followed to its
// argument; null for the stack operands and a value passed on a stack.
const uint8_t* declaration_of(values::Machine& m, OperandNumber op, values::Module** owner) {
  // Returns before any lookup, so a value waiting on a stack stays there until int32_value reads
  // it as the position.
  if (special(op)) return nullptr;
  const uint8_t* d = values::declaration(m, op, owner);
  if (d == nullptr || d[0] != values::kReferenceParam) return d;
  // The switch supplies the argument's module and declaration, both copied out before it is
  // destroyed on return. The range test in key_of then works on the argument, not on the
  // parameter.
  values::ContextSwitch argument(m, op);
  *owner = argument.module;
  return argument.decl;
}

std::optional<KeyOrder> order_of(values::OperandKind kind) {
  using K = values::OperandKind;
  switch (kind) {
    case K::UInt8Ref: return KeyOrder::Unsigned;
    case K::Int16Ref: case K::Int32Ref: return KeyOrder::Signed;
    case K::Float64Ref: return KeyOrder::Float;
    case K::DecimalRef: return KeyOrder::Decimal;
    case K::TextRef: case K::PicturedRef: return KeyOrder::Text;
    // Kinds without an order, such as held values and screen fields, make key_of report a
    // position.
    default: return std::nullopt;
  }
}

// The key `op` stands for, or nothing when it is a position: the table
// itself or one of its members, whose bytes lie in the entry buffer.
std::optional<TableKey> key_of(TableEngine& e, const TableRef& t, OperandNumber op) {
  values::Machine& m = e.machine();
  values::Module* owner = nullptr;
  const uint8_t* d = declaration_of(m, op, &owner);
  // Declaration addresses compare meaningfully only within one module's block, so an operand of
  // another module is ruled out before the range test.
  if (d == nullptr || owner != t.module) return std::nullopt;
  // The top bit is masked off and the rest is an offset into the module's declarations: 0x8120
  // gives 0x0120.
  const auto last = static_cast<uint16_t>(TableControl(t.control).last_member()) & 0x7FFF;
  if (d < t.decl || d > t.module->decls.data() + last) return std::nullopt;
  TableKey key;
  key.locale = &m.locale;
  key.length = t.length;
  if (d == t.decl) return key;
  const values::OperandDesc member = values::resolve(m, op, values::Access::Read);
  const std::optional<KeyOrder> order = order_of(member.kind);
  // The member must lie wholly inside the entry buffer, since its distance from the buffer's start
  // becomes the key offset within the entries. With 20-byte entries, a 4-byte member at offset 18
  // would end at 22 and is refused.
  if (!order || member.storage < t.buffer || member.storage + member.length > t.buffer + t.length)
    return std::nullopt;
  key.order = *order;
  key.offset = static_cast<uint16_t>(member.storage - t.buffer);
  key.length = member.length;
  key.digits = member.int_digits;
  key.fraction = member.frac_digits;
  return key;
}

// The table of a statement with its list; false (error 8 set) when the
// list cannot be created.
bool open_table(TableEngine& e, OperandNumber table, const char* statement, TableRef& t) {
  e.machine().error_code = 0;
  t = e.table(table, statement);
  if (e.ready(t)) return true;
  e.machine().error_code = values::kInsufficientMemory;
  return false;
}

// The index counts from 0 and the position from 1. A full list has 65,535 entries, so the highest
// position still fits 16 bits.
void make_current(TableControl& c, uint32_t index) { c.set_current(static_cast<int32_t>(index), static_cast<uint16_t>(index + 1)); }

bool current_valid(const TableControl& c, const EntryList& list) {
  return c.current() >= 0 && static_cast<uint32_t>(c.current()) < list.count();
}

// TABLEGET's choice: the error it sets (0 for none); the current entry is set.
int choose_by_position(TableControl& c, const EntryList& list, int32_t p) {
  if (p >= 1 && static_cast<uint32_t>(p) <= list.count()) {
    make_current(c, static_cast<uint32_t>(p - 1));
    return 0;
  }
  // The position becomes 1 even when the list is empty and there is no current entry.
  c.set_current(list.count() > 0 ? 0 : kNoEntry, 1);
  return kEntryNotFound;
}

int choose_by_key(TableControl& c, EntryList& list, const TableKey& key, const uint8_t* buffer) {
  const SearchResult r = search(list, key, buffer);
  if (r.found == Found::None) {
    c.clear_current();
    return kEntryNotAvailable;
  }
  make_current(c, r.index);
  return r.found == Found::Exact ? 0 : kEntryNotFound;
}

// Where a keyed TABLEADD inserts: before the first greater key, after the
// last equal one, at the end when every key is smaller.
uint32_t keyed_place(EntryList& list, const TableKey& key, const uint8_t* buffer) {
  // With keys 10, 20, 20, 30, a buffer key of 20 is found at index 1 and the walk ends at 3; a key
  // of 25 gets index 3 at once, and 40 gets the count, 4. The walk relies on equal keys standing
  // next to each other.
  const SearchResult r = search(list, key, buffer);
  if (r.found == Found::None) return list.count();
  uint32_t at = r.index;
  if (r.found == Found::Exact) {
    const EntryView wanted{buffer, list.entry_length()};
    while (at < list.count() && compare_keys(key, wanted, list.entry(at)) == 0) ++at;
  }
  return at;
}

uint32_t add_place(TableEngine& e, const TableRef& t, OperandNumber where) {
  EntryList& list = *t.list;
  if (missing(where)) return list.count();
  if (const std::optional<TableKey> key = key_of(e, t, where)) return keyed_place(list, *key, t.buffer);
  // With 3 entries, positions 1 to 3 give indexes 0 to 2, while 0, 4 or a negative number appends
  // at index 3.
  const int32_t p = values::int32_value(e.machine(), where);
  return p >= 1 && static_cast<uint32_t>(p) <= list.count() ? static_cast<uint32_t>(p - 1) : list.count();
}

void push_count(TableEngine& e, int32_t value) { e.machine().int32_stack.push(value); }

}  // namespace

void TABLEFREE(TableEngine& e, OperandNumber table) {
  // Clears the error code itself instead of calling open_table, which would create a list only to
  // release it.
  e.machine().error_code = 0;
  TableRef t = e.table(table, "TABLEFREE");
  e.free(t);
}

void TABLEGET(TableEngine& e, OperandNumber table, OperandNumber which) {
  if (missing(which)) values::raise(e.machine(), "TABLEGET", kMissingOperand);
  TableRef t;
  if (!open_table(e, table, "TABLEGET", t)) return;
  TableControl c(t.control);
  const std::optional<TableKey> key = key_of(e, t, which);
  const int error = key ? choose_by_key(c, *t.list, *key, t.buffer)
                        : choose_by_position(c, *t.list, values::int32_value(e.machine(), which));
  e.machine().error_code = error;
  // The buffer is left alone here, even when a greater key has made an entry current. The failed
  // state also keeps TABLEPUT and TABLEDELETE from acting on that entry.
  if (error != 0) {
    c.set_state(TableState::GetFailed);
    return;
  }
  t.list->read(static_cast<uint32_t>(c.current()), t.buffer);
  c.set_state(TableState::Got);
}

void TABLEPUT(TableEngine& e, OperandNumber table) {
  TableRef t;
  if (!open_table(e, table, "TABLEPUT", t)) return;
  TableControl c(t.control);
  const TableState s = c.state();
  // Put is accepted here, so an entry can be written repeatedly after one get. TABLEDELETE does
  // not accept it: get, put, delete ends in error 31 with the entry still in the list.
  if ((s != TableState::Got && s != TableState::Added && s != TableState::Put) || !current_valid(c, *t.list)) {
    e.machine().error_code = kEntryNotAvailable;
    return;
  }
  if (!t.list->replace(static_cast<uint32_t>(c.current()), t.buffer)) {
    e.machine().error_code = values::kInsufficientMemory;
    c.clear_current();
    c.set_state(TableState::PutFailed);
    return;
  }
  c.set_state(TableState::Put);
}

void TABLEDELETE(TableEngine& e, OperandNumber table) {
  TableRef t;
  if (!open_table(e, table, "TABLEDELETE", t)) return;
  TableControl c(t.control);
  const TableState s = c.state();
  if ((s == TableState::Got || s == TableState::Added) && current_valid(c, *t.list)) {
    t.list->remove(static_cast<uint32_t>(c.current()));
  } else {
    e.machine().error_code = kEntryNotAvailable;
  }
  // Runs on both paths, so a second TABLEDELETE in a row finds neither a valid state nor a current
  // entry.
  c.clear_current();
  c.set_state(TableState::Deleted);
}

void TABLEADD(TableEngine& e, OperandNumber table, OperandNumber where) {
  TableRef t;
  if (!open_table(e, table, "TABLEADD", t)) return;
  TableControl c(t.control);
  const uint32_t at = add_place(e, t, where);
  if (!t.list->insert(at, t.buffer)) {
    e.machine().error_code = values::kInsufficientMemory;
    c.set_state(TableState::AddFailed);
    return;
  }
  make_current(c, at);
  c.set_state(TableState::Added);
}

void TABLESORT(TableEngine& e, OperandNumber table, OperandNumber key) {
  if (missing(key)) values::raise(e.machine(), "TABLESORT", kMissingOperand);
  TableRef t;
  if (!open_table(e, table, "TABLESORT", t)) return;
  const std::optional<TableKey> k = key_of(e, t, key);
  // The dereference below relies on raise not returning.
  if (!k) values::raise(e.machine(), "TABLESORT", kMissingOperand);
  sort_entries(*t.list, *k);
  TableControl c(t.control);
  // Sorting moves entries between indexes, so the old current index could name a different entry.
  c.clear_current();
  c.set_state(TableState::Sorted);
}

void TABLEPOSITION(TableEngine& e, OperandNumber table) {
  TableRef t;
  // A result is pushed on failure too, so the int32 stack gains one value either way.
  if (!open_table(e, table, "TABLEPOSITION", t)) return push_count(e, 0);
  push_count(e, TableControl(t.control).position());
}

void TABLECOUNT(TableEngine& e, OperandNumber table) {
  TableRef t;
  if (!open_table(e, table, "TABLECOUNT", t)) return push_count(e, 0);
  push_count(e, static_cast<int32_t>(t.list->count()));
}

}  // namespace kestrel::tables
