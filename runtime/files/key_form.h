// Key forms: the bytes a key makes of a record, ordered so that comparing two
// key forms as unsigned byte strings orders the records by their key values.
//
// A key form is the concatenation, in component order, of each component's
// bytes, cut (or zero-padded) to the key length:
//
//   STORAGE TYPE                   SIZE     ENCODING
//   UInt8                          1        the byte
//   Int16                          2        big-endian, top bit inverted
//   Int32                          4        big-endian, top bit inverted
//   Float64                        8        big-endian bytes; negative: all
//                                           eight inverted, else sign bit set
//   Decimal                        width    the packed bytes; negative (top
//                                           bit of byte 0 set): all inverted,
//                                           else that top bit set
//   Text, PicturedText, Composite  length   the characters, upper-cased with
//                                           the locale's upper() when the key
//                                           has kKeyNoCase, then replaced by
//                                           their collating weight when the
//                                           locale came from the options file
//
// Components of any other type contribute nothing. Equal key forms order by
// record number (unsigned 32 bits); the key files rely on that order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/values/locale.h"
#include "runtime/values/storage.h"

namespace kestrel::files {

// Key flags (declaration, data-file key descriptor, key file header).
constexpr uint8_t kKeyKindMask = 0x0F;   // 0 key, 1 index
constexpr uint8_t kKeyIsIndex = 0x01;
constexpr uint8_t kKeyDuplicates = 0x10; // several records may share a form
constexpr uint8_t kKeyNoCase = 0x20;     // text components upper-cased
constexpr uint8_t kKeyBlanks = 0x40;     // blank key forms get entries too
constexpr uint8_t kKeyCheckedFlags = kKeyDuplicates | kKeyNoCase | kKeyBlanks;

constexpr int kMaxKeyLength = 255;
constexpr int kMaxTextComponent = 300;

// One component of a key: where it lies in the record buffer and its type.
// `length` is the component's width in bytes (for Decimal the packed width).
struct KeyComponent {
  values::StorageType type = values::StorageType::Text;
  uint16_t offset = 0;
  uint16_t length = 0;
  uint8_t digits = 0, fraction = 0;
};

// The sum of the component widths (what the key length normally is).
uint16_t key_components_length(const std::vector<KeyComponent>& components);

// The key form of a record buffer. Its length is key_length; 0 means the sum
// of the component widths (at most kMaxKeyLength).
std::string key_form(const std::vector<KeyComponent>& components, uint8_t flags, const uint8_t* record,
                     const values::Locale& locale, uint16_t key_length = 0);

// The same written over `out` (its room is used again).
void key_form_into(std::string& out, const std::vector<KeyComponent>& components, uint8_t flags,
                   const uint8_t* record, const values::Locale& locale, uint16_t key_length = 0);

// Makes the key forms of many records for one key (what key_form gives),
// the text characters through one table made at the start. Holds on to the
// components.
class KeyFormMaker {
 public:
  KeyFormMaker(const std::vector<KeyComponent>& components, uint8_t flags, const values::Locale& locale,
               uint16_t key_length = 0);
  uint16_t key_length() const { return key_length_; }
  // Writes the key form of a record buffer to `out`, key_length() bytes.
  void make(const uint8_t* record, uint8_t* out) const;

 private:
  const std::vector<KeyComponent>& components_;
  uint16_t key_length_;
  std::array<uint8_t, 256> text_{};
};

// True when every component of the record is blank: a text of blanks only,
// a number equal to zero (a Decimal of zero bytes, a Float64 of 0.0).
bool key_form_blank(const std::vector<KeyComponent>& components, const uint8_t* record);

// The end of the bytes the form is made from, from the record's start.
uint32_t key_components_extent(const std::vector<KeyComponent>& components);

// True when two record images hold the same bytes wherever a component
// takes its part of the key form: they then give the same form.
bool key_components_equal(const std::vector<KeyComponent>& components, const uint8_t* a, const uint8_t* b);

// Whether a record gets an entry in a key with these flags.
inline bool key_takes_record(const std::vector<KeyComponent>& components, uint8_t flags, const uint8_t* record) {
  return (flags & kKeyBlanks) || !key_form_blank(components, record);
}

}  // namespace kestrel::files
