/*
 * Collects the fields, pictures, memo and keys of one file, then writes them through the
 * declaration builder as storage and declaration records. The calls before done() only fill lists
 * and a running record size; done() turns these into constants, variables, control blocks and
 * records, in an order that fixes their operand numbers. Fields must be added before the keys that
 * name them. The offsets and lengths gathered with the fields also feed the descriptor block,
 * which follows the header image in the file's control block.
 */
#include "runtime/files/file_declaration.h"

#include <cstring>
#include <stdexcept>

#include "runtime/files/data_file_format.h"
#include "runtime/values/declarations.h"
#include "runtime/values/picture_notation.h"

namespace kestrel::files {

namespace layout = values::file_layout;

using values::OperandNumber;
using values::put_offset24;
using values::put_u16;
using values::put_u32;
using values::StorageType;

// These codes go into the descriptor block, for fields and key components alike. A type without a
// case gives 0.
uint8_t field_type_code(StorageType t) {
  switch (t) {
    case StorageType::Text: return 3;
    case StorageType::PicturedText: return 4;
    case StorageType::Composite: return 1;
    case StorageType::UInt8: return 5;
    case StorageType::Int16: return 6;
    case StorageType::Int32: return 7;
    case StorageType::Float64: return 8;
    case StorageType::Decimal: return 9;
  }
  return 0;
}

FileDeclarationBuilder::FileDeclarationBuilder(values::DeclarationBuilder& b, std::string dos_name, std::string prefix)
    : b_(b), dos_name_(std::move(dos_name)), prefix_(std::move(prefix)) {}

// Fields lie one after another with no padding, whatever offset the caller filled in. A text of 20
// bytes and then an int32 get offsets 0 and 20 and leave record_size_ at 24.
FileDeclarationBuilder& FileDeclarationBuilder::add_field(Field f) {
  f.offset = record_size_;
  record_size_ = static_cast<uint16_t>(record_size_ + f.length);
  fields_.push_back(std::move(f));
  return *this;
}

FileDeclarationBuilder& FileDeclarationBuilder::text(const std::string& name, int length) {
  return add_field({name, StorageType::Text, 0, static_cast<uint16_t>(length)});
}

// Equal notations share one picture. Numbers count from 1, and 0 means not found yet: fields with
// notations A, B, A get 1, 2, 1.
FileDeclarationBuilder& FileDeclarationBuilder::pictured(const std::string& name, const std::string& notation) {
  int number = 0;
  for (size_t i = 0; i < pictures_.size(); ++i)
    if (pictures_[i] == notation) number = static_cast<int>(i) + 1;
  if (number == 0) {
    pictures_.push_back(notation);
    number = static_cast<int>(pictures_.size());
  }
  std::vector<uint8_t> record = values::compile_picture(notation);
  // The field's length is the first byte of the compiled picture, or 0 when compiling gives an
  // empty record.
  Field f{name, StorageType::PicturedText, 0, static_cast<uint16_t>(record.empty() ? 0 : record[0])};
  f.picture = number;
  return add_field(std::move(f));
}

FileDeclarationBuilder& FileDeclarationBuilder::int32(const std::string& name) {
  return add_field({name, StorageType::Int32, 0, 4});
}

FileDeclarationBuilder& FileDeclarationBuilder::int16(const std::string& name) {
  return add_field({name, StorageType::Int16, 0, 2});
}

FileDeclarationBuilder& FileDeclarationBuilder::decimal(const std::string& name, int digits, int fraction) {
  // The width in bytes places the field in the record; digits and fraction are kept as well
  // because done() declares the variable from them.
  Field f{name, StorageType::Decimal, 0, static_cast<uint16_t>(values::decimal_width(digits, fraction))};
  f.digits = static_cast<uint8_t>(digits);
  f.fraction = static_cast<uint8_t>(fraction);
  return add_field(std::move(f));
}

// There is one memo at most: a second call replaces the first, and a length of 0 leaves the file
// without one.
FileDeclarationBuilder& FileDeclarationBuilder::memo(const std::string& name, int length) {
  memo_name_ = name;
  memo_length_ = length;
  return *this;
}

// Component names are turned into indexes in fields_ at once, which is why the fields must come
// first. Where two fields share a name, the later one is taken. An unknown name throws before
// keys_ is touched.
FileDeclarationBuilder& FileDeclarationBuilder::key(const std::string& name, uint8_t flags,
                                                    std::initializer_list<std::string> components) {
  Key k{name, flags, {}};
  for (const std::string& c : components) {
    int found = -1;
    for (size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].name == c) found = static_cast<int>(i);
    if (found < 0) throw std::invalid_argument("key component is not a field of the file: " + c);
    k.fields.push_back(found);
  }
  keys_.push_back(std::move(k));
  return *this;
}

