// Builds a module's declaration table and data area as a declaration list:
// each call appends one record (declarations.h gives the layouts) and, for a
// variable, allocates its storage at the next free data offset; the result
// is the record's operand number (bit 15 set for the global table).
//
//   DeclarationBuilder b(module, /*is_global=*/false);
//   b.procedure_header(proc, 1);
//   auto NAME = b.parameter(b.reference_param(kTextVar));
//   auto COUNT = b.int16_var();
//   b.begin_group();  auto A = b.text_var(10);  auto B = b.int32_var();
//   auto GROUP = b.end_group();
//   b.finish();
//
// Storage starts zero, except texts (blanks), reference slots (not passed),
// dimension lists and procedure entries. finish() sizes the data area; the
// module's vectors never change size afterwards, so pointers into them stay
// valid for the whole run. Nothing may be added after finish().
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "runtime/values/declarations.h"
#include "runtime/values/machine.h"

namespace kestrel::values {

class DeclarationBuilder {
 public:
  // An array element: its declaration type (29..36) and what that type
  // carries after the dimension list.
  struct Element {
    uint8_t type = kInt16Array;
    uint16_t size = 2;         // bytes of one element
    uint16_t length = 0;       // Composite / Text elements
    uint8_t digits = 0, fraction = 0;  // Decimal elements
    OperandNumber picture = kNoOperand;  // PicturedText elements
    static Element uint8() { return {kUInt8Array, 1}; }
    static Element int16() { return {kInt16Array, 2}; }
    static Element int32() { return {kInt32Array, 4}; }
    static Element float64() { return {kFloat64Array, 8}; }
    static Element decimal(int d, int f);
    static Element text(int length);
    static Element composite(int length);
    // `width`: the display width of `picture`.
    static Element pictured(OperandNumber picture, int width);
  };

  DeclarationBuilder(Module& m, bool is_global);

  // Generic records: a zero-filled data area of `bytes`, and a record
  // appended as given (type byte first).
  uint32_t allocate(uint32_t bytes);
  OperandNumber add_record(const std::vector<uint8_t>& record);
  // Initial bytes of the data area at `offset` (applied by finish()).
  void initialise(uint32_t offset, std::vector<uint8_t> bytes);
  void initialise(uint32_t offset, uint32_t count, uint8_t byte);
  // The operand number the next record will get; the next free data offset.
  OperandNumber next_operand() const;
  uint32_t data_size() const { return data_size_; }
  Module& module() { return module_; }
  bool is_global() const { return global_; }

  // Scalar variables with storage of their own.
  OperandNumber uint8_var() { return scalar(kUInt8Var, allocate(1)); }
  OperandNumber int16_var() { return scalar(kInt16Var, allocate(2)); }
  OperandNumber int32_var() { return scalar(kInt32Var, allocate(4)); }
  OperandNumber float64_var() { return scalar(kFloat64Var, allocate(8)); }
  OperandNumber decimal_var(int digits, int fraction);
  OperandNumber text_var(int length);
  // `width` 0: the display width of `picture`, which must be in this table.
  OperandNumber pictured_var(OperandNumber picture, int width = 0);

  // Variables over storage that already exists (views such as the fields of
  // a record buffer or an array over a memo buffer).
  OperandNumber uint8_var_at(uint32_t offset) { return scalar(kUInt8Var, offset); }
  OperandNumber int16_var_at(uint32_t offset) { return scalar(kInt16Var, offset); }
  OperandNumber int32_var_at(uint32_t offset) { return scalar(kInt32Var, offset); }
  OperandNumber float64_var_at(uint32_t offset) { return scalar(kFloat64Var, offset); }
  OperandNumber decimal_var_at(uint32_t offset, int digits, int fraction);
  OperandNumber text_var_at(uint32_t offset, int length);
  OperandNumber pictured_var_at(uint32_t offset, OperandNumber picture);

  // Constants (their values live in the record).
  OperandNumber uint8_const(uint8_t v);
  OperandNumber int16_const(int16_t v);
  OperandNumber int32_const(int32_t v);
  OperandNumber float64_const(double v);
  OperandNumber decimal_const(double v);
  OperandNumber text_const(const std::string& text);  // at most 255 characters
  // A picture (type 19): `picture_record` is its bytes from the width on.
  OperandNumber picture(const std::vector<uint8_t>& picture_record);

  // A Composite (type 21) over the members declared until end_group(); the
  // members get consecutive storage. Groups nest. Both return the group.
  OperandNumber begin_group();
  OperandNumber end_group();

  // An array (types 29..36) of `dims` highest subscripts, laid out with the
  // last subscript varying fastest.
  OperandNumber array(const Element& element, std::initializer_list<uint16_t> dims);
  OperandNumber array_at(uint32_t offset, const Element& element, std::initializer_list<uint16_t> dims);

  // A reference parameter (type 20) with its 16-byte slot; expected type 0
  // accepts any argument.
  OperandNumber reference_param(uint8_t expected_type = 0);

  // Global table: a module record (its entry is the module's file name) and
  // a procedure record whose entry names the procedure and its module.
  OperandNumber module_record(const std::string& file_name);
  OperandNumber procedure_record(const std::string& name, int module_index);

  // A module's own table: the header must be its first record; then each
  // parameter, in order, is declared through parameter(). A module that
  // holds several procedures adds a header for each further procedure
  // (the procedures' code is then given in Module::procedures).
  void procedure_header(OperandNumber procedure_record, int parameter_count, bool function = false);
  OperandNumber parameter(OperandNumber declared);

  // Sizes the data area and writes the initial bytes.
  void finish();

 private:
  OperandNumber scalar(uint8_t type, uint32_t offset);
  OperandNumber with_offset(uint8_t type, uint32_t offset, std::initializer_list<uint8_t> tail);
  OperandNumber array_record(uint32_t offset, const Element& element, std::initializer_list<uint16_t> dims);
  int picture_width(OperandNumber picture) const;

  struct OpenGroup {
    size_t record = 0;       // byte position of the group's record
    uint32_t start = 0;      // its first data offset
    uint16_t members = 0;
  };

  Module& module_;
  bool global_;
  bool finished_ = false;
  uint32_t data_size_ = 0;
  std::vector<OpenGroup> groups_;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> inits_;
  size_t header_ = SIZE_MAX;  // byte position of the procedure header
  int header_params_ = 0, params_bound_ = 0;
};

}  // namespace kestrel::values
