// Key forms: byte order equals value order for every storage type, case
// folding, the collating sequence of an options file, blank detection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/files/key_form.h"
#include "runtime/values/locale.h"
#include "runtime/values/storage.h"

namespace kestrel::test::keys {
namespace {

using files::KeyComponent;
using files::key_form;
using values::StorageType;

// Renders a form as hex pairs parted by blanks, so that a failed comparison prints bytes one can
// read.
std::string hex(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The byte has to be unsigned: where plain char is signed, a value such as 0x80 would index
  // digits below zero.
  for (unsigned char c : s) out += std::string{digits[c >> 4], digits[c & 15], ' '};
  if (!out.empty()) out.pop_back();
  return out;
}

// Builds the form of a single field at offset 0 of a zeroed record. The caller's put writes the
// stored bytes, so a test controls the storage image exactly.
template <typename Put>
std::string form_of(StorageType type, uint16_t length, Put put, uint8_t flags = 0) {
  std::vector<uint8_t> record(length + 2u, 0);
  put(record.data());
  return key_form({{type, 0, length}}, flags, record.data(), values::Locale{});
}

// Inverting the top bit puts negatives below positives when bytes compare unsigned: -1 is stored
// as FFFF and becomes 7F FF, just under the 80 00 of zero. The high byte goes first because a
// string comparison is decided at the first differing byte.
TEST(KeyForm, Int16AndInt32AreBigEndianWithTheTopBitInverted) {
  const std::pair<int16_t, const char*> cases[] = {{-2, "7F FE"}, {-1, "7F FF"}, {0, "80 00"}, {1, "80 01"},
                                                    {-32768, "00 00"}, {32767, "FF FF"}};
  for (auto [v, expected] : cases)
    EXPECT_EQ(hex(form_of(StorageType::Int16, 2, [v](uint8_t* p) { values::put_u16(p, static_cast<uint16_t>(v)); })),
              expected) << v;
  EXPECT_EQ(hex(form_of(StorageType::Int32, 4, [](uint8_t* p) { values::put_u32(p, 0x01020304); })), "81 02 03 04");
  // An unsigned byte has no sign bit to invert, so it passes unchanged.
  EXPECT_EQ(hex(form_of(StorageType::UInt8, 1, [](uint8_t* p) { p[0] = 0xAB; })), "AB");
}

// Sorting the forms must sort the values, for every number type.
TEST(KeyForm, NumberFormsSortAsTheirValues) {
  // Keep this list strictly ascending; the checks below rely on its order alone.
  const double doubles[] = {-1e300, -2.5, -1.0, -0.5, 0.0, 1e-300, 0.5, 2.0, 1e300};
  std::vector<std::string> forms;
  for (double d : doubles) {
    forms.push_back(form_of(StorageType::Float64, 8, [d](uint8_t* p) {
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      // Writes the low byte first whatever the host's byte order, so the sign bit lands in the
      // last byte.
      for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
    }));
  }
  EXPECT_TRUE(std::is_sorted(forms.begin(), forms.end()));
  // is_sorted accepts equal neighbours, so this separately proves that no two different values
  // share a form, such as 0.0 and 1e-300.
  EXPECT_EQ(std::adjacent_find(forms.begin(), forms.end()), forms.end());
  // Packed decimals of 3 integer digits: sign nibble (8 negative) first.
  const std::vector<std::vector<uint8_t>> decimals = {
      {0x89, 0x99}, {0x81, 0x00}, {0x80, 0x05}, {0x00, 0x00}, {0x00, 0x05}, {0x01, 0x00}, {0x09, 0x99}};
  forms.clear();
  for (const auto& d : decimals) forms.push_back(form_of(StorageType::Decimal, 2, [&d](uint8_t* p) {
    std::memcpy(p, d.data(), 2);
  }));
  // Negative packed values grow in magnitude upward, so their inverted bytes
  // fall: -999 < -100 < -5 < 0 < 5 < 100 < 999 needs these forms ascending.
  EXPECT_EQ(hex(forms[3]), "80 00");
  // Stored 89 99 with every bit inverted. In the same way -5, stored 80 05, becomes 7F FA, still
  // below the 80 00 of zero.
  EXPECT_EQ(hex(forms[0]), "76 66");
  EXPECT_TRUE(std::is_sorted(forms.begin(), forms.end()));
}

TEST(KeyForm, TextCaseFoldingAndCollatingSequence) {
  const std::vector<KeyComponent> name = {{StorageType::Text, 0, 6}};
  const values::Locale builtin;
  const auto form = [&](const char* text, uint8_t flags, const values::Locale& l) {
    return key_form(name, flags, reinterpret_cast<const uint8_t*>(text), l);
  };
  EXPECT_EQ(form("smith ", files::kKeyNoCase, builtin), form("SMITH ", files::kKeyNoCase, builtin));
  EXPECT_NE(form("smith ", 0, builtin), form("SMITH ", 0, builtin));
  // The hex escape ends after 84 because s is no hex digit, so the text fills the six bytes of the
  // component.
  EXPECT_EQ(form("\x84sa   ", files::kKeyNoCase, builtin), "\x84SA   ");  // only a..z fold
  // An options file whose collating sequence reverses the letters.
  std::string options = {static_cast<char>(0x86), static_cast<char>(0xA7), 0, 0};
  auto block = builtin.block();
  // Only the capitals are changed in the copied block: B is 1 past A and gets Z - 1 = Y. Other
  // characters keep their built-in entries.
  for (int c = 'A'; c <= 'Z'; ++c) block[c] = static_cast<uint8_t>('Z' - (c - 'A'));
  options.append(reinterpret_cast<const char*>(block.data()), block.size());
  values::Locale loaded;
  ASSERT_TRUE(loaded.load_options(options));
  // Blanks pass through the table too, so the expected text takes them from the block rather than
  // as literal blanks.
  EXPECT_EQ(form("ABYZ  ", 0, loaded), std::string("ZYBA") + static_cast<char>(block[' ']) + static_cast<char>(block[' ']));
  // A collates as Z, while z folds to Z and then collates as A, so the usual order is reversed.
  EXPECT_GT(form("ADAMS ", files::kKeyNoCase, loaded), form("zorro ", files::kKeyNoCase, loaded));
}

TEST(KeyForm, ComponentsConcatenateAndCutAtTheKeyLength) {
  uint8_t record[16] = {};
  std::memcpy(record, "Jones", 5);
  values::put_u16(record + 8, 7);
  // The form follows the order of this list, not of the record: the number at offset 8 comes
  // before the text at offset 0. The unknown type 99 adds no bytes despite its length of 4,
  // leaving 2 + 5 = 7.
  const std::vector<KeyComponent> parts = {{StorageType::Int16, 8, 2}, {StorageType::Text, 0, 5},
                                           {StorageType(99), 0, 4}};
  EXPECT_EQ(hex(key_form(parts, 0, record, values::Locale{})), "80 07 4A 6F 6E 65 73");
  // A cut may fall inside a component; a length beyond the seven bytes, as in the next check, is
  // filled with zero bytes.
  EXPECT_EQ(hex(key_form(parts, 0, record, values::Locale{}, 4)), "80 07 4A 6F");
  EXPECT_EQ(hex(key_form(parts, 0, record, values::Locale{}, 9)), "80 07 4A 6F 6E 65 73 00 00");
  EXPECT_EQ(files::key_components_length(parts), 7);
}

// A form written over a string that held another (longer, shorter) form is
// the same as a new one.
TEST(KeyForm, WrittenOverAnEarlierForm) {
  uint8_t record[16] = {};
  std::memcpy(record, "jones", 5);
  values::put_u16(record + 8, 7);
  const std::vector<KeyComponent> parts = {{StorageType::Int16, 8, 2}, {StorageType::Text, 0, 5}};
  const values::Locale l;
  // The 40 x's would show up as a leftover tail, or at length 9 in the two padding bytes, if the
  // old contents were not fully replaced.
  for (const std::string& before : {std::string(40, 'x'), std::string("ab"), std::string()}) {
    for (uint16_t length : {0, 4, 9}) {
      std::string out = before;
      files::key_form_into(out, parts, files::kKeyNoCase, record, l, length);
      EXPECT_EQ(out, key_form(parts, files::kKeyNoCase, record, l, length)) << before << " " << length;
    }
  }
}

TEST(KeyForm, BlankKeyValues) {
  // The fields lie end to end: text in bytes 0 to 2, the double in 3 to 10, the decimal in 11 and
  // 12, the integer in 13 to 16.
  const std::vector<KeyComponent> parts = {{StorageType::Text, 0, 3}, {StorageType::Float64, 3, 8},
                                           {StorageType::Decimal, 11, 2}, {StorageType::Int32, 13, 4}};
  struct Case {
    int at;
    uint8_t byte;
    bool blank;
  };
  // Each case changes one byte of a blank record; -1 changes none. A lone sign at byte 10 still
  // counts as blank, but a lone sign nibble in the decimal at byte 11 does not.
  const Case cases[] = {{-1, 0, true},  {0, 'x', false}, {10, 0x80, true},  // -0.0 is the value 0.0
                        {4, 1, false},  {11, 0x80, false}, {12, 0x01, false}, {13, 1, false}};
  for (const Case& c : cases) {
    // Blank text means spaces, while blank numbers are the zeros that fill the rest of the array.
    uint8_t record[17] = {' ', ' ', ' '};
    if (c.at >= 0) record[c.at] = c.byte;
    EXPECT_EQ(files::key_form_blank(parts, record), c.blank) << c.at;
    EXPECT_EQ(files::key_takes_record(parts, 0, record), !c.blank) << c.at;
    // With kKeyBlanks the key takes the record whether or not its value is blank.
    EXPECT_TRUE(files::key_takes_record(parts, files::kKeyBlanks, record));
  }
}

// Two records are taken as giving the same form exactly when a byte the
// form is made from differs: a change between the components (or past a
// text's part) is not one, a change of the last byte of a component is.
TEST(KeyForm, ComponentsEqualWhereTheFormIsMadeFrom) {
  const std::vector<KeyComponent> parts = {{StorageType::Text, 0, 5}, {StorageType::Int16, 8, 2},
                                           {StorageType::Float64, 10, 8}};
  const int changed[] = {-1, 0, 4, 5, 7, 8, 9, 10, 17, 18};
  const bool equal[] = {true, false, false, true, true, false, false, false, false, true};
  for (size_t i = 0; i < std::size(changed); ++i) {
    uint8_t a[20], b[20];
    for (int j = 0; j < 20; ++j) a[j] = b[j] = static_cast<uint8_t>('a' + j);
    if (changed[i] >= 0) b[changed[i]] ^= 0x20;
    EXPECT_EQ(files::key_components_equal(parts, a, b), equal[i]) << changed[i];
    if (equal[i]) {
      EXPECT_EQ(key_form(parts, 0, a, values::Locale{}), key_form(parts, 0, b, values::Locale{}));
    }
  }
}

}  // namespace
}  // namespace kestrel::test::keys
