/*
 * Declarations turn into two parallel results: record bytes appended at once to the module's
 * `decls`, and storage that is only counted in `data_size_` until `finish()` creates it. Initial
 * bytes wait in `inits_` meanwhile, so an offset can be handed out and written into a record
 * before the data area reaches that far. Groups and procedure headers are appended with
 * placeholder bytes and patched later, once their members or parameters are known. Their positions
 * are kept as indexes rather than pointers, because `decls` may move while it grows. Groups must
 * be closed and header parameters bound before `finish()`.
 */
#include "runtime/values/declaration_builder.h"

#include <cassert>
#include <cstring>

namespace kestrel::values {
namespace {

void put24(std::vector<uint8_t>& r, uint32_t v) {
  uint8_t b[3];
  put_offset24(b, v);
  r.insert(r.end(), b, b + 3);
}
// Low byte first: 0x1234 is appended as 34 12.
void put16(std::vector<uint8_t>& r, uint16_t v) {
  r.push_back(static_cast<uint8_t>(v & 0xFF));
  r.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

// `size` is the packed byte count that drives allocation and strides, while the two digit counts
// go into the array's record. With d = 4 and f = 2 an element takes 4 bytes.
DeclarationBuilder::Element DeclarationBuilder::Element::decimal(int d, int f) {
  Element e{kDecimalArray, static_cast<uint16_t>(decimal_width(d, f))};
  e.digits = static_cast<uint8_t>(d);
  e.fraction = static_cast<uint8_t>(f);
  return e;
}
DeclarationBuilder::Element DeclarationBuilder::Element::text(int length) {
  Element e{kTextArray, static_cast<uint16_t>(length)};
  e.length = static_cast<uint16_t>(length);
  return e;
}
// The width has to be passed in because a static function has no table in which to look the
// picture up. It sets only the element size; the array record carries the picture's operand
// number.
DeclarationBuilder::Element DeclarationBuilder::Element::pictured(OperandNumber picture, int width) {
  Element e{kPicturedArray, static_cast<uint16_t>(width)};
  e.picture = picture;
  return e;
}
DeclarationBuilder::Element DeclarationBuilder::Element::composite(int length) {
  Element e{kCompositeArray, static_cast<uint16_t>(length)};
  e.length = static_cast<uint16_t>(length);
  return e;
}

// Counting starts at the size of the data already in the module, so new offsets follow those bytes
// instead of overlapping them.
DeclarationBuilder::DeclarationBuilder(Module& m, bool is_global) : module_(m), global_(is_global) {
  data_size_ = static_cast<uint32_t>(m.data.size());
}

// Only the counter moves here, and no alignment is added: a one-byte variable at offset 0 puts a
// following Int32 at offset 1. The limit keeps the offset of any non-empty allocation below
// `kNoOffset`, so it can't be mistaken for "no storage".
uint32_t DeclarationBuilder::allocate(uint32_t bytes) {
  assert(!finished_);
  uint32_t at = data_size_;
  data_size_ += bytes;
  assert(data_size_ <= kNoOffset);
  return at;
}

// An operand number is the byte position of a record, not its ordinal: after a first record of 5
// bytes the next number is 5, or 0x8005 in the global table.
OperandNumber DeclarationBuilder::next_operand() const {
  uint16_t at = static_cast<uint16_t>(module_.decls.size());
  return static_cast<OperandNumber>(global_ ? (kGlobalBit | at) : at);
}

// The number is taken before the insertion, while the table's size is still the new record's
// position. The 0x8000 limit keeps each position within 15 bits, leaving bit 15 for the global
// mark. A record counts as a member of the innermost open group only.
OperandNumber DeclarationBuilder::add_record(const std::vector<uint8_t>& record) {
  assert(!finished_ && !record.empty());
  assert(module_.decls.size() + record.size() <= 0x8000);
  OperandNumber n = next_operand();
  module_.record_starts.push_back(static_cast<uint16_t>(module_.decls.size()));
  module_.decls.insert(module_.decls.end(), record.begin(), record.end());
  if (!groups_.empty()) ++groups_.back().members;
  return n;
}

// Entries are applied in the order recorded, so where two overlap the later one wins.
void DeclarationBuilder::initialise(uint32_t offset, std::vector<uint8_t> bytes) {
  inits_.emplace_back(offset, std::move(bytes));
}
void DeclarationBuilder::initialise(uint32_t offset, uint32_t count, uint8_t byte) {
  initialise(offset, std::vector<uint8_t>(count, byte));
}

OperandNumber DeclarationBuilder::with_offset(uint8_t type, uint32_t offset, std::initializer_list<uint8_t> tail) {
  std::vector<uint8_t> r{type};
  put24(r, offset);
  r.insert(r.end(), tail.begin(), tail.end());
  return add_record(r);
}

OperandNumber DeclarationBuilder::scalar(uint8_t type, uint32_t offset) { return with_offset(type, offset, {}); }

OperandNumber DeclarationBuilder::decimal_var(int digits, int fraction) {
  return decimal_var_at(allocate(static_cast<uint32_t>(decimal_width(digits, fraction))), digits, fraction);
}
OperandNumber DeclarationBuilder::decimal_var_at(uint32_t offset, int digits, int fraction) {
  return with_offset(kDecimalVar, offset, {static_cast<uint8_t>(digits), static_cast<uint8_t>(fraction)});
}

OperandNumber DeclarationBuilder::text_var(int length) {
  uint32_t at = allocate(static_cast<uint32_t>(length));
  initialise(at, static_cast<uint32_t>(length), ' ');
  return text_var_at(at, length);
}
// The record keeps the length in a single byte, hence the range 1..255.
OperandNumber DeclarationBuilder::text_var_at(uint32_t offset, int length) {
  assert(length >= 1 && length <= 255);
  return with_offset(kTextVar, offset, {static_cast<uint8_t>(length)});
}

// The low 15 bits index this builder's own table, so a picture whose global bit differs can't be
// resolved here. With assertions compiled out, a failed lookup yields a width of 1.
int DeclarationBuilder::picture_width(OperandNumber picture) const {
  bool in_this_table = ((static_cast<uint16_t>(picture) & kGlobalBit) != 0) == global_;
  size_t at = static_cast<uint16_t>(picture) & 0x7FFF;
  bool found = in_this_table && at + 1 < module_.decls.size() && module_.decls[at] == kPictureConst;
  assert(found && "a picture of another table needs its width given");
  return found ? ConstantRecord(&module_.decls[at]).picture_width() : 1;
}

OperandNumber DeclarationBuilder::pictured_var(OperandNumber picture, int width) {
  if (width == 0) width = picture_width(picture);
  uint32_t at = allocate(static_cast<uint32_t>(width));
  initialise(at, static_cast<uint32_t>(width), ' ');
  return pictured_var_at(at, picture);
}
OperandNumber DeclarationBuilder::pictured_var_at(uint32_t offset, OperandNumber picture) {
  auto p = static_cast<uint16_t>(picture);
  return with_offset(kPicturedVar, offset, {static_cast<uint8_t>(p & 0xFF), static_cast<uint8_t>(p >> 8)});
}

OperandNumber DeclarationBuilder::uint8_const(uint8_t v) { return add_record({kUInt8Const, v}); }
OperandNumber DeclarationBuilder::int16_const(int16_t v) {
  std::vector<uint8_t> r{kInt16Const};
  put16(r, static_cast<uint16_t>(v));
  return add_record(r);
}
OperandNumber DeclarationBuilder::int32_const(int32_t v) {
  std::vector<uint8_t> r(5, 0);
  r[0] = kInt32Const;
  put_u32(&r[value_layout::kConstantValue], static_cast<uint32_t>(v));
  return add_record(r);
}
OperandNumber DeclarationBuilder::float64_const(double v) {
  std::vector<uint8_t> r(9, 0);
  r[0] = kFloat64Const;
  put_f64(&r[value_layout::kConstantValue], v);
  return add_record(r);
}
// The record holds the value as a double, not as packed digits.
OperandNumber DeclarationBuilder::decimal_const(double v) {
  std::vector<uint8_t> r(9, 0);
  r[0] = kDecimalConst;
  put_f64(&r[value_layout::kConstantValue], v);
  return add_record(r);
}
// One length byte precedes the characters and no terminator follows, so the length can't exceed
// 255.
OperandNumber DeclarationBuilder::text_const(const std::string& text) {
  assert(text.size() <= 255);
  std::vector<uint8_t> r{kTextConst, static_cast<uint8_t>(text.size())};
  r.insert(r.end(), text.begin(), text.end());
  return add_record(r);
}
OperandNumber DeclarationBuilder::picture(const std::vector<uint8_t>& picture_record) {
  std::vector<uint8_t> r{kPictureConst};
  r.insert(r.end(), picture_record.begin(), picture_record.end());
  return add_record(r);
}

// The four zero bytes are places for the length and member count that `end_group()` fills in. The
// record is 8 bytes (type, 3-byte offset, these four), which is how its position is found again
// after appending. The group is pushed only after its record is added, so it counts as a member of
// an enclosing group and not of itself.
OperandNumber DeclarationBuilder::begin_group() {
  OperandNumber n = with_offset(kCompositeVar, data_size_, {0, 0, 0, 0});
  groups_.push_back({module_.decls.size() - 8, data_size_, 0});
  return n;
}

// The length is all storage allocated since `begin_group()`: a text of 10 and an Int32 give 14
// bytes and 2 members. A nested group adds its bytes to the outer length but counts as one member
// there.
OperandNumber DeclarationBuilder::end_group() {
  assert(!groups_.empty());
  OpenGroup g = groups_.back();
  groups_.pop_back();
  uint8_t* r = &module_.decls[g.record];
  put_u16(r + value_layout::kScalarDetail, static_cast<uint16_t>(data_size_ - g.start));  // its length
  put_u16(r + value_layout::kGroupMembers, g.members);
  uint16_t at = static_cast<uint16_t>(g.record);
  return static_cast<OperandNumber>(global_ ? (kGlobalBit | at) : at);
}

// Elements are allocated before the dimension list that `array_record()` places after them.
// Numeric elements need no initial bytes, since `finish()` zero-fills.
OperandNumber DeclarationBuilder::array(const Element& element, std::initializer_list<uint16_t> dims) {
  uint32_t count = 1;
  for (uint16_t d : dims) count *= d;
  uint32_t at = allocate(count * element.size);
  if (element.type == kTextArray || element.type == kCompositeArray || element.type == kPicturedArray)
    initialise(at, count * element.size, ' ');
  return array_record(at, element, dims);
}

OperandNumber DeclarationBuilder::array_at(uint32_t offset, const Element& element, std::initializer_list<uint16_t> dims) {
  return array_record(offset, element, dims);
}

OperandNumber DeclarationBuilder::array_record(uint32_t offset, const Element& element,
                                               std::initializer_list<uint16_t> dims) {
  // The dimension list: count, then highest subscript and stride per
  // dimension, the last dimension's stride being the element size.
  std::vector<uint16_t> highest(dims);
  std::vector<uint8_t> list(1 + 4 * highest.size());
  list[0] = static_cast<uint8_t>(highest.size());
  uint32_t stride = element.size;
  // Walks from the last dimension back, so each stride is the byte size of everything to its
  // right. Int16 elements with dimensions 3 and 4 get strides 8 and 2.
  for (size_t i = highest.size(); i-- > 0;) {
    put_u16(&list[1 + 4 * i], highest[i]);
    put_u16(&list[3 + 4 * i], static_cast<uint16_t>(stride));
    stride *= highest[i];
  }
  // The list's size must be read before the list is moved away.
  uint32_t dims_at = allocate(static_cast<uint32_t>(list.size()));
  initialise(dims_at, std::move(list));

  std::vector<uint8_t> r{element.type};
  put24(r, offset);
  put24(r, dims_at);
  switch (element.type) {
    case kCompositeArray: put16(r, element.length); break;
    case kDecimalArray: r.push_back(element.digits); r.push_back(element.fraction); break;
    case kTextArray: r.push_back(static_cast<uint8_t>(element.length)); break;
    case kPicturedArray: put16(r, static_cast<uint16_t>(element.picture)); break;
    default: break;
  }
  return add_record(r);
}

OperandNumber DeclarationBuilder::reference_param(uint8_t expected_type) {
  uint32_t slot = allocate(kSlotSize);
  initialise(slot, kSlotSize, 0xFF);
  std::vector<uint8_t> r{kReferenceParam, expected_type};
  put24(r, slot);
  return add_record(r);
}

OperandNumber DeclarationBuilder::module_record(const std::string& file_name) {
  assert(global_);
  std::vector<uint8_t> entry(file_name.begin(), file_name.end());
  entry.push_back(0);
  uint32_t at = allocate(static_cast<uint32_t>(entry.size()));
  initialise(at, std::move(entry));
  return scalar(kModuleRecord, at);
}

// The entry starts zeroed, so a short name is padded with zeros up to the module reference.
OperandNumber DeclarationBuilder::procedure_record(const std::string& name, int module_index) {
  assert(global_ && name.size() <= static_cast<size_t>(kProcedureNameMax));
  std::vector<uint8_t> entry(kProcedureEntrySize, 0);
  std::memcpy(entry.data(), name.data(), name.size());
  put_u32(&entry[kProcedureModuleRef], far_ref(module_index, 0));
  uint32_t at = allocate(kProcedureEntrySize);
  initialise(at, std::move(entry));
  return scalar(kProcedureRecord, at);
}

void DeclarationBuilder::procedure_header(OperandNumber procedure_record, int parameter_count, bool function) {
  // The module's first header is its first record; a module that holds
  // several procedures has one more header per procedure.
  assert(!global_ && (module_.decls.empty() || header_ != SIZE_MAX));
  // An earlier header must have all its parameters bound, because the three header fields are
  // about to be reused for the new one.
  assert(params_bound_ == header_params_);
  // One byte of storage per parameter. Without parameters nothing is reserved, and `kNoOffset`
  // says so instead of an offset that the next allocation would share.
  uint32_t flags = parameter_count > 0 ? allocate(static_cast<uint32_t>(parameter_count)) : kNoOffset;
  std::vector<uint8_t> r{function ? kFunctionHeader : kProcedureHeader};
  put16(r, static_cast<uint16_t>(procedure_record));
  r.push_back(static_cast<uint8_t>(parameter_count));
  put24(r, flags);
  // Each parameter gets two bytes of 0xFF, to be overwritten by `parameter()`.
  r.resize(r.size() + 2 * static_cast<size_t>(parameter_count), 0xFF);
  header_ = module_.decls.size();
  header_params_ = parameter_count;
  params_bound_ = 0;
  add_record(r);
}

// Fills the next free place in the current header, so the order of calls is the parameter order.
// The operand is returned unchanged, which lets the declaration be nested in the call.
OperandNumber DeclarationBuilder::parameter(OperandNumber declared) {
  assert(header_ != SIZE_MAX && params_bound_ < header_params_);
  put_u16(&module_.decls[header_ + value_layout::kParameters + 2 * static_cast<size_t>(params_bound_)],
          static_cast<uint16_t>(declared));
  ++params_bound_;
  return declared;
}

void DeclarationBuilder::finish() {
  assert(!finished_ && groups_.empty() && params_bound_ == header_params_);
  finished_ = true;
  // Growing keeps bytes that were in the module before the builder and zeroes the rest. It must
  // come before the copies, which write into the full-size area.
  module_.data.resize(data_size_, 0);
  for (auto& [offset, bytes] : inits_) {
    assert(offset + bytes.size() <= module_.data.size());
    if (!bytes.empty()) std::memcpy(&module_.data[offset], bytes.data(), bytes.size());
  }
  inits_.clear();
}

}  // namespace kestrel::values
