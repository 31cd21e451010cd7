// The locale tables: one 1,359-byte block of collating sequence, letter
// sets, month texts, device-error texts, help messages and "AM"/"PM".
//
// The built-in block is in force until "OPTIONS.CTL" replaces it whole; the
// collating sequence is applied (to text comparison and key forms) only when
// the block came from that file. Offsets are those of the block's layout:
//   0 collating sequence (256)   256 upper-case set (51)   307 lower-case set (51)
//   358 month abbreviations (12 x 4)   406 month names (12 x 13)
//   562 device-error words (8, 13, 11, 11, 26, 41)   672 causes (9 x 50)
//   1122 choices (4 x 36)   1266 action keys "ARIF"   1270 help messages (21, 26, 36)
//   1353 "AM", "PM" (3, 3)
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestrel::values {

constexpr int kLocaleSize = 1359;

class Locale {
 public:
  Locale();  // the built-in block

  // Replaces the block from the bytes of an options file (4-byte header
  // 0xA786, 0, then the block). Returns false, changing nothing, for a short
  // or foreign file.
  bool load_options(const std::string& file_bytes);

  bool from_options() const { return from_options_; }
  const std::array<uint8_t, kLocaleSize>& block() const { return block_; }

  uint8_t upper(uint8_t c) const;
  uint8_t lower(uint8_t c) const;
  // The collating weight of c when the block came from the options file,
  // else c itself.
  uint8_t weight(uint8_t c) const { return from_options_ ? block_[c] : c; }

  std::string month_abbreviation(int month) const;  // 1..12
  std::string month_name(int month) const;          // 1..12
  std::string am() const;
  std::string pm() const;
  // A zero-terminated or zero-padded text of the block.
  std::string text_at(int offset, int length) const;

 private:
  std::array<uint8_t, kLocaleSize> block_{};
  bool from_options_ = false;
};

}  // namespace kestrel::values
