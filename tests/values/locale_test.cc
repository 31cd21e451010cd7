// The built-in locale block, its replacement from an options file, and case
// conversion through the letter sets.
#include <gtest/gtest.h>

#include <string>

#include "runtime/values/locale.h"

namespace kestrel::values {
namespace {

// The options file for a block: header 0xA786, 0, then the bytes.
std::string options_file(const std::array<uint8_t, kLocaleSize>& block) {
  // The two 16-bit header words are stored low byte first, so 0xA786 becomes 0x86, 0xA7. The
  // header takes four bytes, which is why offset 4 + n in the file holds byte n of the block.
  std::string file = {'\x86', '\xA7', '\0', '\0'};
  // The length is passed explicitly because the block is full of zero bytes, which would end a
  // plain C string early.
  file.append(reinterpret_cast<const char*>(block.data()), block.size());
  return file;
}

TEST(LocaleBlock, BuiltInTextsSitAtTheirOffsetsZeroPadded) {
  struct Field { int offset, size; const char* text; };
  // The fields lie back to back after the 256 collating bytes: 256 + 51 = 307, 307 + 51 = 358,
  // then 12 month abbreviations of 4 bytes reach 406 and 12 names of 13 bytes reach 562. Changing
  // one size shifts every later offset.
  const Field fields[] = {
      {256, 51, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {307, 51, "abcdefghijklmnopqrstuvwxyz"},
      {358, 4, "JAN"}, {358 + 4 * 4, 4, "MAY"}, {358 + 11 * 4, 4, "DEC"},
      {406, 13, "January"}, {406 + 8 * 13, 13, "September"}, {406 + 10 * 13, 13, "Novenber"},
      {406 + 11 * 13, 13, "December"},
      {562, 8, "Action:"}, {570, 13, " during "}, {583, 11, "read"}, {594, 11, "write"},
      {605, 26, "Error on disk "}, {631, 41, "Error on "},
      {672, 50, "General failure"}, {672 + 50, 50, "Printer off-line"},
      {672 + 2 * 50, 50, "File allocation table"}, {672 + 3 * 50, 50, "Memory image corrupt"},
      {672 + 4 * 50, 50, "Write to write protected disk"}, {672 + 5 * 50, 50, "Device not ready"},
      {672 + 6 * 50, 50, "CRC data error"}, {672 + 7 * 50, 50, "Sector not found"},
      {672 + 8 * 50, 50, "Printer out of paper"},
      {1122, 36, "(A)bort  - End this program!"}, {1122 + 36, 36, "(I)gnore - Error is not important"},
      {1122 + 72, 36, "(R)etry  - After correcting error"}, {1122 + 108, 36, "(F)ail   - Return error to program"},
      {1266, 4, "ARIF"},
      {1270, 21, "No help is available"}, {1291, 26, "Help file cannot be found"},
      {1317, 36, "No help for this topic can be found"},
      {1353, 3, "AM"}, {1356, 3, "PM"},
  };
  const Locale locale;
  const auto& block = locale.block();
  for (const Field& f : fields) {
    const std::string text = f.text;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + f.offset), text.size()), text);
    // The rest of the field must be zero, e.g. "JAN" at 358 in 4 bytes leaves byte 361 as 0.
    for (int i = f.offset + static_cast<int>(text.size()); i < f.offset + f.size; ++i)
      EXPECT_EQ(block[i], 0) << "padding of \"" << text << "\" at " << i;
    EXPECT_EQ(locale.text_at(f.offset, f.size), text);
  }
  // The collating table starts as the identity, so bytes sort by their code.
  for (int c = 0; c < 256; ++c) EXPECT_EQ(block[c], c);
}

TEST(LocaleBlock, MonthsAndDayHalves) {
  const Locale locale;
  EXPECT_EQ(locale.month_name(11), "Novenber");
  EXPECT_EQ(locale.month_name(2), "February");
  EXPECT_EQ(locale.month_abbreviation(12), "DEC");
  // Months count from 1; 0 and 13 give an empty text instead of bytes from a neighbouring field.
  EXPECT_EQ(locale.month_name(0), "");
  EXPECT_EQ(locale.month_abbreviation(13), "");
  EXPECT_EQ(locale.am(), "AM");
  EXPECT_EQ(locale.pm(), "PM");
}

