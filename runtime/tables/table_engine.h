// The memory-table engine: the entry lists of every table of a machine,
// the memory they may take, and the resolution of a statement's table
// operand to its declaration, entry buffer and control block.
//
// A table's control block (table_control.h) names its list by a number the
// engine gives out; the lists live here until TABLEFREE or the end of the
// run (the engine is owned by the machine, install_table_engine()). A table
// reached through a reference parameter is the argument's table: its
// buffer and control block are in the argument's module, so a called
// procedure works on its caller's list.
//
// Memory: all lists share one budget (unlimited unless set_memory_limit()
// says otherwise); the bytes they hold are also counted in
// Machine::held_bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "runtime/tables/table_control.h"
#include "runtime/tables/table_list.h"
#include "runtime/values/machine.h"
#include "runtime/values/operand.h"

namespace kestrel::tables {

// A table operand resolved.
struct TableRef {
  values::Module* module = nullptr;  // owner of the declaration and the data
  const uint8_t* decl = nullptr;     // the type 43 record
  uint8_t* buffer = nullptr;         // the entry buffer
  uint16_t length = 0;               // entry length
  uint8_t* control = nullptr;        // the control block's bytes
  EntryList* list = nullptr;         // after TableEngine::ready()
};

class TableEngine {
 public:
  explicit TableEngine(values::Machine& m);
  TableEngine(const TableEngine&) = delete;
  TableEngine& operator=(const TableEngine&) = delete;

  values::Machine& machine() { return m_; }

  // The table named by `op` (a reference parameter followed to its
  // argument). Anything but a table declaration, or one whose buffer or
  // control block lies outside its data area, is the internal error 1011
  // with `statement` as the report's detail.
  TableRef table(values::OperandNumber op, const char* statement);
  // Makes sure the table has a list (creating an empty one: no current
  // entry, state empty) and sets t.list; false when the memory for it
  // cannot be had.
  bool ready(TableRef& t);
  // Releases the table's list; the control block says no list.
  void free(TableRef& t);

  void set_memory_limit(size_t bytes) { budget_.limit = bytes; }
  size_t held_bytes() const { return budget_.held; }
  // Entries reached since the engine was made (one per entry read, written
  // or probed).
  uint64_t steps() const { return steps_; }

 private:
  values::Machine& m_;
  Budget budget_;
  uint64_t steps_ = 0;
  int32_t next_list_ = 1;
  std::map<int32_t, std::unique_ptr<EntryList>> lists_;
};

// Makes a table engine owned by `m` (Machine::engines) and returns it.
TableEngine& install_table_engine(values::Machine& m);

}  // namespace kestrel::tables
