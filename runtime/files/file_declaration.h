// File declarations as a declaration list: a declared file with its record
// fields, pictures, memo and keys becomes the records of the declaration
// table (file 37, record Composite 21 with its fields, memo 41, keys 39 and
// indexes 40) and the FileControlBlock's header image and descriptor block
// in the data area, exactly as the engine and the data file expect them.
//
//   FileDeclaration address = declare_file(builder, "ADDRESS.DAT", "ADD")
//       .attributes(kCreate | kReclaim | kMemo).record_label("RECORD").memo_label("NOTES")
//       .text("ADD:FULL_NAME", 30).pictured("ADD:HPHONE", "p(###) ###-####p")
//       .memo("NOTES", 160).key("ADD:NAME_KEY", 0x30, {"ADD:LAST_NAME", "ADD:FULL_NAME"})
//       .done();
//
// Records, in table order: the name constant, the owner password constant,
// the pictures, the record Composite and its fields, then the file record
// followed directly by its memo and its keys.
//
// Data area (at the FCB's data offset; the run-time part of the control
// block is native, in the engine's OpenFile):
//   OFFSET SIZE CONTENT
//   0      2    attributes
//   2      4    descriptor-block size (pictures counted as 2 + text length)
//   6      4    data offset (0; set by OPEN and CREATE)
//   10     2    field count
//   12     2    picture count
//   14     2    array count
//   16     2    record length including the 5-byte record prefix
//   18     1    key count (keys and indexes)
//   19     12   record label
//   31     12   memo label
//   43     3    file prefix
//   46     3    second prefix (blank)
//   49     2    reserved word (0)
//   51     2    memo length (0; set by CREATE from the memo, by OPEN from the header)
//   53     ...  descriptor block, declaration form (files with kCreate only):
//                field descriptors (27 bytes), key descriptors (19 bytes, each
//                followed by its 6-byte component descriptors), pictures (16-bit
//                text length, then the text)
// Key control block (4 bytes per key, at the key record's data offset):
//   0 2 handle (unused: the key file is native), 2 1 declared key flags,
//   3 1 open mark.
//
// Descriptors:
//   field (27): 0 type code (3 text, 4 pictured text; 1 composite, 5 UInt8,
//     6 Int16, 7 Int32, 8 Float64, 9 Decimal for other storage types), 1 name
//     (16), 17 offset in the record buffer (2), 19 length (2), 21 four zero
//     bytes, 25 picture number (2, 1-based; 0 none)
//   key (19): 0 component count, 1 name (16), 17 key flags, 18 key length;
//   component (6): 0 type code, 1 field number (2), 3 offset (2), 5 length.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "runtime/files/data_file_format.h"
#include "runtime/files/key_form.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/file_layout.h"
#include "runtime/values/storage.h"

