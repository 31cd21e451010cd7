// Text from any script as the nearest code page 437 text: what the address
// records and the console can hold of a name written in Greek, Cyrillic,
// Chinese or with letters such as "ř" and "Ł".
//
// The rules, word by word (a word is a run of characters between blanks):
//   1. A word whose letters code page 437 all has keeps them; a symbol it
//      lacks becomes its nearest ASCII ("–" -> "-") or is left out (rule 4).
//   2. Any other word is transliterated to Latin letters (ICU's Any-Latin):
//      Latin letters code page 437 has stay ("Dvořák" -> "Dvorák"), a Latin
//      letter it lacks loses its accent (ICU's Latin-ASCII: "ř" -> "r",
//      "Ł" -> "L").
//   3. A word written in another script becomes plain ASCII letters
//      ("Γιώργος" -> "Giorgos"); the marks of a romanisation ("ā", "ṓ") are
//      dropped, and a script without capitals starts each syllable with one
//      ("山田" -> "Shan Tian").
//   4. A character that has no transliteration (an emoji, a stray byte that
//      is not UTF-8) is left out; a blank that code page 437 lacks becomes
//      a space.
//   5. When nothing but blanks would be left, the characters of the text
//      that code page 437 has are kept instead (a name never becomes empty
//      while it has letters to show).
// Control characters pass through as themselves. The ICU transliterators
// are built once, on first use, and are not used concurrently (Kestrel runs
// on one thread).
#pragma once

#include <string>
#include <string_view>

namespace kestrel::platform {

// The nearest code page 437 text for UTF-8 text. `changed` is true when the
// result is not an exact encoding of the input.
struct Cp437Text {
  std::string bytes;
  bool changed = false;
};
Cp437Text to_cp437_text(std::string_view utf8);

}  // namespace kestrel::platform
