/*
 * Checks the text that picture_format produces from a value given as text, class by class:
 * numeric, exponent, pattern and string. The tables hold a notation, a value and the exact field
 * expected, including the asterisks that replace a number too large for its places. The last tests
 * turn from exact text to general rules: the result has the picture's width for odd input and even
 * for random record bytes, and a null picture returns the text unchanged.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "runtime/values/picture.h"
#include "tests/values/picture_test_support.h"

namespace kestrel::values {
namespace {

using test::expect_formats;
using test::fmt;

// Six digit places hold up to 999,999; a seventh digit turns the whole field into asterisks.
// Blanks around a number are accepted, but text with a stray character counts as 0 as a whole, so
// "12x" is not read as 12.
TEST(NumericPicture, MenuNumberShowsDigitsGroupsAndOverflow) {
  expect_formats({
      {"nzzz,zz#n", "1234", "  1,234"},
      {"nzzz,zz#n", "12", "     12"},
      {"nzzz,zz#n", "0", "      0"},
      {"nzzz,zz#n", "1234567", "*******"},
      {"nzzz,zz#n", "123456", "123,456"},
      {"nzzz,zz#n", " 1e3 ", "  1,000"},
      {"nzzz,zz#n", "not a number", "      0"},
      {"nzzz,zz#n", "12x", "      0"},
  });
}

// Rounding follows the decimal digits: 2.675 becomes 2.68 although the nearest binary double lies
// just below 2.675. A carry may add an integer digit, as in 9.995 to 10.00, so whether a number
// fits can be decided just after rounding.
TEST(NumericPicture, RoundingHalfUpWithCarry) {
  expect_formats({
      {"nzzz,zz#n", "1234.5", "  1,235"},
      {"nzzz,zz#n", "1234.49", "  1,234"},
      {"nzzz,zz#n", "999999.5", "*******"},  // the carry adds a seventh digit
      {"nzzz,zz#n", "999999.4", "999,999"},
      {"nzz#.##n", "3.14159", "  3.14"},
      {"nzz#.##n", "2.675", "  2.68"},
      {"nzz#.##n", "9.995", " 10.00"},
      {"nzz#.##n", "0.5", "  0.50"},
      {"nzz#.##n", "0.005", "  0.01"},
      {"nzz#.##n", "0.004", "  0.00"},
      {"nzz#.##n", "12", " 12.00"},
      {"nzz#.##n", "1.2345678901234e2", "123.46"},
      {"nzz#.##n", "1e-300", "  0.00"},
      {"nzz#.##n", "1e99999999", "******"},
      {"nzz#n", "0.5", "  1"},
      {"nzz#n", "0.49", "  0"},
  });
}

// The b option looks at the rounded value: with two fraction digits 0.004 blanks the field, while
// 0.005 becomes 0.01 and shows.
TEST(NumericPicture, BlankWhenZero) {
  expect_formats({
      {"nzzz,zz#nb", "0", "       "},
      {"nzzz,zz#nb", "0.4", "       "},  // nothing is left after rounding
      {"nzzz,zz#nb", "-0.001", "       "},
      {"nzzz,zz#nb", "1", "      1"},
      {"nzz#.##nb", "0.004", "      "},
      {"nzz#.##nb", "0.005", "  0.01"},
  });
}

// A leading sign normally moves up to the first digit shown; options x and k hold it in its own
// column. A trailing sign stays in its place and turns blank for a positive value. When the sign
// moves it may pass over a literal, as in "  -12" from n-z z#n.
TEST(NumericPicture, FloatingFixedAndKeptSigns) {
  expect_formats({
      {"n-zz#.##n", "-3.5", "  -3.50"},
      {"n-zz#.##n", "3.5", "   3.50"},
      {"n-zz#.##n", "-0.25", "  -0.25"},
      {"n-zz#.##n", "-123.45", "-123.45"},
      {"n-zz#.##n", "-0.001", "   0.00"},  // rounds to zero: no sign
      {"n-zz#.##nx", "-3.5", "-  3.50"},
      {"n-zz#.##nk", "-3.5", "-  3.50"},
      {"nzz#.##-n", "-3.5", "  3.50-"},
      {"nzz#.##-n", "3.5", "  3.50 "},
      {"n(zz#)n", "-12", " (12)"},
      {"n(zz#)n", "12", "  12 "},
      {"n-.##n", "-0.5", "****"},  // no room for the zero and the sign
      {"n.##n", "0.5", ".50"},
      {"n#.##n", "0.5", "0.50"},
      {"n-zzz,zz#n", "-1234", "  -1,234"},
      {"n-zzz,zz#n", "-12", "     -12"},
      {"n-z z#n", "-12", "  -12"},
      {"n-z z#n", "-123", "-1 23"},
      {"nzz#)n", "-12", " 12)"},
  });
}

// With a fill character the sign stays at the left edge and the fill covers the unused places
// behind it, including unused separators: 42 under n###,###nf0 gives 0000042.
TEST(NumericPicture, FillAndGroupSeparators) {
  expect_formats({
      {"nzzz,zz#nf*", "12", "*****12"},
      {"nzzz,zz#nf*", "1234", "**1,234"},
      {"n-zz#.##nf*", "-3.5", "-**3.50"},
      {"n-zz#.##nf*", "3.5", " **3.50"},
      {"n###,###nf0", "42", "0000042"},
      {"n###,###nk", "12", "   , 12"},   // kept template: the separator without z shows
      {"n###,###nk", "1234", "  1,234"},
      {"nzzz,zz#nk", "12", "     12"},   // a separator after z is blanked left of the number
      {"nzzz,zz#nk", "-12", "*******"},  // no sign place: a negative value does not fit
      {"nzzz,zz#n", "-12", "*******"},
      {"nzzz,zz#n", "-0.4", "      0"},  // rounds to zero, which fits
  });
}

// The currency text moves with the number too. When both move, the sign ends up between currency
// and digits, so -12 under n-$zz#n gives " $-12"; option x keeps the order of the notation, as in
// "-DM 12".
TEST(NumericPicture, Currency) {
  expect_formats({
      {"n$zz,zz#.##n", "1234.5", " $1,234.50"},
      {"n$zz,zz#.##n", "12", "    $12.00"},
      {"n-$zz#n", "-12", " $-12"},
      {"n-$zz#n", "12", "  $12"},
      {"n[DM]zz#nx", "12", "DM 12"},
      {"n-[DM]zz#nx", "-12", "-DM 12"},
      {"n$zz#nk", "12", "$ 12"},
      {"n$zz#n", "1234", "****"},
  });
}

TEST(NumericPicture, NotationExamples) {
  expect_formats({
      {"n-$zzz,zz#.##n", "-1234.5", "  $-1,234.50"},
      {"n-$zzz,zz#.##n", "12", "      $12.00"},
      {"nzz#.##-nf*", "-3.5", "**3.50-"},
  });
}

// Option c swaps the two marks: the point groups and the comma starts the fraction. An unused
// group mark still turns blank.
TEST(NumericPicture, DecimalComma) {
  expect_formats({
      {"nzz.zz#,##nc", "1234.5", " 1.234,50"},
      {"nzz.zz#,##nc", "0.5", "     0,50"},
  });
}

TEST(ExponentPicture, MantissaExponentAndSign) {
  expect_formats({
      {"e-#.###E+##e", "-1234.5", "-1.235E+03"},
      {"e-#.###E+##e", "0.00012345", " 1.235E-04"},
      {"e-#.###E+##e", "1", " 1.000E+00"},
      {"e-#.###E+##e", "0", " 0.000E+00"},
      {"e-#.###E+##e", "9.9996", " 1.000E+01"},
      {"e-#.###E+##e", "abc", "          "},
      {"e-#.###E+##e", "1e150", "**********"},
      {"e-#.###E+###e", "1e150", " 1.000E+150"},
      {"e##.##E-##e", "123.456", "12.35E+01"},
      {"e##.##E-##e", "-123.456", "*********"},  // no place for the sign
      {"e-z#.##E+##e", "0", "  0.00E+00"},
      {"e-.###E+##e", "12.5", " .125E+02"},
  });
}

// Digits are placed from the right and missing ones on the left show as 0. The sign and the
// fraction are dropped before that, so just the count of integer digits decides on overflow: ten
// fit here, eleven do not.
TEST(PatternPicture, TelephoneNumbers) {
  expect_formats({
      {"p(###) ###-####p", "5551234567", "(555) 123-4567"},
      {"p(###) ###-####p", "1234567", "(000) 123-4567"},
      {"p(###) ###-####p", "55512345678", "**************"},
      {"p(###) ###-####p", "0", "(000) 000-0000"},
      {"p(###) ###-####p", "5551234567.9", "(555) 123-4567"},
      {"p(###) ###-####p", "5.551234567E9", "(555) 123-4567"},
      {"p(###) ###-####p", "-5551234567", "(555) 123-4567"},
      {"p(###) ###-####p", "1e999", "**************"},
      {"p(###) ###-####pb", "0", "              "},
      {"p(###) ###-####pb", "7", "(000) 000-0007"},
  });
}

// In pzz-zzp, 105 is laid out as 01-05. Each side of the hyphen blanks its own leading zeros,
// giving " 1- 5", whereas # places keep theirs, giving " 1-05".
TEST(PatternPicture, BlankLeadingZerosRestartAtEveryLiteral) {
  expect_formats({
      {"pzzz-##p", "5", "   -05"},
      {"pzzz-##p", "1234", " 12-34"},
      {"pzz-zzp", "5", "  - 5"},
      {"pzz-zzp", "105", " 1- 5"},  // the walk restarts after the hyphen
      {"pzz-##p", "105", " 1-05"},
      {"pzz-zzp", "10005", "*****"},
  });
}

// Text is cut on the right and padded on the right; blanks at its start are kept.
TEST(StringPicture, CutOrPadded) {
  expect_formats({
      {"s10", "ABCDEFGHIJKL", "ABCDEFGHIJ"},
      {"s10", "ABC", "ABC       "},
      {"s10", "  x", "  x       "},
      {"s10", "", "          "},
  });
}

// Every class returns exactly its width, whatever text comes in.
TEST(PictureFormat, AlwaysTheDisplayWidth) {
  const char* notations[] = {"nzzz,zz#n", "n-$zz,zz#.##-nx", "e-#.###E+##e", "p(###) ###-####p", "d4", "t3", "s15", "nzz#nf*"};
  const char* values[] = {"", "0", "-1", "1e308", "-1e-308", "12345678901234567890", "x", "69039", "   ", "-", ".", "1e"};
  for (const char* n : notations)
    for (const char* v : values) EXPECT_EQ(fmt(n, v).size(), test::must_compile(n)[0]) << n << " <- " << v;
}

// Records read from outside (a damaged picture table, a bad declaration)
// must not take the formatter outside the field: random header and template
// bytes still give exactly the width, and deformatting stays in bounds.
TEST(PictureFormat, ArbitraryRecordBytesStayInsideTheField) {
  // The fixed seed makes each run produce the same records, so a reported round can be repeated.
  std::mt19937 random(20261222);
  const char* values[] = {"0", "-1", "1234.5678", "-0.001", "1e30", "69039", "4680001", "5551234567", "x"};
  Locale locale;
  for (int round = 0; round < 2000; ++round) {
    int w = 1 + static_cast<int>(random() % 40);
    // A record is the header plus two bytes, character and role, per position.
    std::vector<uint8_t> r(kPicHeaderSize + 2 * w);
    for (auto& b : r) b = static_cast<uint8_t>(random());
    // The width must match the allocated template, or the formatter would be told of positions
    // that the vector does not hold. The rest of the header stays random.
    r[kPicWidth] = static_cast<uint8_t>(w);
    // The low four bits hold a role from 0 to 10, where 0 names none; the two bits above are the
    // role flags.
    for (int i = 0; i < w; ++i) r[kPicHeaderSize + 2 * i + 1] = static_cast<uint8_t>(random() % 11 | (random() % 4) << 4);
    for (const char* v : values) {
      std::string shown = picture_format(locale, r.data(), v);
      ASSERT_EQ(shown.size(), static_cast<size_t>(w)) << "round " << round << " value " << v;
      picture_deformat(locale, r.data(), shown);
      // This text is one character longer than the field, so it also tries reading past the width.
      // The results are ignored: what counts is that the calls stay in bounds.
      picture_deformat(locale, r.data(), std::string(w, '9') + "-");
    }
  }
}

TEST(PictureFormat, NoPictureLeavesTheText) {
  Locale locale;
  EXPECT_EQ(picture_format(locale, nullptr, "as is "), "as is ");
}

}  // namespace
}  // namespace kestrel::values