static void put_name(std::vector<uint8_t>& out, const std::string& name) {
  std::string s = pad(name, 16);
  out.insert(out.end(), s.begin(), s.end());
}

static void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(v & 0xFF);
  out.push_back(v >> 8);
}

// Without kCreate the block is empty and the descriptor size becomes 0. Otherwise it holds all
// fields, then all keys, then all pictures. A field takes 27 bytes, a key 19 plus 6 for each
// component, a picture 2 plus its text, so two fields and a key on one of them take 54 + 25 = 79
// bytes.
std::vector<uint8_t> FileDeclarationBuilder::descriptor_block() const {
  std::vector<uint8_t> d;
  if (!(attributes_ & kCreate)) return d;
  for (const Field& f : fields_) {
    d.push_back(field_type_code(f.type));
    put_name(d, f.name);
    put16(d, f.offset);
    put16(d, f.length);
    d.insert(d.end(), 4, 0);
    put16(d, static_cast<uint16_t>(f.picture));
  }
  for (const Key& k : keys_) {
    int length = 0;
    for (int i : k.fields) length += fields_[i].length;
    d.push_back(static_cast<uint8_t>(k.fields.size()));
    put_name(d, k.name);
    d.push_back(k.flags);
    d.push_back(static_cast<uint8_t>(length));
    for (int i : k.fields) {
      const Field& f = fields_[i];
      d.push_back(field_type_code(f.type));
      // Field numbers in the block count from 1, while k.fields holds indexes from 0.
      put16(d, static_cast<uint16_t>(i + 1));
      put16(d, f.offset);
      d.push_back(static_cast<uint8_t>(f.length));
    }
  }
  for (const std::string& p : pictures_) {
    put16(d, static_cast<uint16_t>(p.size()));
    d.insert(d.end(), p.begin(), p.end());
  }
  return d;
}

// Needs the size of the finished descriptor block, so done() builds that first.
std::vector<uint8_t> FileDeclarationBuilder::header_image(uint32_t descriptor_size) const {
  using namespace image_layout;
  std::vector<uint8_t> h(kImageSize, 0);
  put_u16(&h[kAttributes], attributes_);
  put_u32(&h[kDescriptorSize], descriptor_size);
  put_u32(&h[kDataOffset], 0);
  put_u16(&h[kFieldCount], static_cast<uint16_t>(fields_.size()));
  put_u16(&h[kPictureCount], static_cast<uint16_t>(pictures_.size()));
  put_u16(&h[kArrayCount], 0);
  // The length on disk includes the slot prefix: fields of 24 bytes give 29.
  put_u16(&h[kRecordLength], static_cast<uint16_t>(record_size_ + kPrefixSize));
  h[kKeyCount] = static_cast<uint8_t>(keys_.size());
  // The two labels and the two prefixes lie one after the other.
  std::string labels = pad(record_label_, kLabelSize) + pad(memo_label_, kLabelSize) + pad(prefix_, kPrefixTextSize) +
                       pad("", kPrefixTextSize);
  // One copy fills all four texts, which holds only while their places in the image adjoin in this
  // order. The second prefix is left blank.
  std::memcpy(&h[kRecordLabel], labels.data(), labels.size());
  return h;
}

