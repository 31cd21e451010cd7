// The native run-time parts of the FileControlBlock (OpenFile) and of the
// KeyControlBlock (KeyState), with the position flags and the last-operation
// codes of the file statements. file_engine.h describes how they relate to
// the declaration bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/key_file.h"
#include "runtime/files/key_form.h"
#include "runtime/files/memo_file.h"
#include "runtime/values/machine.h"
#include "runtime/values/operand.h"
#include "runtime/values/storage.h"

namespace kestrel::files {

// Position flags.
constexpr uint16_t kFirst = 0x0001;
constexpr uint16_t kLast = 0x0002;
constexpr uint16_t kInBuffer = 0x0004;
constexpr uint16_t kUnpositioned = 0x0008;
constexpr uint16_t kStayNext = 0x0020;
constexpr uint16_t kStayPrevious = 0x0040;
constexpr uint16_t kWriteThroughFlag = 0x0080;
constexpr uint16_t kSetNotRead = 0x0400;
constexpr uint16_t kReposition = 0x0800;
constexpr uint16_t kFlagsAfterOpen = kFirst | kLast | kWriteThroughFlag;

// True for the special operands -1..-6 (no operand, the stack tops, the
// last array element), which name no declaration of a file or key.
inline bool is_special_operand(values::OperandNumber op) { return op >= -6 && op <= -1; }

// Open state.
constexpr uint8_t kOpen = 0x01;
constexpr uint8_t kReadOnly = 0x80;

// SET mode.
constexpr uint8_t kNoSequence = 0;
constexpr uint8_t kFileOrder = 1;
constexpr uint8_t kKeyOrder = 2;

// Last operation.
enum LastOperation : uint8_t { kOpSet = 1, kOpGet = 2, kOpNext = 3, kOpPrevious = 4, kOpAdd = 5, kOpPut = 6, kOpDelete = 7, kOpSkip = 18 };


struct KeyState {
  values::OperandNumber op = values::kNoOperand;
  const uint8_t* decl = nullptr;  // the key record (type 39 or 40)
  int number = 0;  // key number k of the file, from 1
  bool is_index = false;
  uint8_t declared_flags = 0;
  uint16_t length = 0;
  std::vector<KeyComponent> components;
  std::string path;
  std::unique_ptr<KeyFile> file;   // open key file, or null
  std::string as_read;             // as-read key form ("" none)
  bool has_as_read = false;
  bool as_read_blank = false;
  // The as-read form is that of the file's record_as_read, not yet made
  // (as_read and as_read_blank are to be made from it first).
  bool as_read_pending = false;
  std::string remembered_form;     // remembered position
  std::string lookup_form;         // room for a search's form, kept between statements
  uint32_t remembered_record = 0;
  KeyState();
  ~KeyState();
  KeyState(KeyState&&) noexcept;
  KeyState& operator=(KeyState&&) noexcept;
};

struct OpenFile {
  // Declaration.
  const uint8_t* decl = nullptr;   // the file record (type 37)
  values::Module* module = nullptr;
  values::OperandNumber op = values::kNoOperand;
  uint8_t* image = nullptr;        // FCB header image in the data area
  uint8_t* record = nullptr;       // record buffer
  uint16_t record_buffer_length = 0;
  values::OperandNumber name_op = values::kNoOperand, owner_op = values::kNoOperand, memo_op = values::kNoOperand;
  uint16_t declared_memo_length = 0;
  std::vector<KeyState> keys;

  // FileControlBlock run-time part.
  std::string path;
  platform::Handle handle = platform::kNoHandle;
  uint16_t cipher_key = 0;
  uint8_t open_state = 0;
  uint16_t flags = kFlagsAfterOpen;
  uint16_t reserved = 0;
  uint8_t last_operation = 0;
  uint8_t prefix_status = 0;
  uint32_t prefix_link = 0;
  uint32_t in_buffer = 0;
  uint32_t position = 0;
  uint32_t records = 0, deleted = 0, free_head = 0, highest = 0, lowest = 0;
  uint8_t set_mode = kNoSequence;
  KeyState* set_key = nullptr;
  uint32_t change_time = 0, change_date = 0;
  // Header fields kept from the disk.
  uint16_t attributes = 0;         // as on disk
  uint8_t key_count = 0;
  uint16_t field_count = 0, picture_count = 0, array_count = 0;
  uint16_t record_length = 0;
  uint32_t data_offset = 0;
  uint16_t memo_length = 0;
  std::string record_label, memo_label, prefix, second_prefix;
  MemoState memo;
  // The current key position: node buffer, index and node number.
  KeyCursor cursor;
  // Room for a slot on its way to the disk, kept from one write to the next.
  std::vector<uint8_t> slot;
  // Room for a slot read from the disk, kept from one read to the next.
  std::vector<uint8_t> slot_read;
  // The record buffer as last read: the source of the keys' as-read forms
  // not yet made (KeyState::as_read_pending). It holds as_read_extent
  // bytes from the buffer's start: the buffer, and any byte after it a
  // key's form is made from.
  std::vector<uint8_t> record_as_read;
  uint32_t as_read_extent = 0;

  bool is_open() const { return open_state & kOpen; }
  bool has(uint16_t f) const { return flags & f; }
  void set(uint16_t f) { flags |= f; }
  void clear(uint16_t f) { flags &= static_cast<uint16_t>(~f); }
  uint16_t declared_attributes() const { return HeaderImage(image).attributes(); }
  uint32_t descriptor_size() const { return HeaderImage(image).descriptor_size(); }
  bool owner() const { return declared_attributes() & 0x0002; }
  bool encrypted() const { return declared_attributes() & 0x0004; }
  bool has_memo() const { return declared_attributes() & 0x0008; }
  uint32_t slot_offset(uint32_t n) const { return data_offset + (n - 1) * record_length; }
};

}  // namespace kestrel::files
