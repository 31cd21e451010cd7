// Clearing by declaration type:
//
//   OPERAND                        BLANK (how = 0)   LOWEST (how < 0)       HIGHEST (how > 0)
//   UInt8                          0                 0                      255
//   Int16                          0                 -32767                 32767
//   Int32                          0                 -2147483647            2147483647
//   Float64                        0.0               -1.7976931348623E+308  +1.7976931348623E+308
//   Decimal                        every byte 0      every byte 0x99,       every byte 0x99,
//                                                    sign nibble 8          sign nibble 0
//   Text, PicturedText, screen     blanks            0x00 bytes             0xFF bytes
//   and report fields              (255 characters assigned; pictured ones without the picture)
//   memo of a file                 every byte blank, 0x00 or 0xFF
//   Composite, file group,         each member in turn, nested groups walked through their members
//   memory table                   (a group declared without members: its bytes, as a text)
//   array                          every element, over all subscripts
//   file                           its record, then its memo (when it has one)
//
// Constants and other structures are left unchanged.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/values/assign.h"
#include "runtime/values/assign_internal.h"
#include "runtime/values/declarations.h"
#include "runtime/values/errors.h"
#include "runtime/values/file_layout.h"
#include "runtime/values/resolve.h"
#include "runtime/values/storage.h"

