#include <algorithm>
#include <cctype>
#include <string>

#include "runtime/screen/screen_engine.h"
#include "runtime/values/screen_layout.h"

namespace kestrel::screen {

using namespace values::screen_layout;

// Bits 0x88 are kept and the colours reduced to a few pairs: 0x17 gives 0x07, 0x20 gives 0x70,
// 0x44 gives 0x00 and 0x1E gives 0x0F. A result maps to itself, so applying this again in the
// table changes nothing.
uint8_t monochrome_attribute(uint8_t a) {
  const uint8_t kept = a & 0x88;
  const uint8_t b = a & 0x77;
  if (b == 0x01) return static_cast<uint8_t>(0x01 | kept);
  if ((a & 0x08) != 0) return static_cast<uint8_t>(((a & 0x70) == 0x70 ? 0x70 : 0x07) | kept);
  const int f = b & 7, g = b >> 4;
  uint8_t r = 0x70;
  if (f == g) {
    r = 0x00;
  } else if (g == 7) {
    r = 0x70;
  } else if (f != 0) {
    r = 0x07;
  }
  return static_cast<uint8_t>(r | kept);
}

bool ScreenEngine::monochrome() const { return mono_; }

uint8_t ScreenEngine::mono(uint8_t attr) const { return mono_ ? monochrome_attribute(attr) : attr; }

uint8_t ScreenEngine::mapped(uint8_t attr) const {
  const int i = (attr & 0x0F) + ((attr & 0x80) != 0 ? 16 : 0);
  const uint8_t f = colours_.map[i] & 0x1F;
  const uint8_t b = colours_.map[attr >> 4 & 7] & 7;
  return static_cast<uint8_t>((f & 0x0F) | b << 4 | ((f & 0x10) != 0 ? 0x80 : 0));
}

void ScreenEngine::update_translation() {
  std::array<uint8_t, 256> table{};
  for (int a = 0; a < 256; ++a) table[a] = mapped(mono(static_cast<uint8_t>(a)));
  console().set_translation(table);
}

void ScreenEngine::reset_colour_map() {
  for (size_t i = 0; i < colours_.map.size(); ++i) colours_.map[i] = static_cast<uint8_t>(i);
  update_translation();
}

void ScreenEngine::set_colour_map(std::string_view bytes) {
  for (size_t i = 0; i < colours_.map.size(); ++i) colours_.map[i] = static_cast<uint8_t>(i);
  const size_t n = std::min(bytes.size(), colours_.map.size());
  for (size_t i = 0; i < n; ++i) colours_.map[i] = static_cast<uint8_t>(bytes[i]);
  update_translation();
}

uint8_t ScreenEngine::working_attribute(const uint8_t* item, uint8_t under) const {
  const uint16_t flags = values::item_flags(item);
  uint8_t a = overridden((flags & kItemMapColour) != 0 ? under : values::ItemRecord(item).colour());
  if ((flags & kItemBlink) != 0) a |= 0x80;
  if ((flags & kItemIntense) != 0) a |= 0x08;
  if ((flags & kItemSwap) != 0) a = swapped(a);
  return mono(a);
}

uint8_t ScreenEngine::working_select(const uint8_t* item, uint8_t working) const {
  const bool reverse = (values::item_flags(item) & kSelectReverse) != 0;
  const uint8_t reversed = swapped(working) & 0xF7;
  uint8_t s = reverse ? reversed : values::ItemRecord(item).select_colour();
  if (colours_.override_on) s = swapped(colours_.override_attr);
  s = mono(s);
  if (reverse && s == working) s = reversed;
  return s;
}

void ScreenEngine::set_colour_override(uint8_t attr) {
  colours_.override_on = true;
  colours_.override_attr = attr;
}

void ScreenEngine::override_border(uint8_t colour) {
  colours_.border_override = true;
  colours_.border = static_cast<uint8_t>(colour & 0x0F);
  set_border(colours_.border);
}

void ScreenEngine::clear_colour_overrides() {
  colours_.override_on = false;
  colours_.border_override = false;
}

void ScreenEngine::set_border(uint8_t colour) {
  if (colour == kNoBorder) return;
  console().set_border(static_cast<uint8_t>(colours_.map[colour & 0x0F] & 0x0F));
}

// A video option of KESVID asks for the monochrome mapping: the word MONO.
bool monochrome_option(const std::string& kesvid) {
  std::string upper = kesvid;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return upper.find("MONO") != std::string::npos;
}

}  // namespace kestrel::screen
