/*
 * Answers two kinds of question about a program's declarations: what a declaration type allows,
 * and which module holds a given procedure. The first comes from a table built at compile time and
 * never changed afterwards. The second starts from an operand number in the global module's
 * declaration table, goes through the procedure record to its entry in the global data area, and
 * ends with the module index in the entry's far reference. Lookups that must succeed end in raise,
 * while the name lookups report a miss with an empty string or kNoOperand.
 */
#include "runtime/values/declarations.h"

#include <array>
#include <cstring>

#include "runtime/values/errors.h"
#include "runtime/values/machine.h"

namespace kestrel::values {
namespace {

constexpr int kModuleNotFound = 19;
constexpr int kProcedureNotFound = 20;

using K = OperandKind;

// The kind given here only fills the field; with operand false it carries no meaning.
constexpr DeclarationType none(uint8_t cls, uint8_t base) { return {cls, base, false, false, false, K::TextRef}; }
constexpr DeclarationType ro(uint8_t cls, uint8_t base, K kind) { return {cls, base, true, false, true, kind}; }
constexpr DeclarationType rw(uint8_t cls, uint8_t base, K kind) { return {cls, base, true, true, true, kind}; }

constexpr std::array<DeclarationType, kDeclarationTypes> build_table() {
  std::array<DeclarationType, kDeclarationTypes> t{};
  for (int i = 0; i <= 8; ++i) t[i] = none(0, static_cast<uint8_t>(26 + i));
  t[9] = none(1, 11);
  t[10] = rw(1, 35, K::ScreenText);
  t[11] = rw(1, 7, K::ScreenText);
  t[12] = rw(1, 8, K::ScreenPictured);
  t[13] = ro(2, 2, K::UInt8Ref);
  t[14] = ro(2, 3, K::Int16Ref);
  t[15] = ro(2, 4, K::Int32Ref);
  t[16] = ro(2, 5, K::Float64Ref);
  // A decimal constant resolves to Float64Ref, unlike types 26 and 34, because its record holds
  // the value as a Float64.
  t[17] = ro(2, 6, K::Float64Ref);
  t[18] = ro(2, 7, K::TextRef);
  t[19] = ro(2, 8, K::PicturedRef);
  t[20] = rw(3, 0, K::TextRef);
  t[21] = rw(3, 1, K::TextRef);
  t[22] = rw(3, 2, K::UInt8Ref);
  t[23] = rw(3, 3, K::Int16Ref);
  t[24] = rw(3, 4, K::Int32Ref);
  t[25] = rw(3, 5, K::Float64Ref);
  t[26] = rw(3, 6, K::DecimalRef);
  t[27] = rw(3, 7, K::TextRef);
  t[28] = rw(3, 8, K::PicturedRef);
  t[29] = rw(4, 1, K::TextRef);
  t[30] = rw(4, 2, K::UInt8Ref);
  t[31] = rw(4, 3, K::Int16Ref);
  t[32] = rw(4, 4, K::Int32Ref);
  t[33] = rw(4, 5, K::Float64Ref);
  t[34] = rw(4, 6, K::DecimalRef);
  t[35] = rw(4, 7, K::TextRef);
  t[36] = rw(4, 8, K::PicturedRef);
  t[37] = none(5, 19);
  t[38] = none(5, 20);
  t[39] = none(5, 21);
  t[40] = none(5, 24);
  t[41] = rw(5, 25, K::TextRef);
  t[42] = none(5, 22);
  t[43] = rw(5, 23, K::TextRef);
  t[44] = none(6, 9);
  t[45] = rw(6, 10, K::TextRef);
  t[46] = rw(6, 2, K::UInt8Ref);
  t[47] = rw(6, 7, K::TextRef);
  t[48] = rw(6, 8, K::PicturedRef);
  for (int i = 49; i <= 55; ++i) t[i] = none(7, static_cast<uint8_t>(12 + i - 49));
  t[56] = rw(7, 36, K::ScreenPictured);
  return t;
}

constexpr std::array<DeclarationType, kDeclarationTypes> kTable = build_table();
constexpr DeclarationType kUnknown = none(0xFF, 0xFF);

}  // namespace

const DeclarationType& declaration_type_info(int type) {
  return type >= 0 && type < kDeclarationTypes ? kTable[static_cast<size_t>(type)] : kUnknown;
}

// The class can't decide this: types 38, 41 and 43 share class 5 with the file types listed here,
// yet give false.
bool is_reference_only_structure(int type) {
  switch (type) {
    case kFileDecl: case kKeyDecl: case kIndexDecl: case kTextFileDecl: case kReportDecl: case kScreenHeader:
      return true;
    default:
      return false;
  }
}

Module& module_at(Machine& m, int index) {
  if (index < 0 || static_cast<size_t>(index) >= m.modules.size() || !m.modules[static_cast<size_t>(index)])
    raise(m, "", kMissingOperand);
  return *m.modules[static_cast<size_t>(index)];
}

namespace {

// The procedure's entry in the global data area, or null.
const uint8_t* procedure_entry(Machine& m, OperandNumber procedure) {
  Module* g = m.global();
  if (!g || procedure == kNoOperand || !(static_cast<uint16_t>(procedure) & kGlobalBit)) return nullptr;
  size_t at = static_cast<uint16_t>(procedure) & 0x7FFF;
  // The four bytes are the type byte and the 24-bit offset, so record_offset stays inside the
  // table.
  if (at + 4 > g->decls.size() || g->decls[at] != kProcedureRecord) return nullptr;
  uint32_t offset = record_offset(&g->decls[at]);
  // A 24-bit offset plus 22 can't wrap in 32 bits, so this one test keeps the whole entry inside
  // the data area.
  if (offset + kProcedureEntrySize > g->data.size()) return nullptr;
  return &g->data[offset];
}

}  // namespace

Module& procedure_module(Machine& m, OperandNumber procedure) {
  const uint8_t* entry = procedure_entry(m, procedure);
  if (!entry) raise(m, "", kProcedureNotFound);
  // far_module masks to seven bits, so the index is 0 to 127 and only the upper bound needs a
  // test; 0x02000000 gives module 2.
  int index = far_module(get_u32(entry + kProcedureModuleRef));
  if (static_cast<size_t>(index) >= m.modules.size() || !m.modules[static_cast<size_t>(index)])
    raise(m, procedure_name(m, procedure), kModuleNotFound);
  return *m.modules[static_cast<size_t>(index)];
}

std::string procedure_name(Machine& m, OperandNumber procedure) {
  const uint8_t* entry = procedure_entry(m, procedure);
  if (!entry) return "";
  size_t n = strnlen(reinterpret_cast<const char*>(entry), kProcedureNameMax);
  return std::string(reinterpret_cast<const char*>(entry), n);
}

OperandNumber find_procedure(Machine& m, const std::string& name) {
  Module* g = m.global();
  if (!g) return kNoOperand;
  // Records are variable-length and carry no length of their own: the
  // module's list of record starts (kept by the builder) is walked.
  for (uint16_t at : g->record_starts) {
    // The start offset gets the global bit so that procedure_name accepts it and masks it off
    // again; the first exact match wins.
    auto n = static_cast<OperandNumber>(kGlobalBit | at);
    if (g->decls[at] == kProcedureRecord && procedure_name(m, n) == name) return n;
  }
  return kNoOperand;
}

}  // namespace kestrel::values
