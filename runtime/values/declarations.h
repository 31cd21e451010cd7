// Declaration records: the fixed table of declaration types, the byte
// layouts the value machine reads, far references, and the lookup of
// modules and procedures.
//
// A declaration table is a packed sequence of records, each starting with
// its one-byte declaration type (0..56). Data offsets inside records are
// 24-bit in the three-byte form of storage.h; operand references are 16-bit
// operand numbers. The table below gives, per type, its class, base type,
// access flags and the operand kind it resolves to.
//
// Value records (after the type byte; "off" = 24-bit data offset); the
// screen items (types 9..12, 49..56) and the file structures (37, 39..41)
// have their layouts in screen_layout.h and file_layout.h:
//   TYPE   LAYOUT
//   13-16  the value (1, 2, 4, 8 bytes)      17  the value as a Float64
//   18     length u8, characters             19  picture record (width first)
//   20     expected type u8, off of the reference slot
//   21     off, length u16, member count u16, then the members
//   22-25  off                               26  off, digits u8, fraction u8
//   27     off, length u8                    28  off, picture u16
//   29     off, dimension list off, element length u16
//   30-33  off, dimension list off           34  off, dims off, digits, fraction
//   35     off, dims off, element length u8  36  off, dims off, picture u16
//   43     off of the entry buffer, entry length u16, members u16, control off
//   45     off of the line buffer, report u16, lines u16, members u16, length u16
//   46     off                               47  off, source u16, width u8
//   48     off, source u16, picture u16
//
// Program structure records (class 0):
//   1  module record: off of the module's entry in the global data area
//   7  procedure record: off of the procedure's entry (ProcedureEntry below)
//   4  procedure header, 5 function header (first record of a module's own
//      table): procedure record u16, parameter count u8, off of the
//      parameter-passed flags (0xFFFFFF when there are no parameters), then
//      one u16 operand per parameter
//
// Procedure entry (in the global data area):
//   OFFSET SIZE CONTENT
//   0      13   name, at most 12 characters, zero-terminated
//   13     1    flag: 0 = part of the program file
//   14     4    reserved, 0
//   18     4    far reference to the procedure's module (module index, offset 0)
//
// Dimension list (in the data area): count u8, then per dimension the
// highest subscript u16 and the stride in bytes u16.
//
// Far reference (32 bits): bits 24..30 the module's index in Machine::modules,
// bits 0..23 an offset (a record's offset in the module's declaration table,
// or a data offset; 0xFFFFFF = none). Never negative, so -1..-4 stay free
// for the reference slot's markers.
//
// Reference slot (16 bytes in the declaring module's data area):
//   OFFSET SIZE CONTENT
//   0      4    declaration: far reference, or -1 not passed, -2 / -3 / -4
//                the argument is a value on the Int32 / Float64 / Text stack
//   4      4    storage: far reference to the argument's data; for -2..-4 the
//                stack entry's index (0 = bottom of that stack)
//   8      4    declaration table: far reference (module index, offset 0)
//   12     4    data area: far reference (module index, offset 0)
#pragma once

#include <cstdint>
#include <string>

#include "runtime/values/operand.h"
#include "runtime/values/storage.h"

