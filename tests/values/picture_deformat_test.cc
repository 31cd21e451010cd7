/*
 * Checks how a shown field is turned back into a number's text, for numeric, exponent, pattern and
 * string pictures. Fixed tables pin single rules for signs, separators, blanks and damaged input.
 * Another test formats values first and feeds the shown text back, so formatter and reader must
 * agree on each notation. Results are compared as exact text in the tables, but as doubles with a
 * small tolerance in the read-back loop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "runtime/values/picture.h"
#include "tests/values/picture_test_support.h"

namespace kestrel::values {
namespace {

using test::defmt;
using test::expect_deformats;
using test::fmt;

// Rows hold notation, expected value and shown text. Reading stops at the picture's width, so "
// and more" after seven characters is ignored. An empty, blank or overflowed field gives 0. A
// minus counts at the sign's fixed place as well as next to the digits, and the result uses a
// decimal point even for a decimal-comma picture.
TEST(NumericDeformat, ReadsSignsSeparatorsAndFractions) {
  expect_deformats({
      {"nzzz,zz#n", "1234", "  1,234"},
      {"nzzz,zz#n", "12", "     12"},
      {"nzzz,zz#n", "0", "      0"},
      {"nzzz,zz#n", "0", "       "},
      {"nzzz,zz#n", "0", "*******"},
      {"nzzz,zz#n", "0", ""},
      {"nzzz,zz#n", "1234", "  1,234 and more"},
      {"nzzz,zz#n", "1204", "  1,2 4"},  // a blank digit counts as 0
      {"n-zz#.##n", "-3.5", "  -3.50"},
      {"n-zz#.##n", "123.45", " 123.45"},
      {"n-zz#.##n", "0.5", "   0.50"},
      {"n-zz#.##n", "1.0", "   1.00"},
      {"n-zz#.##n", "0.25", "    .25"},
      {"n-zz#.##n", "-3.5", "-  3.50"},
      {"nzz#.##-n", "-3.5", "  3.50-"},
      {"n(zz#)n", "-12", " (12)"},
      {"nzz#)n", "-12", " 12)"},   // the picture's own trailing sign character
      {"n-z z#n", "-12", "  -12"},  // a floating sign over a literal
      {"n-z z#n", "12", "   12"},
      {"n-zz#.##nf*", "-3.5", "-**3.50"},
      {"n$zz,zz#.##n", "1234.5", " $1,234.50"},
      {"nzz.zz#,##nc", "1234.5", " 1.234,50"},
      {"e-#.###E+##e", "-1.235E+03", "-1.235E+03"},
      {"e-#.###E+##e", "1.235E-04", " 1.235E-04"},
      {"e-#.###E+##e", "1.0E+01", " 1.000E+01"},
      {"e-#.###E+##e", "1.0E00", " 1.000E  "},  // a blank exponent sign is not copied
  });
}

// What a numeric picture shows reads back as the value rounded to the
// picture's fraction digits.
TEST(NumericDeformat, ShownValuesReadBack) {
  const char* notations[] = {"nzzz,zz#n", "n-zz#.##n", "nzz#.##-n", "n(zz,zz#.###)n", "n-$zz#.##nx", "n-zz#.##nf*",
                             "n-zz#.##nk", "nzz.zz#,##nc", "e-#.###E+##e", "e-##.##E-###e"};
  const double values[] = {0, 1, -1, 0.5, -0.25, 12.345, -99.99, 123.4, 0.001, 1e-5, -4.5e-3};
  for (const char* n : notations) {
    auto r = test::must_compile(n);
    int fraction = r[kPicFracDigits];
    for (double v : values) {
      char text[64];
      std::snprintf(text, sizeof text, "%.14g", v);
      std::string shown = fmt(n, text);
      // Asterisks mean the value did not fit, so there is nothing to read back. The f* notation
      // also fills with asterisks, so there just 123.4, which uses all three integer places, gets
      // compared.
      if (shown.find('*') != std::string::npos) continue;
      double back = std::strtod(defmt(n, shown).c_str(), nullptr);
      double expected = v;
      // The flags modulo 8 give the picture class. For a numeric picture the expected value is
      // rounded at its fraction digits: 0.5 under nzzz,zz#n has none and must read back as 1.
      if (r[kPicFlags] % 8 == kNumericPicture) expected = std::round(v * std::pow(10, fraction)) / std::pow(10, fraction);
      else expected = std::stod(shown);  // the exponent class rounds to its mantissa digits
      EXPECT_NEAR(back, expected, 1e-9) << n << " " << text << " -> \"" << shown << "\"";
    }
  }
}

// Characters are taken by position: whatever stands at a literal is skipped, and a non-digit at a
// # counts as 0, so "45x7" gives 4507. Blank z places add nothing, so "   -05" gives 05 and not
// 00005.
TEST(PatternDeformat, DigitPositionsOnly) {
  expect_deformats({
      {"p(###) ###-####p", "5551234567", "(555) 123-4567"},
      {"p(###) ###-####p", "0001234567", "(000) 123-4567"},
      {"p(###) ###-####p", "0001234567", "(   ) 123-4567"},
      {"p(###) ###-####p", "0001234507", "(abc) 123-45x7"},
      {"pzzz-##p", "05", "   -05"},
      {"pzzz-##p", "1234", " 12-34"},
      {"pzzz-zzp", "0", "   -  "},
  });
  EXPECT_EQ(fmt("p(###) ###-####p", defmt("p(###) ###-####p", "(555) 123-4567")), "(555) 123-4567");
}

// Without a numeric template the text is filtered: digits stay, a minus counts before the first
// digit, and the first point is kept. An E needs a digit before it and an exponent digit after it,
// so "5e-" gives 5 and "1e2e3" gives 1E23. Surplus leading zeros go and a bare fraction gains one.
TEST(StringDeformat, KeepsOnlyTheNumber) {
  Locale locale;
  struct Case {
    const char* shown;
    const char* value;
  } cases[] = {
      {"Smith", "0"},       {"", "0"},           {"$1,234.50", "1234.50"}, {"-12", "-12"},   {"007", "7"},
      {"0", "0"},           {"-0", "0"},         {"0.5", "0.5"},           {".5", "0.5"},    {"1.5e3", "1.5E3"},
      {"2e-3", "2E-3"},     {"12-5", "125"},     {"E5", "5"},              {"5E", "5"},      {"5e-", "5"},
      {"--5", "-5"},        {"1.2.3", "1.23"},   {" -  42 ", "-42"},       {"1e2e3", "1E23"}, {"0e5", "0E5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(defmt("s10", c.shown), c.value) << c.shown;
    // A null picture must read text the same way as a string picture.
    EXPECT_EQ(picture_deformat(locale, nullptr, c.shown), c.value) << c.shown;
  }
}

}  // namespace
}  // namespace kestrel::values
