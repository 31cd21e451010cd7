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

// Byte positions inside records.
constexpr int kBandBufferLength = 10;          // type 45: length u16
constexpr uint32_t kNoOffset = 0xFFFFFF;

// The data offset most records carry right after their type byte.
inline uint32_t record_offset(const uint8_t* rec) { return get_offset24(rec + 1); }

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
