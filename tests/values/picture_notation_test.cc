/*
 * Checks how compile_picture turns a notation into a record: a 24-byte header and, except for
 * string pictures, two template bytes per position. Small helpers spell a template out as text, so
 * that expected layouts can be read directly. Fixed notations pin header fields and role bytes,
 * and a list of invalid ones must give an empty record. The last test compiles random notations,
 * checks that the header and template agree, and sends numeric records through formatting and
 * reading back.
 */
#include "runtime/values/picture_notation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "runtime/values/picture.h"
#include "runtime/values/picture_record.h"

namespace kestrel::values {
namespace {

// The template of a record as two strings: the characters, and one letter
// per role (S separator, L literal, - lead sign, E mark, + exp sign, . point,
// 9 digit, T trail sign, $ currency, X exponent digit).
std::string roles_of(const std::vector<uint8_t>& r) {
  // The index in this string is the role number, from 1 for S to 10 for X. A number above 10 is
  // shown as ?, the entry for 0, which also keeps the lookup inside the string.
  static const char kLetters[] = "?SL-E+.9T$X";
  std::string out;
  for (int i = 0; i < r[0]; ++i) out += kLetters[template_role(r.data(), i) <= 10 ? template_role(r.data(), i) : 0];
  return out;
}
std::string chars_of(const std::vector<uint8_t>& r) {
  std::string out;
  for (int i = 0; i < r[0]; ++i) out += static_cast<char>(template_char(r.data(), i));
  return out;
}

TEST(PictureNotation, TelephonePatternRecord) {
  auto r = compile_picture("p(###) ###-####p");
  ASSERT_EQ(r.size(), 24u + 28u);
  EXPECT_EQ(picture_width(r.data()), 14);
  EXPECT_EQ(r[kPicFlags], kPatternPicture | kPicAlwaysSet);
  // Entry starts at the last digit, position 13. The first input position is 1 because the opening
  // parenthesis takes 0.
  EXPECT_EQ(r[kPicEntryPos], 13);
  EXPECT_EQ(r[kPicFirstInput], 1);
  EXPECT_EQ(r[kPicLastInput], 13);
  EXPECT_EQ(r[kPicPatternDigits], 10);
  EXPECT_EQ(roles_of(r), "L999LL999L9999");
  // Digit positions carry a blank as their character; the literals carry themselves.
  EXPECT_EQ(chars_of(r), "(   )    -    ");
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(template_role_byte(r.data(), i) & kRoleBlankZero, 0) << i;
    EXPECT_EQ((template_role_byte(r.data(), i) & kRoleLast) != 0, i == 13) << i;
  }
}

TEST(PictureNotation, MenuNumberRecord) {
  auto r = compile_picture("nzzz,zz#n");
  ASSERT_EQ(r.size(), 24u + 14u);
  EXPECT_EQ(r[kPicWidth], 7);
  EXPECT_EQ(r[kPicFlags], kNumericPicture | kPicAlwaysSet);
  // The separator takes a position but is no digit, so width 7 gives 6 integer digits.
  EXPECT_EQ(r[kPicIntDigits], 6);
  EXPECT_EQ(r[kPicFracDigits], 0);
  EXPECT_EQ(r[kPicOptions], kOptFloating);
  EXPECT_EQ(r[kPicFixed], 0);
  EXPECT_EQ(r[kPicPointChar], 0);
  EXPECT_EQ(roles_of(r), "999S999");
  // The low four bits are the role, 7 for a digit and 1 for a separator. 0x20 marks places that
  // may go blank, here the z places and the separator after them, and 0x10 marks the last
  // position.
  const uint8_t expected[7] = {0x27, 0x27, 0x27, 0x21, 0x27, 0x27, 0x17};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(template_role_byte(r.data(), i), expected[i]) << i;
  EXPECT_EQ(r[kPicEntryPos], 6);
}

TEST(PictureNotation, SignsCurrencyFillAndPoint) {
  auto r = compile_picture("n-[DM]zz,z#.##nx");
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(roles_of(r), "-$$99S99.99");
  EXPECT_EQ(r[kPicIntDigits], 4);
  EXPECT_EQ(r[kPicFracDigits], 2);
  // The positions are sign 0, currency 1 and 2, digits 3 and 4, separator 5, digits 6 and 7, point
  // 8, fraction 9 and 10. Entry therefore starts at 7, the last integer digit.
  EXPECT_EQ(r[kPicPointPos], 8);
  EXPECT_EQ(r[kPicPointChar], '.');
  EXPECT_EQ(r[kPicLeadSign], '-');
  EXPECT_EQ(r[kPicLeadSignPos], 0);
  EXPECT_EQ(std::string(r.begin() + kPicCurrency, r.begin() + kPicCurrency + 3), std::string("DM\0", 3));
  // Option x leaves the floating bit set; the fixed placement is recorded in kPicFixed instead.
  EXPECT_EQ(r[kPicOptions], 2 | kOptCurrency | kOptLeadSign | kOptFloating);
  EXPECT_EQ(r[kPicFixed], kFixedSymbols);
  EXPECT_EQ(r[kPicEntryPos], 7);
  EXPECT_EQ(r[kPicLastInput], 10);

  // Option letters can be combined after the closing n, and the fill character directly follows
  // its f. Under c the comma becomes the point, so the two digits after it count as fraction.
  auto f = compile_picture("nzz#,##)nf*bc");
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(roles_of(f), "999.99T");
  EXPECT_EQ(f[kPicFlags], kNumericPicture | kPicAlwaysSet | kPicBlankWhenZero);
  EXPECT_EQ(f[kPicPointChar], ',');
  EXPECT_EQ(f[kPicTrailSign], ')');
  EXPECT_EQ(f[kPicTrailSignPos], 6);
  EXPECT_EQ(f[kPicFill], '*');
  EXPECT_EQ(f[kPicOptions], kOptTrailSign | kOptFill);
}

TEST(PictureNotation, ExponentRecord) {
  auto r = compile_picture("e-#.###E+##e");
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(roles_of(r), "-9.999E+XX");
  EXPECT_EQ(r[kPicFlags], kExponentPicture | kPicAlwaysSet);
  EXPECT_EQ(r[kPicIntDigits], 1);
  EXPECT_EQ(r[kPicFracDigits], 3);
  // For this class the byte holds a position instead of a sign character: "-#.###" takes 0 to 5,
  // so the E stands at 6.
  EXPECT_EQ(r[kPicLeadSign], 6);  // the first position after the mantissa
  EXPECT_EQ(r[kPicLeadSignPos], 0);
}

TEST(PictureNotation, DateAndTimeRecords) {
  struct Case {
    const char* notation;
    int cls, format;
    uint8_t separator;
    const char* layout;  // # a digit position, N a blank of a name area
  } cases[] = {
      {"d1/", kDatePicture, 1, '/', "##/##/##"},      {"d2", kDatePicture, 2, '/', "##/##/####"},
      {"d3", kDatePicture, 3, ',', "NNN ##,####"},    {"d4", kDatePicture, 4, ',', "NNNNNNNNN ##, ####"},
      {"d6.", kDatePicture, 6, '.', "##.##.####"},    {"d7", kDatePicture, 7, '-', "##-NNN-##"},
      {"d8", kDatePicture, 8, '-', "##-NNN-####"},    {"d10-", kDatePicture, 10, '-', "####-##-##"},
      {"d11", kDatePicture, 11, 0, "######"},         {"d12b", kDatePicture, 12, 0, "########"},
      {"t1", kTimePicture, 1, 0, "##:##"},            {"t2", kTimePicture, 2, 0, "####"},
      {"t3", kTimePicture, 3, 0, "##:##NN"},          {"t4.", kTimePicture, 4, 0, "##.##.##"},
  };
  for (const auto& c : cases) {
    auto r = compile_picture(c.notation);
    ASSERT_FALSE(r.empty()) << c.notation;
    EXPECT_EQ(picture_class(r.data()), c.cls) << c.notation;
    // Date and time records reuse the digit-count bytes: the first holds the format number, the
    // second the separator. For times the second stays 0 even when the notation names a separator,
    // which then appears just in the template.
    EXPECT_EQ(r[kPicIntDigits], c.format) << c.notation;
    EXPECT_EQ(r[kPicFracDigits], c.separator) << c.notation;
    std::string chars = c.layout, roles = c.layout;
    // Both expected strings come from the one layout: # and N turn into blanks for the characters,
    // and into 9 and L for the roles. Separators are literals as well.
    for (char& ch : chars) ch = ch == '#' || ch == 'N' ? ' ' : ch;
    for (char& ch : roles) ch = ch == '#' ? '9' : 'L';
    EXPECT_EQ(chars_of(r), chars) << c.notation;
    EXPECT_EQ(roles_of(r), roles) << c.notation;
    EXPECT_EQ((r[kPicFlags] & kPicBlankWhenZero) != 0, std::string(c.notation).back() == 'b') << c.notation;
  }
}

// The record is the bare header, so code that walks a template must not do so for this class.
TEST(PictureNotation, StringPictureHasNoTemplate) {
  auto r = compile_picture("s15");
  ASSERT_EQ(r.size(), 24u);
  EXPECT_EQ(r[0], 15);
  EXPECT_EQ(r[1], kStringPicture | kPicAlwaysSet);
  for (size_t i = 2; i < r.size(); ++i) EXPECT_EQ(r[i], 0) << i;
  EXPECT_EQ(picture_size(r.data()), 24);
  EXPECT_EQ(compile_picture("s255")[0], 255);
}

TEST(PictureNotation, LiteralsAndEscapes) {
  // In the notation a backslash makes the next character a literal, so \# and \z are no digit
  // places. A plain hyphen is a literal too, because patterns have no sign.
  auto r = compile_picture("p\\#z#-AB\\zp");
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(roles_of(r), "L99LLLL");
  EXPECT_EQ(chars_of(r), "#  -ABz");
  EXPECT_EQ(template_role_byte(r.data(), 1) & kRoleBlankZero, kRoleBlankZero);
  EXPECT_EQ(template_role_byte(r.data(), 2) & kRoleBlankZero, 0);
}

TEST(PictureNotation, InvalidNotationsGiveNoRecord) {
  // Among the reasons to refuse are a missing closing letter, no digit place, a second point or
  // sign, x together with k, f without its character, and an empty or overlong currency. In the p
  // case the backslash takes the closing p as a literal, leaving the notation open.
  const char* bad[] = {"",       "x12",      "n###",       "nn",          "n-n",       "s0",          "s256",
                       "s",      "s1x",      "d0",         "d13",         "t5",        "d11/",        "d1/q",
                       "e#.##e", "e#.##E##e", "eE+##e",    "e#E+e",       "n##.#.#n",  "n--##n",      "n##-#n",
                       "n#nq",   "n#nxk",    "n#nf",       "n[ABCDEFGH]#n", "n[]#n",   "p##\\p",      "e#E+#.#e", "n[-]#n",  "n[1]#n",  "n[(]#n"};
  for (const char* n : bad) EXPECT_TRUE(compile_picture(n).empty()) << n;
  // The width is stored in one byte, so 255 positions is the limit.
  EXPECT_TRUE(compile_picture("p" + std::string(256, '#') + "p").empty());
  EXPECT_FALSE(compile_picture("p" + std::string(255, '#') + "p").empty());
}

// Notations come from data files too: any text either compiles to a record
// whose every position is described, or is refused.
TEST(PictureNotation, ArbitraryTextCompilesToAConsistentRecordOrNothing) {
  std::mt19937 random(7);
  // Builds a text of 0 to most characters drawn from the given set; characters listed more than
  // once come up more often.
  auto pick = [&](const std::string& from, int most) {
    std::string out(random() % (most + 1), ' ');
    for (auto& c : out) c = from[random() % from.size()];
    return out;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string cls(1, "nepdts"[random() % 6]);
    // The text follows the outline of a real notation, and # and z are weighted, because wholly
    // random text would be refused too often to test any record.
    std::string text = cls[0] == 'd' || cls[0] == 't' || cls[0] == 's'
                           ? cls + pick("0123456789", 3) + pick("/-.:b", 2)
                           : cls + pick("####zzz.,-()$[]E+\\ A", 16) + cls + pick("bfxkc*", 2);
    auto r = compile_picture(text);
    // A refusal is a valid outcome; the checks below apply to notations that compiled.
    if (r.empty()) continue;
    ASSERT_EQ(r.size(), static_cast<size_t>(picture_size(r.data()))) << text;
    ASSERT_GE(r[kPicWidth], 1) << text;
    if (!picture_has_template(r.data())) continue;
    int w = r[kPicWidth];
    // Input and entry positions must lie on digit places inside the field, and the last position
    // must carry the end flag, since the record is later used without its notation.
    ASSERT_LE(r[kPicFirstInput], r[kPicLastInput]) << text;
    ASSERT_LT(r[kPicLastInput], w) << text;
    ASSERT_TRUE(is_digit_role(template_role(r.data(), r[kPicFirstInput]))) << text;
    ASSERT_TRUE(is_digit_role(template_role(r.data(), r[kPicEntryPos]))) << text;
    ASSERT_NE(template_role_byte(r.data(), w - 1) & kRoleLast, 0) << text;
    if (picture_class(r.data()) != kNumericPicture) continue;
    // What a numeric picture shows reads back as the value at its precision.
    Locale locale;
    double scale = std::pow(10, r[kPicFracDigits]);
    for (double v : {0.0, 7.0, -12.5, 1234.5678, -0.004}) {
      char value[32];
      std::snprintf(value, sizeof value, "%.14g", v);
      std::string shown = picture_format(locale, r.data(), value);
      ASSERT_EQ(shown.size(), static_cast<size_t>(w)) << text;
      // Asterisks, from overflow or as fill, and a wholly blank field do not show the number in
      // full, so they are skipped.
      if (shown.find('*') != std::string::npos || shown == std::string(w, ' ')) continue;
      double back = std::strtod(picture_deformat(locale, r.data(), shown).c_str(), nullptr);
      // The tolerance covers binary error, not rounding: with no fraction digits -12.5 must come
      // back as -13.
      EXPECT_NEAR(back, std::round(v * scale) / scale, 1e-9) << text << " " << value << " \"" << shown << "\"";
    }
  }
}

}  // namespace
}  // namespace kestrel::values
