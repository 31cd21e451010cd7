// Declaring memory tables: the table record (type 43) and its members as a
// declaration list, in the manner of DeclarationBuilder's groups.
//
//   TableDeclaration rows(b, module);      // the table record
//   auto NAME = b.text_var(30);            // members: ordinary variables,
//   auto NUMBER = b.int32_var();           // consecutive in the entry buffer
//   OperandNumber ROWS = rows.end();       // entry length, member count and
//                                          // the control block are filled in
//
// The entry buffer is the storage of the members declared between the two
// calls (texts start blank); the control block (table_control.h) is
// allocated by end() and starts with no list, the last member's operand
// number, no current entry, position 0 and state empty. A table must have
// at least one member. Nothing else may be declared between the calls.
#pragma once

#include <cstdint>

#include "runtime/values/declaration_builder.h"

namespace kestrel::tables {

class TableDeclaration {
 public:
  TableDeclaration(values::DeclarationBuilder& b, values::Module& module);
  // The table's operand number (known from the start).
  values::OperandNumber table() const { return table_; }
  values::OperandNumber end();

 private:
  values::DeclarationBuilder& b_;
  values::Module& module_;
  values::OperandNumber table_;
  size_t record_;        // byte position of the record in the table
  size_t first_member_;  // index in module.record_starts of the first member
  uint32_t buffer_;
};

}  // namespace kestrel::tables
