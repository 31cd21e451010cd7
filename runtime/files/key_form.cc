#include "runtime/files/key_form.h"

#include <algorithm>
#include <cstring>

namespace kestrel::files {
namespace {

using values::StorageType;

bool is_text(StorageType t) {
  return t == StorageType::Text || t == StorageType::PicturedText || t == StorageType::Composite;
}

// Width of a component in the key form (0: contributes nothing).
uint16_t width_of(const KeyComponent& c) {
  switch (c.type) {
    case StorageType::UInt8: return 1;
    case StorageType::Int16: return 2;
    case StorageType::Int32: return 4;
    case StorageType::Float64: return 8;
    case StorageType::Decimal:
      return c.length ? c.length : static_cast<uint16_t>(values::decimal_width(c.digits, c.fraction));
    case StorageType::Text:
    case StorageType::PicturedText:
    case StorageType::Composite: return std::min<uint16_t>(c.length, kMaxTextComponent);
  }
  return 0;
}

// Little-endian integer bytes to big-endian with the top bit inverted.
void put_signed(char* out, const uint8_t* p, int size) {
  for (int i = size - 1; i >= 0; --i) {
    uint8_t b = p[i];
    if (i == size - 1) b ^= 0x80;
    *out++ = static_cast<char>(b);
  }
}

// Most significant first; negative: all inverted, else the top bit set.
void put_sign_ordered(char* out, const uint8_t* msb_first, int size) {
  const bool negative = msb_first[0] & 0x80;
  for (int i = 0; i < size; ++i) {
    uint8_t b = msb_first[i];
    if (negative) b = static_cast<uint8_t>(~b);
    else if (i == 0) b |= 0x80;
    *out++ = static_cast<char>(b);
  }
}

// Writes the component's width_of(c) bytes at `out`.
void put_component(char* out, const KeyComponent& c, uint8_t flags, const uint8_t* record,
                   const values::Locale& locale) {
  const uint8_t* p = record + c.offset;
  switch (c.type) {
    case StorageType::UInt8: *out = static_cast<char>(p[0]); return;
    case StorageType::Int16: put_signed(out, p, 2); return;
    case StorageType::Int32: put_signed(out, p, 4); return;
    case StorageType::Float64: {
      uint8_t be[8];
      for (int i = 0; i < 8; ++i) be[i] = p[7 - i];
      put_sign_ordered(out, be, 8);
      return;
    }
    case StorageType::Decimal: put_sign_ordered(out, p, width_of(c)); return;
    default: break;
  }
  if (!is_text(c.type)) return;
  const uint16_t n = width_of(c);
  // Locale::weight() with its choice made once for the component: the
  // weights are the block's collating sequence (its first 256 bytes).
  const uint8_t* weights = locale.block().data();
  const bool weighted = locale.from_options();
  if (flags & kKeyNoCase) {
    if (weighted) {
      for (uint16_t i = 0; i < n; ++i) out[i] = static_cast<char>(weights[locale.upper(p[i])]);
    } else {
      for (uint16_t i = 0; i < n; ++i) out[i] = static_cast<char>(locale.upper(p[i]));
    }
  } else if (weighted) {
    for (uint16_t i = 0; i < n; ++i) out[i] = static_cast<char>(weights[p[i]]);
  } else {
    std::memcpy(out, p, n);
  }
}

bool component_blank(const KeyComponent& c, const uint8_t* record) {
  const uint8_t* p = record + c.offset;
  if (is_text(c.type)) return std::all_of(p, p + width_of(c), [](uint8_t ch) { return ch == ' '; });
  if (c.type == StorageType::Float64) return values::get_f64(p) == 0.0;
  const uint16_t n = width_of(c);
  return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

}  // namespace

uint16_t key_components_length(const std::vector<KeyComponent>& components) {
  uint32_t sum = 0;
  for (const KeyComponent& c : components) sum += width_of(c);
  return static_cast<uint16_t>(std::min<uint32_t>(sum, kMaxKeyLength));
}

void key_form_into(std::string& out, const std::vector<KeyComponent>& components, uint8_t flags,
                   const uint8_t* record, const values::Locale& locale, uint16_t key_length) {
  if (key_length == 0) key_length = key_components_length(components);
  out.clear();
  for (const KeyComponent& c : components) {
    if (out.size() >= key_length) break;
    const size_t at = out.size();
    out.resize(at + width_of(c));
    put_component(out.data() + at, c, flags, record, locale);
  }
  out.resize(key_length, '\0');
}

std::string key_form(const std::vector<KeyComponent>& components, uint8_t flags, const uint8_t* record,
                     const values::Locale& locale, uint16_t key_length) {
  std::string out;
  key_form_into(out, components, flags, record, locale, key_length);
  return out;
}

bool key_form_blank(const std::vector<KeyComponent>& components, const uint8_t* record) {
  return std::all_of(components.begin(), components.end(),
                     [record](const KeyComponent& c) { return width_of(c) == 0 || component_blank(c, record); });
}

}  // namespace kestrel::files
