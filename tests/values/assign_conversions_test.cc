// The pure number <-> text, narrowing and packed-decimal rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/values/conversions.h"

namespace kestrel::values {
namespace {

// Checks the conversion functions on plain values, without a machine or declarations. Tables pair
// an input with the exact result of one or more functions, covering number to text, text to
// number, narrowing to integers and packed Decimals. The Decimal tests also go back from packed
// bytes to text and to double.
TEST(NumberText, FourteenDigitGeneralForm) {
  struct Case { double value; const char* text; };
  const Case cases[] = {
      {1.5e20, "1.5e+20"}, {0.25, "0.25"}, {100.0, "100"}, {-7.0, "-7"},
      {0.0001, "0.0001"}, {0.00001, "1e-05"}, {12345678901234.0, "12345678901234"},
      {1e14, "1e+14"}, {1.0 / 3.0, "0.33333333333333"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_to_text(c.value), c.text) << c.value;
}

TEST(TextToNumber, ReadsTheLiteralAsFarAsItGoes) {
  // The two readers get separate columns because they stop at different places: for "1.5E+20" the
  // double reader takes the exponent, while the integer reader stops at the point and returns 1.
  struct Case { const char* text; double f64; int32_t i32; };
  const Case cases[] = {
      {"  12.76 ", 12.76, 12},
      {"70000", 70000, 70000},
      {"-40000", -40000, -40000},
      {"+7", 7, 7},
      {"1.5E+20", 1.5e20, 1},
      {".5", 0.5, 0},
      {"12x3", 12, 12},
      {"3e", 3, 3},          // an exponent mark without digits is not read
      {"abc", 0, 0},
      {"", 0, 0},
      {"- 5", 0, 0},         // nothing may stand between sign and digits
      {"4294967301", 4294967301.0, 5},  // integers wrap in 32 bits
      {"inf", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(text_to_double(c.text), c.f64) << '"' << c.text << '"';
    EXPECT_EQ(text_to_int32(c.text), c.i32) << '"' << c.text << '"';
  }
}

TEST(TextToNumber, OnlyTheFirst32CharactersCount) {
  const std::string digits(32, '1');
  EXPECT_DOUBLE_EQ(text_to_double(digits + "999"), text_to_double(digits));
  // Leading blanks use up the 32 characters too: after 31 of them the 5 is still read, after 32 it
  // is out of reach.
  EXPECT_DOUBLE_EQ(text_to_double(std::string(31, ' ') + "5"), 5.0);
  EXPECT_DOUBLE_EQ(text_to_double(std::string(32, ' ') + "5"), 0.0);
}

TEST(TextToNumber, OutOfRangeLiterals) {
  EXPECT_TRUE(std::isinf(text_to_double("1E400")));
  // The exponent alone would fit; with the nine digits before it the value is about 1.2E311. In
  // the same way 0.0001E-320 is 1E-324, which is too small for a double and becomes 0.
  EXPECT_TRUE(std::isinf(text_to_double("-123456789E303")));
  EXPECT_DOUBLE_EQ(text_to_double("1E-400"), 0.0);
  EXPECT_DOUBLE_EQ(text_to_double("0.0001E-320"), 0.0);
}

TEST(Narrowing, DoublesIntoIntegers) {
  // The fraction is dropped toward zero, then the low bits are kept. 40000 - 32768 = 7232 fits an
  // Int16 and takes the sign of the value, while a UInt8 keeps 40000 modulo 256 = 64, or 256 - 64
  // = 192 for -40000.
  struct Case { double value; int32_t i32; int16_t i16; uint8_t u8; };
  const Case cases[] = {
      {40000.0, 40000, 7232, 64},
      {-40000.0, -40000, -7232, 192},
      {65536.0, 65536, 0, 0},
      {12.9, 12, 12, 12},
      {-12.9, -12, -12, 244},
      {300.7, 300, 300, 44},
      {-1.0, -1, -1, 255},
      {-0.5, 0, 0, 0},
      {4294967301.0, 5, 5, 5},
      {3e9, 852516352, 24064, 0},  // 0xB2D05E00: bit 31 takes the sign
      {-3e9, -852516352, -24064, 0},
      {1e20, 1661992960, 0, 0},
      {NAN, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(narrow_to_int32(c.value), c.i32) << c.value;
    EXPECT_EQ(narrow_to_int16(c.value), c.i16) << c.value;
    EXPECT_EQ(narrow_to_uint8(c.value), c.u8) << c.value;
  }
}

TEST(Narrowing, Int32IntoInt16KeepsFifteenBitsAndTheSign) {
  struct Case { int32_t value; int16_t result; };
  // 70000 - 2 * 32768 = 4464. For a negative value the low fifteen bits are those of its two's
  // complement form, so -32768 comes through unchanged while 32768 becomes 0.
  const Case cases[] = {{70000, 4464}, {-40000, -7232}, {-1, -1}, {32768, 0}, {-32768, -32768}, {123, 123}};
  for (const Case& c : cases) EXPECT_EQ(int32_to_int16(c.value), c.result) << c.value;
}

TEST(Decimal, PacksSignThenDigits) {
  struct Case { double value; int d, f; std::vector<uint8_t> packed; const char* digits; };
  // One nibble holds the sign, 8 for negative, and one holds each digit, with a zero nibble to
  // fill the last byte. 12.76 with 3 and 1 digits rounds to 012.8 and packs as 0, 012, 8, 0, which
  // is 00 12 80.
  const std::vector<Case> cases = {
      {-123, 3, 0, {0x81, 0x23}, "-123"},
      {45, 3, 0, {0x00, 0x45}, "045"},
      {12.5, 4, 2, {0x00, 0x01, 0x25, 0x00}, "0012.50"},
      {12.76, 3, 1, {0x00, 0x12, 0x80}, "012.8"},
      {-0.04, 2, 1, {0x00, 0x00}, "00"},       // rounds to zero: stored positive
      {12345, 3, 0, {0x09, 0x99}, "999"},      // too many digits: the largest value
      {-12345, 3, 0, {0x89, 0x99}, "-999"},
      {0.5, 0, 2, {0x05, 0x00}, ".50"},
  };
  for (const Case& c : cases) {
    // Filled with 0xEE so that a nibble left unwritten, the spare one included, shows up.
    std::vector<uint8_t> out(c.packed.size(), 0xEE);
    pack_decimal(c.value, c.d, c.f, out.data());
    EXPECT_EQ(out, c.packed) << c.value;
    EXPECT_EQ(decimal_digits_text(c.packed.data(), c.d, c.f), c.digits) << c.value;
  }
}

TEST(Decimal, ReadsBackThroughItsText) {
  const uint8_t minus_123[] = {0x81, 0x23};
  const uint8_t twelve_five[] = {0x00, 0x01, 0x25, 0x00};
  const uint8_t lowest[] = {0x89, 0x99};  // sign nibble 8: negative, whatever the other bits
  EXPECT_DOUBLE_EQ(decimal_to_double(minus_123, 3, 0), -123.0);
  EXPECT_DOUBLE_EQ(decimal_to_double(twelve_five, 4, 2), 12.5);
  // Unlike decimal_digits_text, which gives "0012.50" for these bytes, this form drops the outer
  // zeros.
  EXPECT_EQ(decimal_to_text(twelve_five, 4, 2), "12.5");
  EXPECT_EQ(decimal_to_text(lowest, 3, 0), "-999");
}

TEST(Decimal, WidthOfFourAndTwoLeavesTheLastNibbleZero) {
  // A sign and six digits fill seven of the eight nibbles in four bytes. -9999.99 uses every digit
  // position.
  for (double v : {1234.56, -9999.99, 0.01, 7.0}) {
    uint8_t out[4];
    pack_decimal(v, 4, 2, out);
    EXPECT_EQ(out[3] & 0x0F, 0) << v;
    EXPECT_DOUBLE_EQ(decimal_to_double(out, 4, 2), v);
  }
}

}  // namespace
}  // namespace kestrel::values
