// The byte layouts of the file structure declarations: a file (type 37),
// a key (39) or index (40), and a memo (41), read and written only through
// the named offsets below. Numbers are little-endian; 24-bit data offsets
// are stored high byte first, then the low 16 bits (storage.h); operands
// are 16-bit operand numbers, -1 when absent. The records of one file
// follow each other: the file record, its memo record, then its keys.
//
// File (type 37, 12 bytes):
//   OFFSET SIZE CONTENT
//   0      1    type 37
//   1      2    record operand (the Composite of the record buffer)
//   3      2    name operand (a Text constant naming the data file)
//   5      2    owner password operand (a Text constant)
//   7      2    memo operand (the memo record, -1 = no memo)
//   9      3    data offset of the FileControlBlock's header image
//
// Memo (type 41, 18 bytes):
//   0 type 41, 1 data offset of the memo text (3), 4 memo length (2),
//   6 file operand (2), 8 open-memo state (10 bytes, zero)
//
// Key (type 39) and index (type 40), 10 + 2 x components bytes:
//   0 type, 1 data offset of the KeyControlBlock (3), 4 the value 1,
//   5 key length (2), 7 file operand (2), 9 component count (1), 10 one
//   operand (2) per component: the record field it takes
#pragma once

#include <cstdint>

#include "runtime/values/declarations.h"

namespace kestrel::values::file_layout {

constexpr int kRecordOperand = 1;
constexpr int kNameOperand = 3;
constexpr int kOwnerOperand = 5;
constexpr int kMemoOperand = 7;
constexpr int kControlOffset = 9;
constexpr int kFileSize = 12;

constexpr int kMemoText = 1;
constexpr int kMemoLength = 4;
constexpr int kMemoFileOperand = 6;
constexpr int kMemoSize = 18;

constexpr int kKeyControl = 1;
constexpr int kKeyMark = 4;
constexpr uint8_t kKeyMarkValue = 1;
constexpr int kKeyLength = 5;
constexpr int kKeyFileOperand = 7;
constexpr int kComponentCount = 9;
constexpr int kComponents = 10;
constexpr int key_size(int components) { return kComponents + 2 * components; }

}  // namespace kestrel::values::file_layout

namespace kestrel::values {

// Typed views of the three records (declarations.h's RecordView).
class FileRecord : public RecordView {
 public:
  using RecordView::RecordView;
  OperandNumber record() const { return operand(file_layout::kRecordOperand); }
  OperandNumber name() const { return operand(file_layout::kNameOperand); }
  OperandNumber owner_password() const { return operand(file_layout::kOwnerOperand); }
  OperandNumber memo() const { return operand(file_layout::kMemoOperand); }  // kNoOperand: none
  uint32_t control() const { return offset24(file_layout::kControlOffset); }
};

class MemoRecord : public RecordView {
 public:
  using RecordView::RecordView;
  uint32_t text() const { return offset24(file_layout::kMemoText); }
  uint16_t length() const { return u16(file_layout::kMemoLength); }
  OperandNumber file() const { return operand(file_layout::kMemoFileOperand); }
};

// A key (39) or an index (40).
class KeyRecord : public RecordView {
 public:
  using RecordView::RecordView;
  uint32_t control() const { return offset24(file_layout::kKeyControl); }
  uint16_t length() const { return u16(file_layout::kKeyLength); }
  OperandNumber file() const { return operand(file_layout::kKeyFileOperand); }
  int component_count() const { return u8(file_layout::kComponentCount); }
  OperandNumber component(int c) const { return operand(file_layout::kComponents + 2 * c); }  // from 0
  int size() const { return file_layout::key_size(component_count()); }
};

}  // namespace kestrel::values
