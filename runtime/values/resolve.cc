/*
 * Turns operand numbers into descriptors that give a value's kind, length, picture and the address
 * of its bytes. resolve() finds the declaration record and fill() works out its shape and storage;
 * for a reference parameter, follow_reference() reads the slot and calls fill() again on the
 * argument's record. An array element takes two steps: subscript() must first push it on the
 * reference stack, and resolve() of kElement then pops it. truth() consumes a resolved descriptor.
 * Descriptors hold raw pointers into data areas, declaration tables and stack entries, so they are
 * good only while those bytes stay in place.
 */
#include "runtime/values/resolve.h"

#include <algorithm>
#include <bit>
#include <string>

#include "runtime/values/assign.h"
#include "runtime/values/declarations.h"
#include "runtime/values/errors.h"
#include "runtime/values/file_layout.h"
#include "runtime/values/picture_record.h"
#include "runtime/values/resolve_internal.h"
#include "runtime/values/screen_layout.h"
#include "runtime/values/storage.h"

namespace kestrel::values {

// Reference parameters bound to a stack value see the entry's bytes as
// Int32 / Float64 storage: the stacks hold native values, which on the
// little-endian hosts we build for are the storage encodings.
static_assert(std::endian::native == std::endian::little, "stack entries double as little-endian storage");

namespace internal {

// The sum is formed in size_t, so a large 32-bit offset cannot wrap past the test where size_t is
// wider. With size 0 only the start is checked, and an offset equal to the end of the data is
// accepted.
uint8_t* data_at(Machine& m, Module& module, uint32_t offset, size_t size) {
  if (offset == kNoOffset || static_cast<size_t>(offset) + size > module.data.size()) raise(m, "", kMissingOperand);
  return module.data.data() + offset;
}

// Only the start of the record is checked, so the offset has to be that of a whole record; the
// typed views read its later bytes without another test.
const uint8_t* record_at(Machine& m, Module& module, uint32_t offset) {
  if (offset >= module.decls.size()) raise(m, "", kMissingOperand);
  return module.decls.data() + offset;
}

// The slot lies in the data area of the module that declares the parameter, so `module` must be
// the owner of `rec`, not the module of the argument.
uint8_t* reference_slot(Machine& m, const uint8_t* rec, Module& module) {
  return data_at(m, module, ReferenceParamRecord(rec).slot_offset(), kSlotSize);
}

uint32_t storage_offset(const uint8_t* rec) {
  switch (rec[0]) {
    // The offset bytes exist only when the flag is set. Without the flag the record ends after its
    // length byte, and reading on would take bytes of the next record.
    case kScreenTextField:
      return (item_flags(rec) & screen_layout::kItemHasText) ? get_offset24(rec + screen_layout::kConstantTextOffset)
                                                             : kNoOffset;
    case kCompositeVar: case kUInt8Var: case kInt16Var: case kInt32Var: case kFloat64Var: case kDecimalVar:
    case kTextVar: case kPicturedVar: case kCompositeArray: case kUInt8Array: case kInt16Array:
    case kInt32Array: case kFloat64Array: case kDecimalArray: case kTextArray: case kPicturedArray:
    case kMemoDecl: case kTableDecl: case kBandDecl: case kReportByte: case kReportTextField:
    case kReportPicturedField:
      return record_offset(rec);
    // For a type without storage the caller's data_at() turns kNoOffset into error 1011, so a new
    // type that holds data has to be added to the list above.
    default:
      return kNoOffset;
  }
}

}  // namespace internal

using internal::data_at;
using internal::record_at;

namespace {

// Restores the module context saved while a reference is followed, also
// when resolution ends by a fatal error.
class ContextGuard {
 public:
  // The depth is taken before the push, so it is also the index at which the saved context lies.
  ContextGuard(Machine& m, Module& to) : m_(m), depth_(m.context_stack.size()) {
    m.context_stack.push(m.current);
    m.current.module = &to;
  }
  // Everything above the saved depth is dropped, including contexts pushed later and not yet taken
  // off. If the stack was emptied in the meantime, as a restart does, the size is no longer above
  // depth_ and the context made current there is left alone.
  ~ContextGuard() {
    if (m_.context_stack.size() > depth_) {
      m_.current = m_.context_stack.at(depth_);
      m_.context_stack.drop(m_.context_stack.size() - depth_);
    }
  }
  ContextGuard(const ContextGuard&) = delete;
  ContextGuard& operator=(const ContextGuard&) = delete;

