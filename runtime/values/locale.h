// The locale tables: one 1,359-byte block of collating sequence, letter
// sets, month texts, device-error texts, help messages and "AM"/"PM".
//
// The built-in block is in force until "OPTIONS.CTL" replaces it whole; the
// collating sequence is applied (to text comparison and key forms) only when
// the block came from that file. Texts in the block are zero-terminated or
// zero-padded to their field's length.
//
// Block layout:
//   OFFSET SIZE     CONTENT
//   0      256      collating sequence: one weight byte per character code
//   256    51       upper-case letter set ("ABCDEFGHIJKLMNOPQRSTUVWXYZ")
//   307    51       lower-case letter set, letter for letter with the upper set
//   358    12 x 4   month abbreviations ("JAN" ... "DEC")
//   406    12 x 13  month names ("January" ... "Novenber", "December")
//   562    8        device-error word "Action:"
//   570    13       " during "
//   583    11       "read"
//   594    11       "write"
//   605    26       "Error on disk "
//   631    41       "Error on "
//   672    9 x 50   device-error causes ("General failure" ...)
//   1122   4 x 36   device-error choices ("(A)bort  - End this program!" ...)
//   1266   4        action keys "ARIF"
//   1270   21       "No help is available"
//   1291   26       "Help file cannot be found"
//   1317   36       "No help for this topic can be found"
//   1353   3        "AM"
//   1356   3        "PM"
//
// Options file: u16 0xA786, u16 0 (little-endian), then the block.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestrel::values {

constexpr int kLocaleSize = 1359;

// Offsets and field sizes inside the block.
constexpr int kLocaleCollate = 0;
constexpr int kLocaleUpperSet = 256;
constexpr int kLocaleLowerSet = 307;
constexpr int kLocaleLetterSetSize = 51;
constexpr int kLocaleMonthAbbrs = 358;
constexpr int kLocaleMonthAbbrSize = 4;
constexpr int kLocaleMonthNames = 406;
constexpr int kLocaleMonthNameSize = 13;
constexpr int kLocaleAction = 562;
constexpr int kLocaleDuring = 570;
constexpr int kLocaleRead = 583;
constexpr int kLocaleWrite = 594;
constexpr int kLocaleErrorOnDisk = 605;
constexpr int kLocaleErrorOn = 631;
constexpr int kLocaleCauses = 672;
constexpr int kLocaleCauseSize = 50;
constexpr int kLocaleChoices = 1122;
constexpr int kLocaleChoiceSize = 36;
constexpr int kLocaleActionKeys = 1266;
constexpr int kLocaleNoHelp = 1270;
constexpr int kLocaleNoHelpFile = 1291;
constexpr int kLocaleNoHelpTopic = 1317;
constexpr int kLocaleAm = 1353;
constexpr int kLocalePm = 1356;

constexpr uint16_t kOptionsSignature = 0xA786;
constexpr int kOptionsHeaderSize = 4;

class Locale {
 public:
  Locale();  // the built-in block

  // Replaces the block from the bytes of an options file (4-byte header
  // 0xA786, 0, then the block; bytes after the block are ignored). Returns
  // false, changing nothing, for a short or foreign file.
  bool load_options(const std::string& file_bytes);

  bool from_options() const { return from_options_; }
  const std::array<uint8_t, kLocaleSize>& block() const { return block_; }

  // Case conversion through the letter sets: a character found at position
  // i of one set becomes the character at position i of the other; any
  // other character is unchanged.
  uint8_t upper(uint8_t c) const { return upper_[c]; }
  uint8_t lower(uint8_t c) const { return lower_[c]; }
  // The collating weight of c when the block came from the options file,
  // else c itself.
  uint8_t weight(uint8_t c) const { return from_options_ ? block_[c] : c; }

  std::string month_abbreviation(int month) const;  // 1..12, else ""
  std::string month_name(int month) const;          // 1..12, else ""
  std::string am() const;
  std::string pm() const;
  // The text of a field of the block, up to its first zero byte.
  std::string text_at(int offset, int length) const;

 private:
  void build_case_maps();

  std::array<uint8_t, kLocaleSize> block_{};
  std::array<uint8_t, 256> upper_{};
  std::array<uint8_t, 256> lower_{};
  bool from_options_ = false;
};

}  // namespace kestrel::values