namespace kestrel::files {

constexpr uint32_t kImageSize = 53;
constexpr uint32_t kFieldDescriptorSize = 27;
constexpr uint32_t kKeyDescriptorSize = 19;
constexpr uint32_t kComponentDescriptorSize = 6;
constexpr uint32_t kKeyControlSize = 4;
constexpr int kKeyControlFlags = 2;  // the declared key flags in the key control block


// Byte positions in the header image and in a key descriptor (the tables
// above).
namespace image_layout {
constexpr int kAttributes = 0;
constexpr int kDescriptorSize = 2;
constexpr int kDataOffset = 6;
constexpr int kFieldCount = 10;
constexpr int kPictureCount = 12;
constexpr int kArrayCount = 14;
constexpr int kRecordLength = 16;
constexpr int kKeyCount = 18;
constexpr int kRecordLabel = 19;
constexpr int kMemoLabel = 31;
constexpr int kFilePrefix = 43;
constexpr int kSecondPrefix = 46;
constexpr int kReserved = 49;
constexpr int kMemoLength = 51;
constexpr int kLabelSize = 12;
constexpr int kPrefixTextSize = 3;

constexpr int kDescriptorComponents = 0;  // key descriptor: component count
constexpr int kDescriptorName = 1;        // key and field descriptors: 16 characters
constexpr int kDescriptorNameSize = 16;
constexpr int kDescriptorFlags = 17;
constexpr int kDescriptorLength = 18;

constexpr int kFieldTypeCode = 0;  // field descriptor
constexpr int kFieldOffset = 17;
constexpr int kFieldLength = 19;
constexpr int kFieldPicture = 25;

constexpr int kComponentTypeCode = 0;  // component descriptor
constexpr int kComponentField = 1;
constexpr int kComponentOffset = 3;
constexpr int kComponentLength = 5;
}  // namespace image_layout

// A typed view of the header image in the data area; OPEN and CREATE set
// its data offset and memo length.
class HeaderImage {
 public:
  explicit HeaderImage(uint8_t* image) : p_(image) {}
  uint16_t attributes() const { return values::get_u16(p_ + image_layout::kAttributes); }
  uint32_t descriptor_size() const { return values::get_u32(p_ + image_layout::kDescriptorSize); }
  uint16_t field_count() const { return values::get_u16(p_ + image_layout::kFieldCount); }
  uint16_t picture_count() const { return values::get_u16(p_ + image_layout::kPictureCount); }
  uint16_t array_count() const { return values::get_u16(p_ + image_layout::kArrayCount); }
  uint16_t record_length() const { return values::get_u16(p_ + image_layout::kRecordLength); }
  uint8_t key_count() const { return p_[image_layout::kKeyCount]; }
  std::string record_label() const { return text(image_layout::kRecordLabel, image_layout::kLabelSize); }
  std::string memo_label() const { return text(image_layout::kMemoLabel, image_layout::kLabelSize); }
  std::string prefix() const { return text(image_layout::kFilePrefix, image_layout::kPrefixTextSize); }
  std::string second_prefix() const { return text(image_layout::kSecondPrefix, image_layout::kPrefixTextSize); }
  uint16_t reserved() const { return values::get_u16(p_ + image_layout::kReserved); }
  void set_data_offset(uint32_t offset) { values::put_u32(p_ + image_layout::kDataOffset, offset); }
  void set_memo_length(uint16_t length) { values::put_u16(p_ + image_layout::kMemoLength, length); }

 private:
  std::string text(int at, int size) const { return std::string(reinterpret_cast<const char*>(p_ + at), size); }
  uint8_t* p_;
};

// The descriptors of the descriptor block as read from a data file: a key
// (19 bytes), a field (27) and a key's component (6).
class KeyDescriptor {
 public:
  explicit KeyDescriptor(const uint8_t* d) : d_(d) {}
  uint8_t component_count() const { return d_[image_layout::kDescriptorComponents]; }
  std::string name() const { return descriptor_name(d_); }
  uint8_t flags() const { return d_[image_layout::kDescriptorFlags]; }
  uint8_t key_length() const { return d_[image_layout::kDescriptorLength]; }
  static std::string descriptor_name(const uint8_t* d) {
    return std::string(reinterpret_cast<const char*>(d + image_layout::kDescriptorName),
                       image_layout::kDescriptorNameSize);
  }

 private:
  const uint8_t* d_;
};

class FieldDescriptor {
 public:
  explicit FieldDescriptor(const uint8_t* d) : d_(d) {}
  uint8_t type_code() const { return d_[image_layout::kFieldTypeCode]; }
  std::string name() const { return KeyDescriptor::descriptor_name(d_); }
  uint16_t offset() const { return values::get_u16(d_ + image_layout::kFieldOffset); }
  uint16_t length() const { return values::get_u16(d_ + image_layout::kFieldLength); }
  uint16_t picture() const { return values::get_u16(d_ + image_layout::kFieldPicture); }  // from 1; 0 none

