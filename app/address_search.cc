/*
 * Matches search text against code page 437 bytes. The SearchNeedle constructor trims the text,
 * decides whether it is a number and stores it folded or as bare digits; both found_in variants
 * then branch on that decision. Plain text is compared through one shared fold table, numbers by a
 * scan that steps over punctuation. kept_entry_holds brings stored UTF-8 into the same code page
 * first, so one needle serves both sources.
 */
#include "app/address_search.h"

#include <array>
#include <cstring>

#include "platform/transliteration.h"
#include "app/vcard.h"

namespace kestrel::app {

namespace {

struct FoldTable {
  std::array<uint8_t, 256> to{};
  FoldTable() {
    // Every byte first maps to itself; the later loops overwrite letters only, so digits and
    // punctuation pass through unchanged.
    for (int c = 0; c < 256; ++c) to[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
    for (int c = 'A'; c <= 'Z'; ++c) to[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'A' + 'a');
    // The accented letters of code page 437, 0x80 to 0xA5.
    const char* accented = "cueaaaaceeeiiiaae\x91\x91ooouuyou";
    // Position gives the byte: index 0x10 is "e", so 0x90 folds to "e". The string ends at 0x9A,
    // leaving 0x9B to 0x9F as they are.
    for (size_t i = 0; accented[i] != '\0'; ++i) to[0x80 + i] = static_cast<uint8_t>(accented[i]);
    const char* acute = "aiounn";  // á í ó ú ñ Ñ
    for (size_t i = 0; acute[i] != '\0'; ++i) to[0xA0 + i] = static_cast<uint8_t>(acute[i]);
  }
};

const FoldTable& folds() {
  static const FoldTable table;
  return table;
}

bool phone_punctuation(uint8_t c) {
  return c == ' ' || c == '(' || c == ')' || c == '-' || c == '.' || c == '/' || c == '+';
}

bool digit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

uint8_t fold_cp437(uint8_t c) { return folds().to[c]; }

SearchNeedle::SearchNeedle(std::string_view text) {
  size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
  if (a == std::string_view::npos) return;
  text = text.substr(a, b - a + 1);
  bool has_digit = false, only_phone = true;
  for (char ch : text) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (digit(c)) {
      has_digit = true;
    } else if (!phone_punctuation(c)) {
      only_phone = false;
    }
  }
  // Punctuation alone, such as "-", stays a text needle; as a number it would have no digits left
  // to match.
  number_ = has_digit && only_phone;
  for (char ch : text) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (!number_) {
      folded_ += static_cast<char>(fold_cp437(c));
    } else if (digit(c)) {
      folded_ += ch;
    }
  }
}

bool SearchNeedle::found_in(const uint8_t* text, size_t length) const {
  if (folded_.empty()) return false;
  if (number_) return number_found_in(text, length);
  const FoldTable& f = folds();
  const auto* needle = reinterpret_cast<const uint8_t*>(folded_.data());
  size_t n = folded_.size();
  // Keeps the unsigned length - n below from wrapping round.
  if (n > length) return false;
  uint8_t first = needle[0];
  for (size_t i = 0, last = length - n; i <= last; ++i) {
    if (f.to[text[i]] != first) continue;
    size_t k = 1;
    while (k < n && f.to[text[i + k]] == needle[k]) ++k;
    if (k == n) return true;
  }
  return false;
}

bool SearchNeedle::found_in_folded(const uint8_t* text, size_t length) const {
  if (folded_.empty()) return false;
  if (number_) return number_found_in(text, length);
  return memmem(text, length, folded_.data(), folded_.size()) != nullptr;
}

// Needs a needle that is not empty, which both callers check. Digits and punctuation fold to
// themselves, so folded and unfolded text give the same result.
bool SearchNeedle::number_found_in(const uint8_t* text, size_t length) const {
  const auto* needle = reinterpret_cast<const uint8_t*>(folded_.data());
  size_t n = folded_.size();
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != needle[0]) continue;
    size_t k = 1, j = i + 1;
    while (k < n && j < length) {
      if (text[j] == needle[k]) {
        ++k;
        ++j;
      } else if (phone_punctuation(text[j])) {
        ++j;
      } else {
        break;
      }
    }
    // Needle "50" matches "415-0102": the 5 fits, the hyphen is skipped, the 0 fits.
    if (k == n) return true;
  }
  return false;
}

bool kept_entry_holds(const KeptEntry& e, const SearchNeedle& needle) {
  auto holds = [&](const std::string& utf8) { return needle.found_in(platform::to_cp437_text(utf8).bytes); };
  for (const KeptProperty& p : e.properties) {
    if (p.name == "UID" || p.name == "VERSION" || p.name == "PRODID" || p.name == "REV") continue;
    if (holds(vcard_unescape(p.value))) return true;
  }
  for (const auto& [field, text] : e.original)
    if (holds(text)) return true;
  return false;
}

}  // namespace kestrel::app