namespace kestrel::values {

class Machine;
struct Module;

constexpr int kDeclarationTypes = 57;

enum DeclarationClass : uint8_t {
  kProgramStructure = 0,
  kScreenFields = 1,
  kConstants = 2,
  kScalarVariables = 3,
  kArrayVariables = 4,
  kFileStructures = 5,
  kReportStructures = 6,
  kScreenStructures = 7,
};

// Declaration types the value machine names.
enum DeclarationTypeCode : uint8_t {
  kModuleRecord = 1,
  kProcedureHeader = 4,
  kFunctionHeader = 5,
  kProcedureRecord = 7,
  kScreenFieldAttr = 10,
  kScreenTextField = 11,
  kScreenPicturedField = 12,
  kUInt8Const = 13,
  kInt16Const = 14,
  kInt32Const = 15,
  kFloat64Const = 16,
  kDecimalConst = 17,
  kTextConst = 18,
  kPictureConst = 19,
  kReferenceParam = 20,
  kCompositeVar = 21,
  kUInt8Var = 22,
  kInt16Var = 23,
  kInt32Var = 24,
  kFloat64Var = 25,
  kDecimalVar = 26,
  kTextVar = 27,
  kPicturedVar = 28,
  kCompositeArray = 29,
  kUInt8Array = 30,
  kInt16Array = 31,
  kInt32Array = 32,
  kFloat64Array = 33,
  kDecimalArray = 34,
  kTextArray = 35,
  kPicturedArray = 36,
  kFileDecl = 37,
  kFileGroup = 38,
  kKeyDecl = 39,
  kIndexDecl = 40,
  kMemoDecl = 41,
  kTextFileDecl = 42,
  kTableDecl = 43,
  kReportDecl = 44,
  kBandDecl = 45,
  kReportByte = 46,
  kReportTextField = 47,
  kReportPicturedField = 48,
  kScreenHeader = 49,
  kScreenMultiRow = 55,
  kScreenPicturedItem = 56,
};

struct DeclarationType {
  uint8_t cls = 0;     // DeclarationClass
  uint8_t base = 0;    // 0 reference, 1..8 storage types, 9 and above object codes
  bool readable = false;
  bool writable = false;
  bool operand = false;  // resolves to an operand kind
  OperandKind kind = OperandKind::TextRef;  // when `operand` (type 20: the argument's)
};

// The fixed table; types outside 0..56 give an entry with no access.
const DeclarationType& declaration_type_info(int type);

// Structures that can be passed only by reference (files, keys, indexes,
// text files, reports, screens).
bool is_reference_only_structure(int type);

constexpr uint32_t kNoOffset = 0xFFFFFF;

// Byte positions inside the value records and program structure records
// (the table at the top), read only through the views below.
namespace value_layout {
constexpr int kType = 0;
constexpr int kDataOffset = 1;       // variables, arrays, 43, 45..48 and the memo record
constexpr int kConstantValue = 1;    // 13..17
constexpr int kTextLength = 1;       // 18; 19: the picture's width
constexpr int kTextChars = 2;        // 18
constexpr int kPictureRecord = 1;    // 19: the picture record, width first
constexpr int kExpectedType = 1;     // 20
constexpr int kSlotOffset = 2;       // 20
constexpr int kScalarDetail = 4;     // 21 length u16, 26 digits and fraction, 27 length, 28 picture
constexpr int kGroupMembers = 6;     // 21, 38, 43: member count u16
constexpr int kDimensions = 4;       // 29..36: dimension list offset
constexpr int kArrayDetail = 7;      // 29 length u16, 34 digits and fraction, 35 length, 36 picture
constexpr int kTableControl = 8;     // 43
constexpr int kBandReport = 4;       // 45
constexpr int kBandLines = 6;
constexpr int kBandMembers = 8;
constexpr int kBandBufferLength = 10;
constexpr int kFieldSource = 4;      // 47, 48
constexpr int kFieldDetail = 6;      // 47 width u8, 48 picture
constexpr int kHeaderProcedure = 1;  // 4, 5
constexpr int kParameterCount = 3;
constexpr int kPassedFlags = 4;
constexpr int kParameters = 7;
}  // namespace value_layout

// Typed views of declaration records: a record's bytes read through named
// accessors (numbers little-endian, data offsets in the form of storage.h).
// A view holds only the record's address; it is as cheap as the pointer.
class RecordView {
 public:
  explicit RecordView(const uint8_t* rec) : rec_(rec) {}
  const uint8_t* bytes() const { return rec_; }
  uint8_t type() const { return rec_[value_layout::kType]; }

