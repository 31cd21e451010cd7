// Helpers shared by resolution and parameter binding: bounds-checked access
// to data areas and declaration tables, reference slots, and the natural
// storage of a declaration record.
#pragma once

#include <cstdint>

#include "runtime/values/declarations.h"
#include "runtime/values/machine.h"

namespace kestrel::values::internal {

// `size` bytes of `module`'s data area at `offset`; raises 1011 outside it.
uint8_t* data_at(Machine& m, Module& module, uint32_t offset, size_t size);
// The record at `offset` of `module`'s table; raises 1011 outside it.
const uint8_t* record_at(Machine& m, Module& module, uint32_t offset);
// The 16-byte slot of a reference parameter record (type 20).
uint8_t* reference_slot(Machine& m, const uint8_t* rec, Module& module);
// The data offset of a record's own storage, or kNoOffset when the record
// has none (constants, structures, most screen fields).
uint32_t storage_offset(const uint8_t* rec);
// The operand's record offset inside its module's table.
inline uint32_t record_offset_in(const Module& module, const uint8_t* rec) {
  return static_cast<uint32_t>(rec - module.decls.data());
}

}  // namespace kestrel::values::internal
