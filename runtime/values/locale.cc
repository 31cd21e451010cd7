#include "runtime/values/locale.h"

namespace kestrel::values {

Locale::Locale() {
  for (int i = 0; i < 256; ++i) block_[i] = static_cast<uint8_t>(i);
}

bool Locale::load_options(const std::string&) { return false; }
uint8_t Locale::upper(uint8_t c) const { return c >= 'a' && c <= 'z' ? c - 32 : c; }
uint8_t Locale::lower(uint8_t c) const { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
std::string Locale::month_abbreviation(int) const { return ""; }
std::string Locale::month_name(int) const { return ""; }
std::string Locale::am() const { return "AM"; }
std::string Locale::pm() const { return "PM"; }
std::string Locale::text_at(int, int) const { return ""; }

}  // namespace kestrel::values
