#include "platform/transliteration.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace kestrel::platform {
namespace {

TEST(Transliteration, NamesInEveryScriptBecomeCodePage437Text) {
  struct Case {
    const char* utf8;
    const char* cp437;  // as UTF-8, for reading
    bool changed;
  } cases[] = {
      {"Smith", "Smith", false},
      {"Müller Café", "Müller Café", false},          // code page 437 has ü and é
      {"Dvořák", "Dvorák", true},                     // ř loses its accent, á stays
      {"Łukasz", "Lukasz", true},
      {"Dvor\u030C\u00E1k", "Dvorák", true},          // decomposed input composes first
      {"Γιώργος", "Giorgos", true},                   // a whole Greek word, Γ included
      {"Γιώργος Παπαδόπουλος", "Giorgos Papadopoulos", true},
      {"Дмитрий", "Dmitrij", true},
      {"山田 太郎", "Shan Tian Tai Lang", true},
      {"王小明", "Wang Xiao Ming", true},
      {"李小龍", "Li Xiao Long", true},
      {"Anna \U0001F600", "Anna ", true},             // an emoji is left out
      {"a\xFF" "b", "ab", true},                      // so is a byte that is not UTF-8
      {"5 µm", "5 µm", false},                        // a Greek letter the code page has
      {"Ω\U0001F600", "Ω", true},                     // an emoji is no reason to transliterate Ω
      {"Anna–Maria", "Anna-Maria", true},              // an en dash the code page lacks
      {"\U0001F600", "", true},
      {"Tab\there", "Tab\there", false},
      {"Jos\u00E9\u3000Luis", "José Luis", true},     // an ideographic space becomes a space
  };
  for (const auto& c : cases) {
    Cp437Text t = to_cp437_text(c.utf8);
    int replaced = -1;
    EXPECT_EQ(t.bytes, utf8_to_cp437(c.cp437, &replaced)) << c.utf8;
    EXPECT_EQ(replaced, 0) << c.utf8;
    EXPECT_EQ(t.changed, c.changed) << c.utf8;
  }
}

TEST(Transliteration, NeverAQuestionMarkAndDifferentNamesStayDifferent) {
  const char* names[] = {"王小明", "李小龍", "Γ??", "Ἀθηνᾶ", "محمد", "ヤマダ", "김민준", "Ñandú"};
  for (const char* n : names) {
    std::string bytes = to_cp437_text(n).bytes;
    EXPECT_FALSE(bytes.empty()) << n;
    EXPECT_EQ(bytes.find('?') != std::string::npos, std::string_view(n).find('?') != std::string_view::npos) << n;
  }
  EXPECT_NE(to_cp437_text("王小明").bytes, to_cp437_text("李小龍").bytes);
}

}  // namespace
}  // namespace kestrel::platform