 private:
  Machine& m_;
  size_t depth_;
};

// The value of a picture constant: it has no storage of its own and reads
// as blanks of its width (it is read-only, so nothing writes here).
uint8_t kBlankValue[256] = {
#define B8 ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '
#define B64 B8, B8, B8, B8, B8, B8, B8, B8
    B64, B64, B64, B64
#undef B64
#undef B8
};

// Bit 15 chooses the table and the low 15 bits are the byte offset in it: 0x8010 is the record at
// offset 16 of the global module, 0x0010 the one at offset 16 of the current module.
const uint8_t* locate(Machine& m, OperandNumber n, Module** owner) {
  auto u = static_cast<uint16_t>(n);
  Module* module = (u & kGlobalBit) ? m.global() : m.current.module;
  if (!module) raise(m, "", kMissingOperand);
  if (owner) *owner = module;
  return record_at(m, *module, u & 0x7FFF);
}

// The picture record (from its width byte) named by a picture operand in
// the record's own module.
const uint8_t* picture_of(Machine& m, Module& module, OperandNumber picture) {
  auto u = static_cast<uint16_t>(picture);
  Module* table = (u & kGlobalBit) ? m.global() : &module;
  // kNoOperand is -1, all bits set, so without this test it would pass for offset 0x7FFF of the
  // global table.
  if (!table || picture == kNoOperand) raise(m, "", kMissingOperand);
  ConstantRecord rec(record_at(m, *table, u & 0x7FFF));
  if (rec.type() != kPictureConst) raise(m, "", kMissingOperand);
  return rec.picture();
}

bool is_string_picture(const uint8_t* picture) { return picture_class(picture) == kStringPicture; }

void place_screen_field(Machine& m, Module& module, const uint8_t* rec, OperandDesc& d) {
  d.row = d.col = 0;
  // Both hooks are optional. When either is absent the field keeps row 0, the same as a field that
  // is not live.
  if (m.screen.field_live && m.screen.field_live(&module, rec) && m.screen.place_field) m.screen.place_field(d);
}

// Kind, length, picture and storage of a pictured record: a string picture
// makes it a text of the picture's width.
void set_pictured(Machine& m, Module& module, OperandNumber picture_op, OperandDesc& d, OperandKind text_kind) {
  const uint8_t* picture = picture_of(m, module, picture_op);
  d.length = picture[0];
  if (is_string_picture(picture)) {
    // fill() has already set the kind from the declaration type, so only a string picture replaces
    // it; d.picture then keeps the null that resolve() gave it.
    d.kind = text_kind;
  } else {
    d.picture = picture;
  }
}

// Declared ahead because follow_reference() and fill() call each other: an argument that is itself
// a reference parameter is followed one slot further by each round.
void fill(Machine& m, const uint8_t* rec, Module& module, uint8_t* storage_override, Access mode, OperandDesc& d);

void follow_reference(Machine& m, const uint8_t* rec, Module& module, Access mode, OperandDesc& d) {
  // slot.decl is either one of the special marks below or a far value that packs the argument's
  // module and record offset. With a stack mark, slot.storage is the index of an entry on that
  // stack. Such a value has no record, so d.decl stays null and no access flag is checked.
  ReferenceSlot slot = read_slot(internal::reference_slot(m, rec, module));
  switch (slot.decl) {
    case kSlotNotPassed:
      raise(m, "", kParameterNotPassed);
    case kSlotInt32:
      // The index was stored when the parameter was bound, so it is compared with the present
      // depth of the stack before the entry is touched.
      if (slot.storage >= m.int32_stack.size()) raise(m, "", kInt32StackEmpty);
      d.kind = OperandKind::Int32Ref;
      d.length = 4;
      // The descriptor points at the stack entry itself: a write through it changes the stacked
      // value, and it must not be used once that entry is popped.
      d.storage = reinterpret_cast<uint8_t*>(&m.int32_stack.at(slot.storage));
      return;
    case kSlotFloat64:
      if (slot.storage >= m.float64_stack.size()) raise(m, "", kFloat64StackEmpty);
      d.kind = OperandKind::Float64Ref;
      d.length = 8;
      d.storage = reinterpret_cast<uint8_t*>(&m.float64_stack.at(slot.storage));
      return;
    case kSlotText: {
      if (slot.storage >= m.text_stack.size()) raise(m, "", kTextStackEmpty);
      TextEntry& e = m.text_stack.at(slot.storage);
      d.kind = OperandKind::TextRef;
      d.length = e.length;
      d.storage = e.chars;
      return;
    }
    default:
      break;
  }
  Module& arg = module_at(m, far_module(static_cast<uint32_t>(slot.decl)));
  const uint8_t* arg_rec = record_at(m, arg, far_offset(static_cast<uint32_t>(slot.decl)));
  uint8_t* storage = nullptr;
  // The length is unknown until fill() reads the record, so size 0 checks just the start. Without
  // a storage offset the pointer stays null and fill() uses the record's own storage.
  if (far_offset(slot.storage) != kNoOffset) storage = data_at(m, arg, far_offset(slot.storage), 0);
  ContextGuard guard(m, arg);
  fill(m, arg_rec, arg, storage, mode, d);
}

// A screen field's length and place, its storage its own text or none.
bool fill_screen_field(Machine& m, const uint8_t* rec, Module& module, OperandDesc& d) {
  // The result tells fill() whether the record was a screen field; on false the descriptor is
  // unchanged and the other families are tried.
  switch (rec[0]) {
    case kScreenFieldAttr:
      d.length = ItemRecord(rec).item_text_length();
      break;
    case kScreenTextField: {
      d.length = ItemRecord(rec).constant_length();
      const uint32_t own = internal::storage_offset(rec);
      if (own != kNoOffset) d.storage = data_at(m, module, own, d.length);
      break;
    }
    case kScreenPicturedField:
      set_pictured(m, module, ItemRecord(rec).display_picture(), d, OperandKind::ScreenText);
      break;
    // The two pictured types keep their picture operand at different offsets, 9 in
    // kScreenPicturedField and 13 here, so their accessors cannot be exchanged.
    case kScreenPicturedItem:
      set_pictured(m, module, ItemRecord(rec).picture(), d, OperandKind::ScreenText);
      break;
    default:
      return false;
  }
  // Placing comes last, so that the hook receives a descriptor whose kind and length are already
  // set.
  place_screen_field(m, module, rec, d);
  return true;
}

// A constant's length and value, in the record itself.
bool fill_constant(const uint8_t* rec, OperandDesc& d) {
  const ConstantRecord c(rec);
  // The bytes belong to the declaration table. The cast only suits the type of d.storage, and
  // keeping writes out rests on the access check that fill() makes first.
  auto value = [](const uint8_t* at) { return const_cast<uint8_t*>(at); };
  switch (c.type()) {
    case kUInt8Const: d.length = 1; d.storage = value(c.value()); return true;
    case kInt16Const: d.length = 2; d.storage = value(c.value()); return true;
    case kInt32Const: d.length = 4; d.storage = value(c.value()); return true;
    case kFloat64Const: case kDecimalConst: d.length = 8; d.storage = value(c.value()); return true;
    case kTextConst: d.length = c.text_length(); d.storage = value(c.text()); return true;
    // A picture's width is a single byte, so at most 255 of the 256 blanks are used.
    case kPictureConst: d.length = c.picture_width(); d.picture = c.picture(); d.storage = kBlankValue; return true;
    default: return false;
  }
}

// truth() adds the two counts to get the number of packed digits, so `digits` must not include the
// fraction.
void set_decimal(OperandDesc& d, uint8_t digits, uint8_t fraction) {
  d.int_digits = digits;
  d.frac_digits = fraction;
  d.length = static_cast<uint16_t>(decimal_width(digits, fraction));
}

// The length (with digits or picture) of a scalar variable or of a
// structure that holds a value; false for a type that holds none.
bool variable_shape(Machine& m, const uint8_t* rec, Module& module, OperandDesc& d) {
  // Only the shape is set here. The storage follows in fill(), whose bounds check needs the length
  // found here.
  const VariableRecord v(rec);
  switch (v.type()) {
    case kCompositeVar: d.length = v.group_length(); return true;
    case kTableDecl: d.length = TableRecord(rec).entry_length(); return true;
    case kMemoDecl: d.length = MemoRecord(rec).length(); return true;
    case kBandDecl: d.length = BandRecord(rec).buffer_length(); return true;
    case kUInt8Var: case kReportByte: d.length = 1; return true;
    case kInt16Var: d.length = 2; return true;
    case kInt32Var: d.length = 4; return true;
    case kFloat64Var: d.length = 8; return true;
    case kDecimalVar: set_decimal(d, v.digits(), v.fraction()); return true;
    case kTextVar: d.length = v.text_length(); return true;
    case kReportTextField: d.length = ReportFieldRecord(rec).width(); return true;
    case kPicturedVar: set_pictured(m, module, v.picture(), d, OperandKind::TextRef); return true;
    case kReportPicturedField:
      set_pictured(m, module, ReportFieldRecord(rec).picture(), d, OperandKind::TextRef);
      return true;
    default: return false;
  }
}

// The length (with digits or picture) of one element of an array.
bool element_shape(Machine& m, const uint8_t* rec, Module& module, OperandDesc& d) {
  // These lengths must agree with element_size(), by which subscript() checks that an element
  // fits; a new array type needs an entry in both.
  const ArrayRecord a(rec);
  switch (a.type()) {
    case kUInt8Array: d.length = 1; return true;
    case kInt16Array: d.length = 2; return true;
    case kInt32Array: d.length = 4; return true;
    case kFloat64Array: d.length = 8; return true;
    case kDecimalArray: set_decimal(d, a.digits(), a.fraction()); return true;
    case kTextArray: d.length = a.text_length(); return true;
    case kCompositeArray: d.length = a.element_length(); return true;
    case kPicturedArray: set_pictured(m, module, a.picture(), d, OperandKind::TextRef); return true;
    default: return false;
  }
}

// The descriptor of a record: by operand kind, a screen field, a constant,
// a variable or structure, or an array element (its storage `storage_override`
// when the element was subscripted).
void fill(Machine& m, const uint8_t* rec, Module& module, uint8_t* storage_override, Access mode, OperandDesc& d) {
  const int type = rec[0];
  // This comes before the access flags are looked at, so the mode is checked against the
  // argument's type and not against the parameter's.
  if (type == kReferenceParam) return follow_reference(m, rec, module, mode, d);
  const DeclarationType& info = declaration_type_info(type);
  if (mode == Access::Read && !info.readable) raise(m, "", kOperandNotReadable);
  if (mode == Access::Write && !info.writable) raise(m, "", kOperandNotWritable);

  d.kind = info.kind;
  d.decl = rec;
  d.module = &module;
  // These two families are complete at this point: a constant's bytes are in its record, and a
  // screen field has its own text or no storage, so the data area lookup below must not run for
  // them.
  if (fill_screen_field(m, rec, module, d) || fill_constant(rec, d)) return;
  if (!variable_shape(m, rec, module, d) && !element_shape(m, rec, module, d))
    raise(m, "", mode == Access::Read ? kOperandNotReadable : kOperandNotWritable);
  // An override has been checked by whoever supplied it. An array named without subscripts has
  // none and so describes the bytes of its first element.
  d.storage = storage_override ? storage_override : data_at(m, module, internal::storage_offset(rec), d.length);
}

}  // namespace

OperandDesc resolve(Machine& m, OperandNumber n, Access mode) {
  OperandDesc d;
  d.decl = nullptr;
  d.picture = nullptr;
  d.storage = nullptr;
  d.module = m.current.module;
  switch (n) {
    case kNoOperand:
    case kNoOperandAlt:
      raise(m, "", kMissingOperand);
    // The stack tops are only described here; the value stays on its stack until a consumer such
    // as truth() pops it.
    case kInt32Top:
      d.kind = OperandKind::Int32OnStack;
      d.length = 4;
      return d;
    case kFloat64Top:
      d.kind = OperandKind::Float64OnStack;
      d.length = 8;
      return d;
    // No length is set, because the text's length is kept in the stack entry and is read when that
    // is popped.
    case kTextTop:
      d.kind = OperandKind::TextOnStack;
      return d;
    case kElement: {
      // Each resolve of kElement uses up one subscript() result, the latest first: after
      // subscripting A and then B, the first resolve gives B's element and the second gives A's.
      Reference r = m.reference_stack.pop();
      fill(m, r.decl, *r.module, r.storage, mode, d);
      return d;
    }
    default: {
      Module* owner = nullptr;
      const uint8_t* rec = locate(m, n, &owner);
      fill(m, rec, *owner, nullptr, mode, d);
      return d;
    }
  }
}

const uint8_t* declaration(Machine& m, OperandNumber n, Module** owner) {
  switch (n) {
    case kNoOperand:
    case kNoOperandAlt:
      raise(m, "", kMissingOperand);
    case kInt32Top:
    case kFloat64Top:
    case kTextTop:
      // The owner is cleared too, so that a caller's variable does not keep a module unrelated to
      // the null record.
      if (owner) *owner = nullptr;
      return nullptr;
    case kElement: {
      Reference& r = m.reference_stack.top();
      if (owner) *owner = r.module;
      return r.decl;
    }
    default:
      return locate(m, n, owner);
  }
}

// A reference parameter reports its own type here, not that of its argument.
int declaration_type(Machine& m, OperandNumber n) {
  const uint8_t* rec = declaration(m, n);
  return rec ? RecordView(rec).type() : -1;
}

namespace {

// The bytes of one element of an array record (types 29..36), looked up in
// the array's own module.
size_t element_size(Machine& m, Module& module, const uint8_t* rec) {
  const ArrayRecord a(rec);
  switch (a.type()) {
    case kCompositeArray: return a.element_length();
    case kUInt8Array: return 1;
    case kInt16Array: return 2;
    case kInt32Array: return 4;
    case kFloat64Array: return 8;
    case kDecimalArray: return static_cast<size_t>(decimal_width(a.digits(), a.fraction()));
    case kTextArray: return a.text_length();
    // The default relies on subscript() having checked the array class first; byte 0 of the
    // picture is its width.
    default: return picture_of(m, module, a.picture())[0];  // kPicturedArray
  }
}

}  // namespace

void subscript(Machine& m, OperandNumber array, std::initializer_list<OperandNumber> subs) {
  // These must be refused before declaration() is asked: it returns null for the stack tops, and
  // for kElement the array record of an element already selected.
  if (array == kElement || array == kInt32Top || array == kFloat64Top || array == kTextTop)
    raise(m, "", kNotAnArray);
  Module* owner = nullptr;
  const uint8_t* rec = declaration(m, array, &owner);
  uint32_t base = kNoOffset;
  if (rec[0] == kReferenceParam) {
    ReferenceSlot slot = read_slot(internal::reference_slot(m, rec, *owner));
    // Tested before the sign, so that a parameter not passed gets its own error; the other
    // negative marks are single stack values, which have no dimensions.
    if (slot.decl == kSlotNotPassed) raise(m, "", kParameterNotPassed);
    if (slot.decl < 0) raise(m, "", kNotAnArray);
    owner = &module_at(m, far_module(static_cast<uint32_t>(slot.decl)));
    rec = record_at(m, *owner, far_offset(static_cast<uint32_t>(slot.decl)));
    // The argument may lie elsewhere than its declaration says, so the slot's storage takes
    // precedence; kNoOffset falls back to the declared data offset below.
    base = far_offset(slot.storage);
  }
  if (declaration_type_info(rec[0]).cls != kArrayVariables) raise(m, "", kNotAnArray);
  const ArrayRecord declared(rec);
  if (base == kNoOffset) base = declared.data_offset();
  // One byte is enough to read the count. The whole list is checked once the count is known,
  // before highest() and stride() read from it.
  const DimensionList dims(data_at(m, *owner, declared.dimensions(), 1));
  const auto count = static_cast<size_t>(dims.count());
  if (subs.size() != count) raise(m, "", kSubscriptOutOfRange);
  data_at(m, *owner, declared.dimensions(), DimensionList::size_for(dims.count()));

  // Subscripts are evaluated from the last to the first, in the caller's
  // context (a subscript on the Int32 stack pops in that order).
  size_t offset = base;
  for (size_t i = count; i-- > 0;) {
    int32_t v = int32_value(m, subs.begin()[i]);
    uint16_t highest = dims.highest(static_cast<int>(i));
    uint16_t stride = dims.stride(static_cast<int>(i));
    // Subscripts start at 1 and strides are in bytes. With base 100, highest values 3 and 5 and
    // strides 20 and 4, the element (2,3) adds 2*4 and then 1*20, giving offset 128. A value below
    // 1 must be stopped here, since v - 1 would become a huge size_t.
    if (v < 1 || v > highest) raise(m, "", kSubscriptOutOfRange);
    offset += static_cast<size_t>(v - 1) * stride;
  }
  // The whole element must lie in the data area (an array laid over
  // storage that is shorter than its dimensions).
  if (offset + element_size(m, *owner, rec) > owner->data.size()) raise(m, "", kSubscriptOutOfRange);
  // The owner travels with the element, so that resolve() looks up its picture in the array's
  // module even when another module is current.
  m.reference_stack.push(Reference{rec, owner->data.data() + offset, owner});
}

namespace {

// A NaN fails both comparisons and gives 0, so it counts as false.
int8_t sign_of(double v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
// Callers widen their integers to int64_t explicitly, because a plain int32_t would be ambiguous
// between the two overloads.
int8_t sign_of(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The sign counts only once a digit other than zero is found, so a negative zero gives 0. With 3
// digits, the bytes 80 05 have the digits 0, 0, 5 and give -1, while 80 00 gives 0.
int8_t decimal_sign(const uint8_t* packed, int digits) {
  // Nibble 0 is the sign; nibbles 1..digits the digits.
  for (int i = 1; i <= digits; ++i) {
    uint8_t b = packed[i / 2];
    if ((i % 2 ? b & 0x0F : b >> 4) != 0) return (packed[0] & 0x80) ? -1 : 1;
  }
  return 0;
}

// An empty text has no such character and is false. Only the space counts as blank; a zero byte
// does not.
bool any_non_blank(const uint8_t* p, size_t n) {
  return std::any_of(p, p + n, [](uint8_t c) { return c != ' '; });
}

}  // namespace

bool truth(Machine& m, OperandDesc& d) {
  using K = OperandKind;
  int8_t flag = 0;
  switch (d.kind) {
    case K::DecimalHeld: flag = decimal_sign(d.packed, d.int_digits + d.frac_digits); break;
    case K::DecimalRef: flag = decimal_sign(d.storage, d.int_digits + d.frac_digits); break;
    case K::Float64Held: flag = sign_of(d.f64); break;
    case K::Float64OnStack: flag = sign_of(m.float64_stack.pop()); break;
    case K::Float64Ref: flag = sign_of(get_f64(d.storage)); break;
    case K::Int32Held: flag = sign_of(int64_t{d.i32}); break;
    case K::Int32OnStack: flag = sign_of(int64_t{m.int32_stack.pop()}); break;
    case K::Int32Ref: flag = sign_of(int64_t{get_i32(d.storage)}); break;
    case K::Int16Held: flag = sign_of(int64_t{d.i16}); break;
    case K::Int16Ref: flag = sign_of(int64_t{get_i16(d.storage)}); break;
    case K::UInt8Held: flag = sign_of(int64_t{d.u8}); break;
    case K::UInt8Ref: flag = sign_of(int64_t{d.storage[0]}); break;
    case K::TextHeld:
      flag = any_non_blank(reinterpret_cast<const uint8_t*>(d.text.data()), d.text.size());
      break;
    case K::TextOnStack: {
      TextEntry e = m.text_stack.pop();
      flag = any_non_blank(e.chars, e.length);
      break;
    }
    // Pictured values are judged by their characters and not as numbers, so one that shows a 0 is
    // true. At most the first 255 bytes are looked at.
    case K::TextRef:
    case K::PicturedRef:
      flag = any_non_blank(d.storage, std::min<size_t>(d.length, 255));
      break;
    case K::ScreenText:
    case K::ScreenPictured:
      // The field is judged by what the console shows at its place, even when d.storage holds a
      // text of its own. At row 0 nothing is read and the flag stays 0.
      if (d.row != 0) {
        std::string shown = m.platform.console.read(d.row, d.col, d.length);
        flag = any_non_blank(reinterpret_cast<const uint8_t*>(shown.data()), shown.size());
      }
      break;
  }
  // The flag keeps the sign for later comparisons, while the result merges -1 and 1 into true.
  m.compare_flag = flag;
  return flag != 0;
}

ContextSwitch::ContextSwitch(Machine& m, OperandNumber n) : m_(m), depth_(m.context_stack.size()) {
  decl = declaration(m, n, &module);
  if (!decl || decl[0] != kReferenceParam) return;
  ReferenceSlot slot = read_slot(internal::reference_slot(m, decl, *module));
  if (slot.decl == kSlotNotPassed) raise(m, "", kParameterNotPassed);
  // The argument is a value on a stack: it has no record and no module to switch to, so `switched`
  // stays false.
  if (slot.decl < 0) {
    decl = nullptr;
    module = nullptr;
    return;
  }
  Module& arg = module_at(m, far_module(static_cast<uint32_t>(slot.decl)));
  decl = record_at(m, arg, far_offset(static_cast<uint32_t>(slot.decl)));
  module = &arg;
  // The push comes after every call that can raise. The destructor does not run for an object
  // whose constructor throws, so a context pushed earlier would stay on the stack.
  m.context_stack.push(m.current);
  m.current.module = &arg;
  switched = true;
}

// Nothing is restored unless the constructor switched. The depth test keeps the context that a
// restart set after emptying the stack.
ContextSwitch::~ContextSwitch() {
  if (switched && m_.context_stack.size() > depth_) {
    m_.current = m_.context_stack.at(depth_);
    m_.context_stack.drop(m_.context_stack.size() - depth_);
  }
}

}  // namespace kestrel::values
