#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace kestrel::platform {
namespace {

TEST(Cp437, GlyphsOfTheWholeCodePage) {
  struct Case {
    uint8_t ch;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x0A, U'◙'}, {0x1A, U'→'}, {0x1F, U'▼'}, {'A', U'A'}, {0x7F, U'⌂'},
      {0x80, U'Ç'}, {0x9E, U'₧'}, {0xA8, U'¿'}, {0xB0, U'░'}, {0xBA, U'║'}, {0xBB, U'╗'}, {0xB9, U'╣'},
      {0xC8, U'╚'}, {0xC9, U'╔'}, {0xBC, U'╝'}, {0xCC, U'╠'}, {0xCD, U'═'}, {0xDB, U'█'}, {0xE1, U'ß'},
      {0xE6, U'µ'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_glyph(c.ch), c.glyph) << int(c.ch);
  // Every code has its own glyph (0x00 shares the blank with 0x20).
  for (int a = 1; a < 256; ++a)
    for (int b = a + 1; b < 256; ++b)
      ASSERT_NE(cp437_glyph(static_cast<uint8_t>(a)), cp437_glyph(static_cast<uint8_t>(b))) << a << " " << b;
}

TEST(Cp437, TextRoundTripsThroughUtf8) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  int replaced = -1;
  EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(all), &replaced), all);
  EXPECT_EQ(replaced, 0);
  EXPECT_EQ(cp437_to_utf8("Caf\x82\r\n\xC9\xCD\xBB"), "Café\r\n╔═╗");  // control codes stay themselves
}

TEST(Cp437, Utf8ThatCodePage437LacksBecomesQuestionMarks) {
  struct Case {
    const char* utf8;
    const char* cp437;
    int replaced;
  } cases[] = {
      {"M\u00FCller", "M\x81ller", 0},
      {"20\u20AC", "20?", 1},                   // euro sign
      {"\xE2\x82", "??", 2},                     // cut-off sequence
      {"a\xFF" "b", "a?b", 1},                   // not UTF-8 at all
      {"\xC0\xAF", "??", 2},                     // overlong form
      {"\xED\xA0\x80", "???", 3},                // a surrogate
      {"\u263A\u2302", "\x01\x7F", 0},           // glyphs of the low codes
      {"\u03B2\u03BC", "\xE1\xE6", 0},           // Greek beta and mu stand for sharp s and micro
      {"\U0001F600", "?", 1},
  };
  for (const auto& c : cases) {
    int replaced = -1;
    EXPECT_EQ(utf8_to_cp437(c.utf8, &replaced), c.cp437) << c.utf8;
    EXPECT_EQ(replaced, c.replaced) << c.utf8;
  }
  EXPECT_EQ(utf8_to_cp437("x\u20AC", nullptr), "x?");
}

}  // namespace
}  // namespace kestrel::platform