TEST(LocaleOptions, ReplacesTheWholeBlock) {
  Locale locale;
  auto block = locale.block();
  block['a'] = 'A';  // a collating sequence that sorts a with A
  const std::string name = "Noviembre";
  // Month 11 is entry 10. All 13 bytes are written, so nothing of the old name is left behind the
  // nine new letters.
  for (int i = 0; i < kLocaleMonthNameSize; ++i)
    block[kLocaleMonthNames + 10 * kLocaleMonthNameSize + i] = i < 9 ? static_cast<uint8_t>(name[i]) : 0;
  block[kLocaleAm] = 'a';
  block[kLocaleAm + 1] = 0;

  EXPECT_EQ(locale.weight('a'), 'a');  // the built-in block does not collate
  // Bytes after the block are ignored, so a longer file still loads.
  ASSERT_TRUE(locale.load_options(options_file(block) + "trailing"));
  EXPECT_TRUE(locale.from_options());
  EXPECT_EQ(locale.block(), block);
  EXPECT_EQ(locale.month_name(11), "Noviembre");
  EXPECT_EQ(locale.am(), "a");
  EXPECT_EQ(locale.weight('a'), 'A');
  EXPECT_EQ(locale.weight('b'), 'b');
}

TEST(LocaleOptions, RefusesShortOrForeignFiles) {
  const Locale built_in;
  std::string good = options_file(built_in.block());
  // The changed first letter of January would show up in month_name(1) if a refused file had been
  // copied even in part.
  good[4 + kLocaleMonthNames] = 'X';
  std::string wrong_signature = good, wrong_second_word = good;
  wrong_signature[0] = '\x87';
  wrong_second_word[2] = '\x01';
  // One case per reason to refuse: one byte short, wrong first word, wrong second word, and no
  // data.
  for (const std::string& file : {good.substr(0, good.size() - 1), wrong_signature, wrong_second_word,
                                  std::string()}) {
    Locale locale;
    EXPECT_FALSE(locale.load_options(file));
    EXPECT_FALSE(locale.from_options());
    EXPECT_EQ(locale.month_name(1), "January");
  }
}

TEST(LocaleCase, ThroughTheLetterSets) {
  const Locale locale;
  struct Case { uint8_t c, upper, lower; };
  // With just 26 letters in the sets, 0x84 has no partner and stays as it is. Zero must also map
  // to itself although both sets are padded with zeros.
  const Case built_in[] = {{'a', 'A', 'a'}, {'z', 'Z', 'z'}, {'Q', 'Q', 'q'}, {'5', '5', '5'},
                           {' ', ' ', ' '}, {0x84, 0x84, 0x84}, {0, 0, 0}};
  for (const Case& c : built_in) {
    EXPECT_EQ(locale.upper(c.c), c.upper) << int(c.c);
    EXPECT_EQ(locale.lower(c.c), c.lower) << int(c.c);
  }

  // Letter sets from a file: the umlauts pair up, the padding pairs nothing.
  auto block = locale.block();
  // A letter's partner is the one at the same index in the other set; index 26 is the first free
  // place after Z.
  block[kLocaleUpperSet + 26] = 0x8E;  // A with diaeresis
  block[kLocaleLowerSet + 26] = 0x84;
  block[kLocaleUpperSet + 27] = 0x99;  // an upper-case letter with no lower-case partner
  Locale loaded;
  ASSERT_TRUE(loaded.load_options(options_file(block)));
  EXPECT_EQ(loaded.upper(0x84), 0x8E);
  EXPECT_EQ(loaded.lower(0x8E), 0x84);
  // At index 27 the lower set still holds padding, so the letter is returned unchanged rather than
  // as 0.
  EXPECT_EQ(loaded.lower(0x99), 0x99);
  EXPECT_EQ(loaded.upper('m'), 'M');
  EXPECT_EQ(loaded.lower(0), 0);
}

}  // namespace
}  // namespace kestrel::values
