/*
 * Connects a statement's table operand to its storage and its list. A statement first resolves the
 * operand with table(), then calls ready() before using t.list; the list number kept in the
 * control block is what links one statement to the next.
 */
#include "runtime/tables/table_engine.h"

#include "runtime/values/declarations.h"
#include "runtime/values/errors.h"
#include "runtime/values/resolve.h"

namespace kestrel::tables {

TableEngine::TableEngine(values::Machine& m) : m_(m) { budget_.machine_held = &m.held_bytes; }

TableEngine& install_table_engine(values::Machine& m) {
  auto engine = std::make_shared<TableEngine>(m);
  m.engines.push_back(engine);
  return *engine;
}

TableRef TableEngine::table(values::OperandNumber op, const char* statement) {
  values::ContextSwitch argument(m_, op);
  const uint8_t* d = argument.decl;
  if (d == nullptr || d[0] != values::kTableDecl) values::raise(m_, statement, values::kMissingOperand);
  TableRef t;
  t.module = argument.module;
  t.decl = d;
  const values::TableRecord declared(d);
  t.length = declared.entry_length();
  const uint32_t buffer = declared.entry_buffer(), control = declared.control();
  const size_t size = t.module->data.size();
  // Both ranges are checked before any pointer into the data area is formed.
  if (buffer + t.length > size || control + kTableControlSize > size)
    values::raise(m_, statement, values::kMissingOperand);
  t.buffer = t.module->data.data() + buffer;
  t.control = t.module->data.data() + control;
  return t;
}

bool TableEngine::ready(TableRef& t) {
  TableControl c(t.control);
  auto it = lists_.find(c.list());
  // A number that is unknown, or whose list has another entry length, is not accepted; the table
  // then gets a new empty list.
  if (it != lists_.end() && it->second->entry_length() == t.length) {
    t.list = it->second.get();
    return true;
  }
  // The list object itself is charged here and given back in free(); its blocks and array are
  // charged by EntryList.
  if (!budget_.take(sizeof(EntryList))) return false;
  const int32_t number = next_list_++;
  auto list = std::make_unique<EntryList>(t.length, budget_, steps_);
  t.list = list.get();
  lists_[number] = std::move(list);
  c.set_list(number);
  c.clear_current();
  c.set_state(TableState::Empty);
  return true;
}

void TableEngine::free(TableRef& t) {
  TableControl c(t.control);
  auto it = lists_.find(c.list());
  if (it != lists_.end()) {
    // Erasing destroys the list, which returns its entries' bytes to the budget. A table without a
    // list just has its control block reset.
    lists_.erase(it);
    budget_.give(sizeof(EntryList));
  }
  t.list = nullptr;
  c.set_list(kNoList);
  c.clear_current();
  c.set_state(TableState::Empty);
}

}  // namespace kestrel::tables
