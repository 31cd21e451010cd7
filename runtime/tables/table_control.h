// Memory tables as declared: the table declaration record (type 43), the
// table's control block (TableControl) in the owning module's data area,
// and the states a table statement leaves behind.
//
// Table declaration (11 bytes, followed by its member declarations, which
// are ordinary variables whose storage lies in the entry buffer):
//   OFFSET SIZE CONTENT
//   0      1    type, 43
//   1      3    data offset of the entry buffer
//   4      2    entry length in bytes
//   6      2    number of member declarations that follow
//   8      3    data offset of the control block
//
// Control block (13 bytes in the same data area):
//   OFFSET SIZE CONTENT
//   0      4    list: the engine's number of the table's entry list; -1 none
//   4      2    operand number of the last member (bounds the keys)
//   6      4    current entry: its index in the list (0 = first); -1 none
//   10     2    current position, counted from 1; 0 none (unsigned)
//   12     1    state (TableState)
// Its initial contents are list -1, the last member, current -1, position 0
// and state empty (table_declaration.h writes them).
#pragma once

#include <cstdint>

#include "runtime/values/declarations.h"
#include "runtime/values/operand.h"
#include "runtime/values/storage.h"

namespace kestrel::tables {

constexpr int kTableDeclBuffer = values::value_layout::kDataOffset;
constexpr int kTableDeclEntryLength = values::value_layout::kScalarDetail;
constexpr int kTableDeclMembers = values::value_layout::kGroupMembers;
constexpr int kTableDeclControl = values::value_layout::kTableControl;
constexpr int kTableDeclSize = 11;

constexpr int kControlList = 0;
constexpr int kControlLastMember = 4;
constexpr int kControlCurrent = 6;
constexpr int kControlPosition = 10;
constexpr int kControlState = 12;
constexpr int kTableControlSize = 13;

constexpr int32_t kNoList = -1;
constexpr int32_t kNoEntry = -1;
// The most entries a list holds.
constexpr uint32_t kMaxTableEntries = 65535;

enum class TableState : uint8_t {
  Empty = 0,
  Got = 1,
  Added = 2,
  Put = 3,
  Deleted = 4,
  Sorted = 5,
  GetFailed = 51,
  AddFailed = 52,
  PutFailed = 53,
};

// A view of a control block's bytes.
class TableControl {
 public:
  explicit TableControl(uint8_t* bytes) : p_(bytes) {}

  int32_t list() const { return values::get_i32(p_ + kControlList); }
  void set_list(int32_t list) { values::put_u32(p_ + kControlList, static_cast<uint32_t>(list)); }
  values::OperandNumber last_member() const { return values::get_i16(p_ + kControlLastMember); }
  void set_last_member(values::OperandNumber op) {
    values::put_u16(p_ + kControlLastMember, static_cast<uint16_t>(op));
  }
  int32_t current() const { return values::get_i32(p_ + kControlCurrent); }
  uint16_t position() const { return values::get_u16(p_ + kControlPosition); }
  TableState state() const { return static_cast<TableState>(p_[kControlState]); }
  void set_state(TableState s) { p_[kControlState] = static_cast<uint8_t>(s); }

  // The current entry (an index, or kNoEntry) and its position together.
  void set_current(int32_t entry, uint16_t position) {
    values::put_u32(p_ + kControlCurrent, static_cast<uint32_t>(entry));
    values::put_u16(p_ + kControlPosition, position);
  }
  void clear_current() { set_current(kNoEntry, 0); }

 private:
  uint8_t* p_;
};

}  // namespace kestrel::tables