namespace kestrel::values {

namespace {

constexpr double kFloat64Highest = 1.7976931348623E+308;

uint8_t fill_byte(int how) { return how == 0 ? ' ' : (how < 0 ? 0x00 : 0xFF); }

bool is_group(uint8_t type) { return type == kCompositeVar || type == kFileGroup || type == kTableDecl; }

uint8_t* bytes_at(Machine& m, Module& module, uint32_t offset, size_t size) {
  if (static_cast<size_t>(offset) + size > module.data.size()) raise(m, "", kMissingOperand);
  return module.data.data() + offset;
}

// The operand number of a record of `module` while `module` is current.
OperandNumber operand_of(Machine& m, const Module& module, const uint8_t* rec) {
  const auto offset = static_cast<uint16_t>(rec - module.decls.data());
  return static_cast<OperandNumber>(&module == m.global() ? (kGlobalBit | offset) : offset);
}

void clear_decimal(uint8_t* p, int width, int how) {
  std::memset(p, how == 0 ? 0x00 : 0x99, static_cast<size_t>(width));
  if (how != 0) p[0] = static_cast<uint8_t>((p[0] & 0x0F) | (how < 0 ? 0x80 : 0x00));
}

void clear_record(Machine& m, Module& module, const uint8_t* rec, int how);

// The index in record_starts after the record at `index` and, for a
// group, after all its members.
size_t skip_record(const Module& module, size_t index) {
  const uint8_t* rec = module.decls.data() + module.record_starts[index];
  size_t next = index + 1;
  if (!is_group(rec[0])) return next;
  for (int k = GroupRecord(rec).member_count(); k > 0 && next < module.record_starts.size(); --k)
    next = skip_record(module, next);
  return next;
}

void clear_group(Machine& m, Module& module, const uint8_t* rec, int how) {
  const auto& starts = module.record_starts;
  const auto offset = static_cast<uint16_t>(rec - module.decls.data());
  const auto at = std::lower_bound(starts.begin(), starts.end(), offset);
  const int members = GroupRecord(rec).member_count();
  if (members == 0 || at == starts.end() || *at != offset) {
    // No members to walk: a Composite is cleared as the text it is.
    if (rec[0] == kCompositeVar) {
      const VariableRecord composite(rec);
      std::memset(bytes_at(m, module, composite.data_offset(), composite.group_length()), fill_byte(how),
                  composite.group_length());
    }
    return;
  }
  size_t next = static_cast<size_t>(at - starts.begin()) + 1;
  for (int k = 0; k < members && next < starts.size(); ++k) {
    clear_record(m, module, module.decls.data() + starts[next], how);
    next = skip_record(module, next);
  }
}

// One element descriptor of an array record; its storage is set per element.
OperandDesc array_element(Machine& m, Module& module, const uint8_t* rec, size_t& size) {
  OperandDesc d;
  d.kind = declaration_type_info(rec[0]).kind;
  d.decl = rec;
  d.module = &module;
  const ArrayRecord array(rec);
  switch (array.type()) {
    case kCompositeArray: size = array.element_length(); break;
    case kUInt8Array: size = 1; break;
    case kInt16Array: size = 2; break;
    case kInt32Array: size = 4; break;
    case kFloat64Array: size = 8; break;
    case kDecimalArray:
      d.int_digits = array.digits();
      d.frac_digits = array.fraction();
      size = static_cast<size_t>(decimal_width(d.int_digits, d.frac_digits));
      break;
    case kTextArray: size = array.text_length(); break;
    default: {  // PicturedText: the display width of its picture (a type 19 record)
      const uint8_t* picture = declaration(m, array.picture());
      size = picture ? ConstantRecord(picture).picture_width() : 0;
      d.kind = OperandKind::PicturedRef;
    }
  }
  d.length = static_cast<uint16_t>(size);
  return d;
}

void clear_array(Machine& m, Module& module, const uint8_t* rec, int how) {
  size_t size = 0;
  OperandDesc element = array_element(m, module, rec, size);
  const ArrayRecord array(rec);
  const int count = *bytes_at(m, module, array.dimensions(), 1);
  const DimensionList dims(bytes_at(m, module, array.dimensions(), DimensionList::size_for(count)));
  std::vector<int> sub(static_cast<size_t>(count), 1);
  for (int i = 0; i < count; ++i)
    if (dims.highest(i) == 0) return;  // no elements at all
  for (;;) {
    uint32_t offset = array.data_offset();
    for (int i = 0; i < count; ++i) offset += static_cast<uint32_t>(sub[static_cast<size_t>(i)] - 1) * dims.stride(i);
    element.storage = bytes_at(m, module, offset, size);
    clear_desc(m, element, how);
    int i = count - 1;  // the last subscript varies fastest
    while (i >= 0 && sub[static_cast<size_t>(i)] == dims.highest(i)) sub[static_cast<size_t>(i--)] = 1;
    if (i < 0) return;
    ++sub[static_cast<size_t>(i)];
  }
}

// One case per declaration type that clears.
void clear_record(Machine& m, Module& module, const uint8_t* rec, int how) {
  switch (rec[0]) {
    case kCompositeVar:
    case kFileGroup:
    case kTableDecl: clear_group(m, module, rec, how); return;
    case kFileDecl: {
      const FileRecord file(rec);
      clear(m, file.record(), how);
      const OperandNumber memo = file.memo();
      if (memo != kNoOperand) clear(m, memo, how);
      return;
    }
    case kMemoDecl: {
      const MemoRecord memo(rec);
      std::memset(bytes_at(m, module, memo.text(), memo.length()), fill_byte(how), memo.length());
      return;
    }
    case kCompositeArray: case kUInt8Array: case kInt16Array: case kInt32Array:
    case kFloat64Array: case kDecimalArray: case kTextArray: case kPicturedArray:
      clear_array(m, module, rec, how);
      return;
    case kScreenFieldAttr: case kScreenTextField: case kScreenPicturedField: case kScreenPicturedItem:
    case kUInt8Var: case kInt16Var: case kInt32Var: case kFloat64Var: case kDecimalVar: case kTextVar:
    case kPicturedVar: case kReportByte: case kReportTextField: case kReportPicturedField: {
      OperandDesc d = resolve(m, operand_of(m, module, rec), Access::Write);
      clear_desc(m, d, how);
      return;
    }
    default: return;  // constants and other structures
  }
}

}  // namespace

void clear_desc(Machine& m, OperandDesc& d, int how) {
  using internal::write_value;
  const int code = static_cast<int>(d.kind);
  if (d.kind == OperandKind::DecimalHeld || d.kind == OperandKind::DecimalRef) {
    uint8_t* p = d.kind == OperandKind::DecimalHeld ? d.packed : d.storage;
    int digits, fraction;
    internal::decimal_digits(d, digits, fraction);
    clear_decimal(p, decimal_width(digits, fraction), how);
  } else if (code <= 4) {
    write_value(m, d, internal::float64_value_of(how == 0 ? 0.0 : (how < 0 ? -kFloat64Highest : kFloat64Highest)));
  } else if (code <= 7) {
    write_value(m, d, internal::int32_value_of(how == 0 ? 0 : (how < 0 ? -2147483647 : 2147483647)));
  } else if (code <= 9) {
    write_value(m, d, internal::int16_value_of(static_cast<int16_t>(how == 0 ? 0 : (how < 0 ? -32767 : 32767))));
  } else if (code <= 11) {
    write_value(m, d, internal::int16_value_of(how > 0 ? 255 : 0));
  } else if (d.kind == OperandKind::TextRef || d.kind == OperandKind::PicturedRef) {
    std::memset(d.storage, fill_byte(how), d.length);  // as assigning 255 of them, at any length
  } else {
    write_value(m, d, internal::text_value_of(std::string(255, static_cast<char>(fill_byte(how)))));
  }
}

void clear(Machine& m, OperandNumber op, int how) {
  if (op >= kNoOperandAlt && op <= kNoOperand) {  // the stack tops, the subscripted element, none
    OperandDesc d = resolve(m, op, Access::Write);
    clear_desc(m, d, how);
    return;
  }
  ContextSwitch context(m, op);
  if (!context.decl) {  // a reference parameter bound to a value on a stack
    OperandDesc d = resolve(m, op, Access::Write);
    clear_desc(m, d, how);
    return;
  }
  clear_record(m, *context.module, context.decl, how);
}

}  // namespace kestrel::values
