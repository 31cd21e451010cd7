// The memory-table statements: TABLEFREE, TABLEGET, TABLEPUT, TABLEDELETE,
// TABLEADD, TABLESORT, TABLEPOSITION and TABLECOUNT.
//
// Each takes operand numbers, the table first (a table declaration, or a
// reference parameter passed one). It sets the error code to 0, finds the
// table's list (creating an empty one at the first statement; error 8 when
// that memory cannot be had, and TABLECOUNT and TABLEPOSITION then push 0),
// and does its one thing. Failures are error codes: 8 "INSUFFICIENT MEMORY",
// 30 "ENTRY NOT FOUND", 31 "ENTRY NOT AVAILABLE"; a missing `which` or
// `key` operand, a TABLESORT key that is neither the table nor one of its
// members, or a table operand that is no table, is the internal error 1011.
//
// Position or key: the second operand of TABLEGET and TABLEADD is a key
// when it is the table itself or one of its members (its declaration lies
// between the table's and the last member's, inclusive); its value is the
// one in the entry buffer. Anything else is a position, read as an Int32.
//
//   statement                    success                          failure
//   TABLEGET(t, position p)      entry p current, copied to the   p outside 1..count: 30, buffer kept,
//                                buffer (blank-padded), got       entry 1 current, position 1, get failed
//   TABLEGET(t, key)             first entry with that key        greater key exists: 30, that entry
//                                current and copied, got          current; none: 31, no current; get failed
//   TABLEPUT(t)                  after got, added or put: the     otherwise 31, nothing changes; no
//                                current entry := buffer, put     memory: 8, entry kept, no current, put failed
//   TABLEDELETE(t)               after got or added: removes      otherwise 31, nothing removed;
//                                the current entry                either way no current, state deleted
//   TABLEADD(t)                  appends                          full (65,535) or no memory: 8, nothing
//   TABLEADD(t, position p)      before entry p (1..count),       inserted, current kept, add failed
//                                else appends
//   TABLEADD(t, key)             before the first greater key;
//                                after the last equal key; else
//                                appends. New entry current, added
//   TABLESORT(t, key)            ascending by (key, previous order); no current entry, state sorted
//   TABLEFREE(t)                 releases the list; no current entry, state empty
//   TABLEPOSITION(t)             pushes the current position (0 for none) as an Int32
//   TABLECOUNT(t)                pushes the number of entries as an Int32
//
// Placement and failures decided here: a keyed TABLEADD among equal keys
// goes after the last of them, so entries added with equal keys stay in the
// order they were added; a TABLEPUT that finds no memory leaves the entry
// as it was (the new contents are built apart and only then take its
// place); TABLESORT works in place and cannot run out of memory.
#pragma once

#include "runtime/tables/table_engine.h"
#include "runtime/values/operand.h"

namespace kestrel::tables {

using values::kNoOperand;
using values::OperandNumber;

void TABLEFREE(TableEngine& e, OperandNumber table);
void TABLEGET(TableEngine& e, OperandNumber table, OperandNumber which);
void TABLEPUT(TableEngine& e, OperandNumber table);
void TABLEDELETE(TableEngine& e, OperandNumber table);
void TABLEADD(TableEngine& e, OperandNumber table, OperandNumber where = kNoOperand);
void TABLESORT(TableEngine& e, OperandNumber table, OperandNumber key);
void TABLEPOSITION(TableEngine& e, OperandNumber table);
void TABLECOUNT(TableEngine& e, OperandNumber table);

}  // namespace kestrel::tables
