/*
 * One byte block holds the locale's texts and weights, and lookups read fields from it by offset.
 * The constructor fills it with built-in values, and load_options can replace it whole. The two
 * case maps are derived from the letter sets in the block, so they must be rebuilt after each
 * change to it.
 */
#include "runtime/values/locale.h"

#include <algorithm>
#include <cstring>

#include "runtime/values/storage.h"

namespace kestrel::values {

namespace {

// Pairs a text with its byte offset in the block; the length is taken from the text when it is
// copied.
struct BuiltInText {
  int offset;
  const char* text;
};

// The texts of the built-in block; every other byte is zero.
const BuiltInText kBuiltInTexts[] = {
    {kLocaleUpperSet, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {kLocaleLowerSet, "abcdefghijklmnopqrstuvwxyz"},
    {kLocaleAction, "Action:"},
    {kLocaleDuring, " during "},
    {kLocaleRead, "read"},
    {kLocaleWrite, "write"},
    {kLocaleErrorOnDisk, "Error on disk "},
    {kLocaleErrorOn, "Error on "},
    {kLocaleActionKeys, "ARIF"},
    {kLocaleNoHelp, "No help is available"},
    {kLocaleNoHelpFile, "Help file cannot be found"},
    {kLocaleNoHelpTopic, "No help for this topic can be found"},
    {kLocaleAm, "AM"},
    {kLocalePm, "PM"},
};

const char* const kMonthAbbrs[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "Novenber", "December"};
// The index here is the slot in the block: entry 5, "Device not ready", lands at 672 + 5 x 50 =
// 922.
const char* const kCauses[9] = {"General failure",  "Printer off-line", "File allocation table",
                                "Memory image corrupt", "Write to write protected disk", "Device not ready",
                                "CRC data error",   "Sector not found", "Printer out of paper"};
const char* const kChoices[4] = {"(A)bort  - End this program!", "(I)gnore - Error is not important",
                                 "(R)etry  - After correcting error", "(F)ail   - Return error to program"};

// No terminator is copied. The block starts zeroed, which ends the shorter texts, while "ARIF"
// fills its four bytes and has no room for one. The text must fit its field, as nothing is checked
// here.
void put_text(std::array<uint8_t, kLocaleSize>& block, int offset, const char* text) {
  std::memcpy(block.data() + offset, text, std::strlen(text));
}

}  // namespace

Locale::Locale() {
  // Each character starts with its own code as weight, the same order that weight() gives while no
  // options file is loaded.
  for (int i = 0; i < 256; ++i) block_[kLocaleCollate + i] = static_cast<uint8_t>(i);
  for (const BuiltInText& t : kBuiltInTexts) put_text(block_, t.offset, t.text);
  for (int i = 0; i < 12; ++i) {
    put_text(block_, kLocaleMonthAbbrs + i * kLocaleMonthAbbrSize, kMonthAbbrs[i]);
    put_text(block_, kLocaleMonthNames + i * kLocaleMonthNameSize, kMonthNames[i]);
  }
  for (int i = 0; i < 9; ++i) put_text(block_, kLocaleCauses + i * kLocaleCauseSize, kCauses[i]);
  for (int i = 0; i < 4; ++i) put_text(block_, kLocaleChoices + i * kLocaleChoiceSize, kChoices[i]);
  // This comes last because it reads the letter sets written above.
  build_case_maps();
}

// The size test comes first, so that the header and block reads stay inside the data; at least 4 +
// 1,359 = 1,363 bytes are needed. Nothing is changed until both header words match.
bool Locale::load_options(const std::string& file_bytes) {
  if (file_bytes.size() < static_cast<size_t>(kOptionsHeaderSize + kLocaleSize)) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(file_bytes.data());
  if (get_u16(bytes) != kOptionsSignature || get_u16(bytes + 2) != 0) return false;
  std::copy_n(bytes + kOptionsHeaderSize, kLocaleSize, block_.begin());
  // From here on weight() returns the block's collating bytes instead of the character itself.
  from_options_ = true;
  build_case_maps();
  return true;
}

// Position i of each set pairs with position i of the other; a set ends at
// its first zero byte, so the zero padding never pairs with anything.
void Locale::build_case_maps() {
  // Starting from identity leaves characters outside the sets unchanged, and clears pairs left
  // from an earlier block.
  for (int c = 0; c < 256; ++c) upper_[c] = lower_[c] = static_cast<uint8_t>(c);
  const uint8_t* up = block_.data() + kLocaleUpperSet;
  const uint8_t* low = block_.data() + kLocaleLowerSet;
  int up_len = 0, low_len = 0;
  while (up_len < kLocaleLetterSetSize && up[up_len] != 0) ++up_len;
  while (low_len < kLocaleLetterSetSize && low[low_len] != 0) ++low_len;
  // If one set is longer, its surplus characters have no partner and keep their identity mapping.
  const int pairs = std::min(up_len, low_len);
  // Walk backwards so that a character listed twice maps as its first entry.
  for (int i = pairs - 1; i >= 0; --i) {
    // If the upper set holds E twice against two different lower letters, both lower letters map
    // to E, but E maps back to the first of them, written last.
    upper_[low[i]] = up[i];
    lower_[up[i]] = low[i];
  }
}

std::string Locale::month_abbreviation(int month) const {
  if (month < 1 || month > 12) return "";
  return text_at(kLocaleMonthAbbrs + (month - 1) * kLocaleMonthAbbrSize, kLocaleMonthAbbrSize);
}

// Month 3 is read from 406 + 2 x 13 = 432, for at most 13 bytes.
std::string Locale::month_name(int month) const {
  if (month < 1 || month > 12) return "";
  return text_at(kLocaleMonthNames + (month - 1) * kLocaleMonthNameSize, kLocaleMonthNameSize);
}

// The length of 3 covers the whole field, so a loaded block may use all three bytes without a
// terminator.
std::string Locale::am() const { return text_at(kLocaleAm, 3); }
std::string Locale::pm() const { return text_at(kLocalePm, 3); }

// The length limit matters for a field with no zero byte, where reading would otherwise run into
// the next field. A negative offset or length gives "", and reading also stops at the end of the
// block.
std::string Locale::text_at(int offset, int length) const {
  std::string s;
  if (offset < 0 || length < 0) return s;
  for (int i = offset; i < offset + length && i < kLocaleSize && block_[i] != 0; ++i)
    s += static_cast<char>(block_[i]);
  return s;
}

}  // namespace kestrel::values