 protected:
  uint8_t u8(int at) const { return rec_[at]; }
  uint16_t u16(int at) const { return get_u16(rec_ + at); }
  OperandNumber operand(int at) const { return get_i16(rec_ + at); }
  uint32_t offset24(int at) const { return get_offset24(rec_ + at); }
  const uint8_t* rec_;
};

// Constants (13..19): the value follows the type byte; a text (18) has its
// length first, a picture (19) is its picture record.
class ConstantRecord : public RecordView {
 public:
  using RecordView::RecordView;
  const uint8_t* value() const { return rec_ + value_layout::kConstantValue; }
  uint8_t text_length() const { return u8(value_layout::kTextLength); }
  const uint8_t* text() const { return rec_ + value_layout::kTextChars; }
  const uint8_t* picture() const { return rec_ + value_layout::kPictureRecord; }
  uint8_t picture_width() const { return u8(value_layout::kTextLength); }
};

// A reference parameter (20).
class ReferenceParamRecord : public RecordView {
 public:
  using RecordView::RecordView;
  uint8_t expected_type() const { return u8(value_layout::kExpectedType); }  // 0: any
  uint32_t slot_offset() const { return offset24(value_layout::kSlotOffset); }
};

// A scalar variable (21..28); each accessor after data_offset() belongs to
// the types named.
class VariableRecord : public RecordView {
 public:
  using RecordView::RecordView;
  uint32_t data_offset() const { return offset24(value_layout::kDataOffset); }
  uint16_t group_length() const { return u16(value_layout::kScalarDetail); }   // 21
  uint16_t member_count() const { return u16(value_layout::kGroupMembers); }   // 21
  uint8_t digits() const { return u8(value_layout::kScalarDetail); }           // 26
  uint8_t fraction() const { return u8(value_layout::kScalarDetail + 1); }     // 26
  uint8_t text_length() const { return u8(value_layout::kScalarDetail); }      // 27
  OperandNumber picture() const { return operand(value_layout::kScalarDetail); }  // 28
};

// An array (29..36): its data, its dimension list and its element.
class ArrayRecord : public RecordView {
 public:
  using RecordView::RecordView;
  uint32_t data_offset() const { return offset24(value_layout::kDataOffset); }
  uint32_t dimensions() const { return offset24(value_layout::kDimensions); }
  uint16_t element_length() const { return u16(value_layout::kArrayDetail); }  // 29
  uint8_t digits() const { return u8(value_layout::kArrayDetail); }             // 34
  uint8_t fraction() const { return u8(value_layout::kArrayDetail + 1); }       // 34
  uint8_t text_length() const { return u8(value_layout::kArrayDetail); }        // 35
  OperandNumber picture() const { return operand(value_layout::kArrayDetail); }  // 36
};

// A dimension list in the data area: count, then per dimension the
// highest subscript and the stride.
class DimensionList {
 public:
  explicit DimensionList(const uint8_t* p) : p_(p) {}
  static constexpr size_t size_for(int count) { return 1 + 4 * static_cast<size_t>(count); }
  int count() const { return p_[0]; }
  uint16_t highest(int i) const { return get_u16(p_ + 1 + 4 * i); }
  uint16_t stride(int i) const { return get_u16(p_ + 3 + 4 * i); }

