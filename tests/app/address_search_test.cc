// The matching rule of the search: case, accents, telephone punctuation,
// blanks around the needle, and texts that do not hold it.
#include "app/address_search.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel::app {
namespace {

struct Case {
  const char* needle;  // code page 437
  const char* text;    // code page 437
  bool found;
};

TEST(AddressSearch, MatchingRules) {
  const Case cases[] = {
      {"springfield", "Springfield", true},
      {"SPRING", "Springfield", true},
      {"field", "Springfield", true},
      {"fernandez", "Fern\xA0ndez", true},       // á
      {"FERN\xA0NDEZ", "Fernandez", true},       // the needle's accent goes too
      {"jose", "JOS\x90", true},                 // É
      {"zoe", "Zo\x89", true},                   // ë
      {"munchen", "M\x81nchen", true},           // ü
      {"nunez", "N\xA3\xA4" "ez", true},         // Núñez
      {"c", "\x80", true},                       // Ç
      {"\x91", "\x92", true},                    // æ and Æ
      {"415 555 0102", "(415) 555-0102", true},
      {"4155550102", "(415) 555-0102", true},
      {"(415) 555-0102", "415.555.0102", true},
      {"555-01", "(415) 555-0102", true},
      {"  lee  ", "Bob Lee", true},
      {"0102", "(415) 555-0103", false},
      {"415 555 0102", "(415) 555-0103", false},
      {"415 555", "415 5X55", false},  // a letter breaks a number
      {"springfeld", "Springfield", false},
      {"fernandez", "Fernandes", false},
      {"a1 b", "a1b", false},           // not a number: blanks count
      {"longer than the text", "short", false},
      {"", "anything", false},
      {"   ", "anything", false},
  };
  for (const Case& c : cases) {
    SearchNeedle n{std::string(c.needle)};
    EXPECT_EQ(n.found_in(std::string(c.text)), c.found) << '"' << c.needle << "\" in \"" << c.text << '"';
  }
}

TEST(AddressSearch, NumbersAreDigitsAndPhonePunctuationOnly) {
  EXPECT_TRUE(SearchNeedle("415 555-0102").is_number());
  EXPECT_TRUE(SearchNeedle("+1 (415)").is_number());
  EXPECT_FALSE(SearchNeedle("Apt 2").is_number());
  EXPECT_FALSE(SearchNeedle("- ()").is_number());
}

}  // namespace
}  // namespace kestrel::app
