// The picture record: the bytes that describe how a value is shown in a
// field of fixed width and how such a field is read back.
//
// A picture is a declaration record of type 19; the run-time always handles
// it from the display-width byte on (the type byte excluded). Every offset
// below counts from that width byte.
//
//   OFFSET  SIZE   CONTENT
//   0       1      display width w (1..255)
//   1       1      flags: bits 0..2 the class (0 numeric, 1 exponent, 2 date,
//                  3 time, 4 pattern, 5 string); bit 3 blank when zero;
//                  bit 4 set in every picture
//   2       1      entry position: where digits typed in shift-in mode enter
//                  (the last digit position of the integer part)
//   3       1      first input position (0-based): the first digit position
//   4       1      last input position: the last digit position
//   5       1      pattern class: number of digit positions; else 0
//   6       1      numeric, exponent: integer digits; date, time: format number
//   7       1      numeric, exponent: fraction digits; date: separator character
//   8       1      numeric: position of the decimal point; else 0
//   9       1      numeric: the decimal-point character; else 0
//   10      1      numeric: leading sign character shown for a negative value;
//                  exponent: the first position after the mantissa
//   11      1      position of the leading sign
//   12      1      trailing sign character shown for a negative value
//   13      1      position of the trailing sign
//   14      1      fill character
//   15      7      currency text, zero-padded
//   22      1      numeric options: bits 0..2 currency length; bit 3 floating
//                  symbols; bit 4 currency present; bit 5 leading sign present;
//                  bit 6 trailing sign present; bit 7 fill leading positions
//   23      1      bit 0: sign and currency at fixed positions
//   24      2 x w  template: per display position a character byte, then a
//                  role byte (low 4 bits the role, 0x10 the field's last
//                  position, 0x20 a leading zero shown as a blank)
//
// A string picture (class 5) ends after offset 23 (width, flags and 22 zero
// bytes) and has no template; every other class has one.
#pragma once

#include <cstdint>

namespace kestrel::values {

enum PictureClass : int {
  kNumericPicture = 0,
  kExponentPicture = 1,
  kDatePicture = 2,
  kTimePicture = 3,
  kPatternPicture = 4,
  kStringPicture = 5,
};

// Record offsets.
constexpr int kPicWidth = 0;
constexpr int kPicFlags = 1;
constexpr int kPicEntryPos = 2;
constexpr int kPicFirstInput = 3;
constexpr int kPicLastInput = 4;
constexpr int kPicPatternDigits = 5;
constexpr int kPicIntDigits = 6;  // also the date and time format number
constexpr int kPicFracDigits = 7;  // also the date separator
constexpr int kPicPointPos = 8;
constexpr int kPicPointChar = 9;
constexpr int kPicLeadSign = 10;  // also the exponent class's mantissa end
constexpr int kPicLeadSignPos = 11;
constexpr int kPicTrailSign = 12;
constexpr int kPicTrailSignPos = 13;
constexpr int kPicFill = 14;
constexpr int kPicCurrency = 15;
constexpr int kPicCurrencyMax = 7;
constexpr int kPicOptions = 22;
constexpr int kPicFixed = 23;
constexpr int kPicHeaderSize = 24;  // also the whole size of a string picture

// Flag bits (offset 1).
constexpr uint8_t kPicClassMask = 0x07;
constexpr uint8_t kPicBlankWhenZero = 0x08;
constexpr uint8_t kPicAlwaysSet = 0x10;

// Numeric option bits (offset 22).
constexpr uint8_t kOptCurrencyLength = 0x07;
constexpr uint8_t kOptFloating = 0x08;
constexpr uint8_t kOptCurrency = 0x10;
constexpr uint8_t kOptLeadSign = 0x20;
constexpr uint8_t kOptTrailSign = 0x40;
constexpr uint8_t kOptFill = 0x80;

// Offset 23.
constexpr uint8_t kFixedSymbols = 0x01;

// Template roles (low 4 bits of a role byte) and role-byte bits.
enum PictureRole : uint8_t {
  kRoleSeparator = 1,
  kRoleLiteral = 2,
  kRoleLeadSign = 3,
  kRoleExpMark = 4,
  kRoleExpSign = 5,
  kRolePoint = 6,
  kRoleDigit = 7,
  kRoleTrailSign = 8,
  kRoleCurrency = 9,
  kRoleExpDigit = 10,
};
constexpr uint8_t kRoleMask = 0x0F;
constexpr uint8_t kRoleLast = 0x10;
constexpr uint8_t kRoleBlankZero = 0x20;

// Byte access to a record (the pointer is at the width byte).
inline int picture_width(const uint8_t* picture) { return picture[kPicWidth]; }
inline int picture_class(const uint8_t* picture) { return picture[kPicFlags] & kPicClassMask; }
inline bool picture_has_template(const uint8_t* picture) {
  int c = picture_class(picture);
  return c != kStringPicture && c <= kPatternPicture;
}
inline uint8_t template_char(const uint8_t* picture, int pos) { return picture[kPicHeaderSize + 2 * pos]; }
inline uint8_t template_role_byte(const uint8_t* picture, int pos) { return picture[kPicHeaderSize + 2 * pos + 1]; }
inline int template_role(const uint8_t* picture, int pos) { return template_role_byte(picture, pos) & kRoleMask; }
inline bool is_digit_role(int role) { return role == kRoleDigit || role == kRoleExpDigit; }

// The size in bytes of a record from its width byte on.
inline int picture_size(const uint8_t* picture) {
  return kPicHeaderSize + (picture_has_template(picture) ? 2 * picture_width(picture) : 0);
}

}  // namespace kestrel::values