 private:
  const uint8_t* p_;
};

// A group whose member records follow it (21, 38, 43).
class GroupRecord : public RecordView {
 public:
  using RecordView::RecordView;
  uint16_t member_count() const { return u16(value_layout::kGroupMembers); }
};

// A memory table's declaration (43).
class TableRecord : public RecordView {
 public:
  using RecordView::RecordView;
  uint32_t entry_buffer() const { return offset24(value_layout::kDataOffset); }
  uint16_t entry_length() const { return u16(value_layout::kScalarDetail); }
  uint16_t member_count() const { return u16(value_layout::kGroupMembers); }
  uint32_t control() const { return offset24(value_layout::kTableControl); }
};

// A report band (45).
class BandRecord : public RecordView {
 public:
  using RecordView::RecordView;
  uint32_t line_buffer() const { return offset24(value_layout::kDataOffset); }
  OperandNumber report() const { return operand(value_layout::kBandReport); }
  uint16_t lines() const { return u16(value_layout::kBandLines); }
  uint16_t member_count() const { return u16(value_layout::kBandMembers); }
  uint16_t buffer_length() const { return u16(value_layout::kBandBufferLength); }
};

// A band's byte, text field or pictured field (46..48).
class ReportFieldRecord : public RecordView {
 public:
  using RecordView::RecordView;
  uint32_t data_offset() const { return offset24(value_layout::kDataOffset); }
  OperandNumber source() const { return operand(value_layout::kFieldSource); }
  uint8_t width() const { return u8(value_layout::kFieldDetail); }              // 47
  OperandNumber picture() const { return operand(value_layout::kFieldDetail); }  // 48
};

// A procedure or function header (4, 5).
class HeaderRecord : public RecordView {
 public:
  using RecordView::RecordView;
  OperandNumber procedure() const { return operand(value_layout::kHeaderProcedure); }
  uint8_t parameter_count() const { return u8(value_layout::kParameterCount); }
  uint32_t passed_flags() const { return offset24(value_layout::kPassedFlags); }
  OperandNumber parameter(int p) const { return operand(value_layout::kParameters + 2 * (p - 1)); }  // from 1
};

// The data offset most records carry right after their type byte.
inline uint32_t record_offset(const uint8_t* rec) { return get_offset24(rec + value_layout::kDataOffset); }

// Far references.
constexpr uint32_t far_ref(int module_index, uint32_t offset) {
  return static_cast<uint32_t>(module_index) << 24 | (offset & 0xFFFFFF);
}
constexpr int far_module(uint32_t ref) { return static_cast<int>(ref >> 24 & 0x7F); }
constexpr uint32_t far_offset(uint32_t ref) { return ref & 0xFFFFFF; }

constexpr int32_t kSlotNotPassed = -1;
constexpr int32_t kSlotInt32 = -2;
constexpr int32_t kSlotFloat64 = -3;
constexpr int32_t kSlotText = -4;
constexpr int kSlotSize = 16;

// The four references of a slot.
struct ReferenceSlot {
  int32_t decl = kSlotNotPassed;
  uint32_t storage = 0xFFFFFFFF, table = 0xFFFFFFFF, data = 0xFFFFFFFF;
};
inline ReferenceSlot read_slot(const uint8_t* p) {
  return {get_i32(p), get_u32(p + 4), get_u32(p + 8), get_u32(p + 12)};
}
inline void write_slot(uint8_t* p, const ReferenceSlot& s) {
  put_u32(p, static_cast<uint32_t>(s.decl));
  put_u32(p + 4, s.storage);
  put_u32(p + 8, s.table);
  put_u32(p + 12, s.data);
}

// Procedure entries.
constexpr int kProcedureEntrySize = 22;
constexpr int kProcedureNameMax = 12;
constexpr int kProcedureFlag = 13;
constexpr int kProcedureModuleRef = 18;

// The module whose index is in a far reference; raises 1011 when there is none.
Module& module_at(Machine& m, int index);
// The module of a procedure record (type 7) of the global table; raises
// 20 "PROCEDURE OR FUNCTION NOT FOUND" when `procedure` is no procedure
// record and 19 "MODULE NOT FOUND" when its module does not exist.
Module& procedure_module(Machine& m, OperandNumber procedure);
// The name in a procedure's entry.
std::string procedure_name(Machine& m, OperandNumber procedure);
// A procedure record by name, or kNoOperand.
OperandNumber find_procedure(Machine& m, const std::string& name);

}  // namespace kestrel::values