// Constants, pictures, variables and storage are made before the file record, since the file, memo
// and key records refer to them by operand or offset.
FileDeclaration FileDeclarationBuilder::done() {
  FileDeclaration out;
  OperandNumber name = b_.text_const(dos_name_);
  OperandNumber owner = has_owner_ ? b_.text_const(password_) : values::kNoOperand;
  std::vector<OperandNumber> pictures;
  // Compiled in the order of pictures_, so that a field's picture number less 1 finds its operand
  // below.
  for (const std::string& p : pictures_) pictures.push_back(b_.picture(values::compile_picture(p)));

  out.record = b_.begin_group();
  // The variables are declared in the order in which add_field counted the offsets; another order
  // would part the record buffer from the descriptors.
  for (const Field& f : fields_) {
    OperandNumber op = values::kNoOperand;
    switch (f.type) {
      case StorageType::PicturedText: op = b_.pictured_var(pictures[f.picture - 1]); break;
      case StorageType::Int32: op = b_.int32_var(); break;
      case StorageType::Int16: op = b_.int16_var(); break;
      case StorageType::Decimal: op = b_.decimal_var(f.digits, f.fraction); break;
      default: op = b_.text_var(f.length); break;
    }
    // For a repeated name the later variable stays, which agrees with the field that key() picks.
    out.fields[f.name] = op;
  }
  b_.end_group();

  uint32_t memo_offset = 0;
  if (memo_length_ > 0) {
    memo_offset = b_.allocate(static_cast<uint32_t>(memo_length_));
    b_.initialise(memo_offset, static_cast<uint32_t>(memo_length_), ' ');
  }
  std::vector<uint8_t> descriptors = descriptor_block();
  uint32_t descriptor_size = static_cast<uint32_t>(descriptors.size());
  out.descriptor_block_size = descriptor_size;
  out.memo_offset = memo_offset;
  std::vector<uint8_t> image = header_image(descriptor_size);
  // The descriptors follow the header image directly, and the control block is allocated for both
  // together.
  image.insert(image.end(), descriptors.begin(), descriptors.end());
  uint32_t fcb = b_.allocate(static_cast<uint32_t>(image.size()));
  b_.initialise(fcb, image);
  std::vector<uint32_t> kcbs;
  for (const Key& k : keys_) {
    uint32_t kcb = b_.allocate(kKeyControlSize);
    b_.initialise(kcb, {0, 0, k.flags, 0});
    kcbs.push_back(kcb);
  }

  // The file record, then directly its memo and its keys.
  out.file = b_.next_operand();
  // The memo's operand goes into the file record before the memo record exists, so it is worked
  // out: operands advance by a record's size, and the memo comes right after the file.
  out.memo = memo_length_ > 0 ? static_cast<OperandNumber>(out.file + layout::kFileSize) : values::kNoOperand;
  std::vector<uint8_t> file(layout::kFileSize, 0);
  file[0] = values::kFileDecl;
  put_u16(&file[layout::kRecordOperand], static_cast<uint16_t>(out.record));
  put_u16(&file[layout::kNameOperand], static_cast<uint16_t>(name));
  put_u16(&file[layout::kOwnerOperand], static_cast<uint16_t>(owner));
  put_u16(&file[layout::kMemoOperand], static_cast<uint16_t>(out.memo));
  put_offset24(&file[layout::kControlOffset], fcb);
  // The memo's operand was derived from out.file, and the memo and key records store out.file
  // itself, so a record placed elsewhere must stop the build.
  if (b_.add_record(file) != out.file) throw std::logic_error("file record placed unexpectedly");
  if (memo_length_ > 0) {
    std::vector<uint8_t> memo(layout::kMemoSize, 0);
    memo[0] = values::kMemoDecl;
    put_offset24(&memo[layout::kMemoText], memo_offset);
    put_u16(&memo[layout::kMemoLength], static_cast<uint16_t>(memo_length_));
    put_u16(&memo[layout::kMemoFileOperand], static_cast<uint16_t>(out.file));
    if (b_.add_record(memo) != out.memo) throw std::logic_error("memo record placed unexpectedly");
  }
  for (size_t i = 0; i < keys_.size(); ++i) {
    const Key& k = keys_[i];
    int length = 0;
    for (int f : k.fields) length += fields_[f].length;
    std::vector<uint8_t> rec(static_cast<size_t>(layout::key_size(static_cast<int>(k.fields.size()))), 0);
    // Only the low four bits of the flags tell an index from a key; the other bits do not affect
    // the record's type.
    rec[0] = (k.flags & 0x0F) == kKeyIsIndex ? values::kIndexDecl : values::kKeyDecl;
    put_offset24(&rec[layout::kKeyControl], kcbs[i]);
    rec[layout::kKeyMark] = layout::kKeyMarkValue;
    put_u16(&rec[layout::kKeyLength], static_cast<uint16_t>(length));
    put_u16(&rec[layout::kKeyFileOperand], static_cast<uint16_t>(out.file));
    rec[layout::kComponentCount] = static_cast<uint8_t>(k.fields.size());
    // The record names its components by the operands of their variables, not by field number as
    // the descriptor block does.
    for (size_t c = 0; c < k.fields.size(); ++c)
      put_u16(&rec[layout::kComponents + 2 * c], static_cast<uint16_t>(out.fields[fields_[k.fields[c]].name]));
    OperandNumber op = b_.add_record(rec);
    // out.keys keeps the order of the key() calls, one entry for each; in key_names a repeated
    // name keeps the later operand.
    out.keys.push_back(op);
    out.key_names[k.name] = op;
  }
  return out;
}

}  // namespace kestrel::files