 private:
  const uint8_t* d_;
};

class ComponentDescriptor {
 public:
  explicit ComponentDescriptor(const uint8_t* d) : d_(d) {}
  uint8_t type_code() const { return d_[image_layout::kComponentTypeCode]; }
  uint16_t field() const { return values::get_u16(d_ + image_layout::kComponentField); }
  uint16_t offset() const { return values::get_u16(d_ + image_layout::kComponentOffset); }
  uint8_t length() const { return d_[image_layout::kComponentLength]; }

 private:
  const uint8_t* d_;
};

// The descriptor field type code of a storage type.
uint8_t field_type_code(values::StorageType t);

// Operand numbers of a declared file's parts.
struct FileDeclaration {
  values::OperandNumber file = values::kNoOperand;
  values::OperandNumber record = values::kNoOperand;
  values::OperandNumber memo = values::kNoOperand;
  std::map<std::string, values::OperandNumber> fields;
  std::vector<values::OperandNumber> keys;  // key number k at [k - 1]
  std::map<std::string, values::OperandNumber> key_names;
  uint32_t descriptor_block_size = 0;
  uint32_t memo_offset = 0;  // data offset of the memo buffer

  values::OperandNumber field(const std::string& name) const { return fields.at(name); }
  values::OperandNumber key(const std::string& name) const { return key_names.at(name); }
};

class FileDeclarationBuilder {
 public:
  FileDeclarationBuilder(values::DeclarationBuilder& b, std::string dos_name, std::string prefix);

  FileDeclarationBuilder& attributes(uint16_t a) { attributes_ = a; return *this; }
  FileDeclarationBuilder& record_label(std::string s) { record_label_ = std::move(s); return *this; }
  FileDeclarationBuilder& memo_label(std::string s) { memo_label_ = std::move(s); return *this; }
  // The owner password (a text constant of the declaration).
  FileDeclarationBuilder& owner(std::string password) { password_ = std::move(password); has_owner_ = true; return *this; }

  FileDeclarationBuilder& text(const std::string& name, int length);
  // A PicturedText field shown through `notation`; equal notations share one
  // picture of the file.
  FileDeclarationBuilder& pictured(const std::string& name, const std::string& notation);
  FileDeclarationBuilder& int32(const std::string& name);
  FileDeclarationBuilder& int16(const std::string& name);
  FileDeclarationBuilder& decimal(const std::string& name, int digits, int fraction);
  FileDeclarationBuilder& memo(const std::string& name, int length);
  // A key (flags low nibble 0) or index (low nibble 1) over named fields.
  FileDeclarationBuilder& key(const std::string& name, uint8_t flags, std::initializer_list<std::string> components);

  FileDeclaration done();

 private:
  struct Field {
    std::string name;
    values::StorageType type;
    uint16_t offset, length;
    uint8_t digits = 0, fraction = 0;
    int picture = 0;  // 1-based
  };
  struct Key {
    std::string name;
    uint8_t flags;
    std::vector<int> fields;  // indexes into fields_
  };
  FileDeclarationBuilder& add_field(Field f);
  std::vector<uint8_t> descriptor_block() const;
  std::vector<uint8_t> header_image(uint32_t descriptor_size) const;

  values::DeclarationBuilder& b_;
  std::string dos_name_, prefix_;
  uint16_t attributes_ = 0;
  std::string record_label_ = "RECORD", memo_label_;
  std::string password_;
  bool has_owner_ = false;
  std::vector<Field> fields_;
  std::vector<std::string> pictures_;
  std::vector<Key> keys_;
  std::string memo_name_;
  int memo_length_ = 0;
  uint16_t record_size_ = 0;
};

inline FileDeclarationBuilder declare_file(values::DeclarationBuilder& b, std::string dos_name, std::string prefix) {
  return FileDeclarationBuilder(b, std::move(dos_name), std::move(prefix));
}

}  // namespace kestrel::files
