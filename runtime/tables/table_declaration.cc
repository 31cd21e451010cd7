/*
 * Builds a table's declaration in two steps. The constructor appends a record holding just the
 * type and buffer offset, and end() works out the rest from how far the records and the data have
 * grown since.
 */
#include "runtime/tables/table_declaration.h"

#include <cassert>
#include <vector>

#include "runtime/tables/table_control.h"

namespace kestrel::tables {

TableDeclaration::TableDeclaration(values::DeclarationBuilder& b, values::Module& module)
    : b_(b), module_(module), record_(module.decls.size()), buffer_(b.data_size()) {
  std::vector<uint8_t> r(kTableDeclSize, 0);
  r[0] = values::kTableDecl;
  values::put_offset24(&r[kTableDeclBuffer], buffer_);
  table_ = b.add_record(r);
  // Taken after the table's own record is added, so the count in end() covers the members alone.
  first_member_ = module.record_starts.size();
}

values::OperandNumber TableDeclaration::end() {
  const size_t members = module_.record_starts.size() - first_member_;
  assert(members > 0 && "a table needs a member");
  const uint16_t last_at = module_.record_starts.back();
  const auto last = static_cast<values::OperandNumber>((static_cast<uint16_t>(table_) & values::kGlobalBit) | last_at);
  // Measured before the control block is allocated, whose 13 bytes would otherwise count as part
  // of the entry.
  const uint32_t length = b_.data_size() - buffer_;
  assert(length >= 1 && length <= 0xFFFF);

  const uint32_t control = b_.allocate(kTableControlSize);
  std::vector<uint8_t> bytes(kTableControlSize, 0);
  TableControl c(bytes.data());
  c.set_list(kNoList);
  c.set_last_member(last);
  c.clear_current();
  c.set_state(TableState::Empty);
  b_.initialise(control, bytes);

  // Addressed by position, since adding members may have moved the declaration bytes.
  uint8_t* r = &module_.decls[record_];
  values::put_u16(r + kTableDeclEntryLength, static_cast<uint16_t>(length));
  values::put_u16(r + kTableDeclMembers, static_cast<uint16_t>(members));
  values::put_offset24(r + kTableDeclControl, control);
  return table_;
}

}  // namespace kestrel::tables
