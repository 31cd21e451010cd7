/*
 * Turns a record buffer into the byte string its key sorts by. key_form_into() and
 * KeyFormMaker::make() both end in make_form(), which hands the components in order to
 * append_component() along with a text translation: a lambda picked for the call, or the maker's
 * prepared table. width_of() sets how many record bytes a component covers, and the length,
 * extent, equality and blank tests rest on it, so the sizes append_component() writes must agree
 * with it. The record pointer carries no size: the buffer must reach at least
 * key_components_extent() bytes.
 */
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
      // A given length wins; only a zero length is worked out from digits and fraction.
      return c.length ? c.length : static_cast<uint16_t>(values::decimal_width(c.digits, c.fraction));
    case StorageType::Text:
    case StorageType::PicturedText:
    case StorageType::Composite: return std::min<uint16_t>(c.length, kMaxTextComponent);
  }
  return 0;
}

// Writes a key form's bytes, dropping those past its key length.
struct FormWriter {
  uint8_t* out;
  // `at` goes on counting past `cap`, so a number cut in the middle still leaves full() true.
  size_t at, cap;
  bool full() const { return at >= cap; }
  void put(uint8_t b) {
    if (at < cap) out[at] = b;
    ++at;
  }
};

// Little-endian integer bytes to big-endian with the top bit inverted.
void append_signed(FormWriter& out, const uint8_t* p, int size) {
  // Flipping the sign bit puts negatives first: Int16 -2, stored FE FF, becomes 7F FE, and 1,
  // stored 01 00, becomes 80 01.
  for (int i = size - 1; i >= 0; --i) {
    uint8_t b = p[i];
    if (i == size - 1) b ^= 0x80;
    out.put(b);
  }
}

// Most significant first; negative: all inverted, else the top bit set.
void append_sign_ordered(FormWriter& out, const uint8_t* msb_first, int size) {
  // Inverting every byte also reverses the order of magnitudes among negatives: 80 15 gives 7F EA
  // and 80 20 gives 7F DF, which sorts lower, while 00 15 gives 80 15, above both.
  const bool negative = msb_first[0] & 0x80;
  for (int i = 0; i < size; ++i) {
    uint8_t b = msb_first[i];
    if (negative) b = static_cast<uint8_t>(~b);
    else if (i == 0) b |= 0x80;
    out.put(b);
  }
}

// `text` gives the key-form byte of a text character.
template <class Text>
void append_component(FormWriter& out, const KeyComponent& c, const uint8_t* record, const Text& text) {
  const uint8_t* p = record + c.offset;
  switch (c.type) {
    case StorageType::UInt8: out.put(p[0]); return;
    case StorageType::Int16: append_signed(out, p, 2); return;
    case StorageType::Int32: append_signed(out, p, 4); return;
    case StorageType::Float64: {
      uint8_t be[8];
      for (int i = 0; i < 8; ++i) be[i] = p[7 - i];
      append_sign_ordered(out, be, 8);
      return;
    }
    case StorageType::Decimal: append_sign_ordered(out, p, width_of(c)); return;
    default: break;
  }
  if (!is_text(c.type)) return;
  // The subtraction needs `at` no greater than `cap`; make_form() ensures it by stopping at a full
  // writer before each component.
  const size_t n = std::min<size_t>(width_of(c), out.cap - out.at);
  uint8_t* to = out.out + out.at;
  for (size_t i = 0; i < n; ++i) to[i] = text(p[i]);
  out.at += n;
}

template <class Text>
void make_form(const std::vector<KeyComponent>& components, const uint8_t* record, uint16_t key_length, uint8_t* out,
               const Text& text) {
  FormWriter w{out, 0, key_length};
  for (const KeyComponent& c : components) {
    if (w.full()) break;
    append_component(w, c, record, text);
  }
  // Short forms are filled with zeros, so `out` gets exactly key_length bytes whatever it held
  // before.
  if (w.at < key_length) std::memset(out + w.at, 0, key_length - w.at);
}

bool component_blank(const KeyComponent& c, const uint8_t* record) {
  const uint8_t* p = record + c.offset;
  if (is_text(c.type)) return std::all_of(p, p + width_of(c), [](uint8_t ch) { return ch == ' '; });
  // Compared by value, so -0.0 is blank too, though its sign bit is set.
  if (c.type == StorageType::Float64) return values::get_f64(p) == 0.0;
  const uint16_t n = width_of(c);
  return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

}  // namespace

uint16_t key_components_length(const std::vector<KeyComponent>& components) {
  // Summed in 32 bits so that the cap sees the true total: two texts of 200 give 400, then 255.
  uint32_t sum = 0;
  for (const KeyComponent& c : components) sum += width_of(c);
  return static_cast<uint16_t>(std::min<uint32_t>(sum, kMaxKeyLength));
}

void key_form_into(std::string& out, const std::vector<KeyComponent>& components, uint8_t flags,
                   const uint8_t* record, const values::Locale& locale, uint16_t key_length) {
  if (key_length == 0) key_length = key_components_length(components);
  // Bytes left from an earlier form need no clearing, since make_form() writes the whole length.
  out.resize(key_length);
  const bool no_case = flags & kKeyNoCase;
  // Locale::weight() with its choice made once: the weights are the block's
  // collating sequence (its first 256 bytes).
  const uint8_t* weights = locale.block().data();
  const bool weighted = locale.from_options();
  auto* to = reinterpret_cast<uint8_t*>(out.data());
  // One loop for each choice, so that none is made again for each character.
  if (no_case && weighted)
    make_form(components, record, key_length, to, [&locale, weights](uint8_t ch) { return weights[locale.upper(ch)]; });
  else if (no_case)
    make_form(components, record, key_length, to, [&locale](uint8_t ch) { return locale.upper(ch); });
  else if (weighted)
    make_form(components, record, key_length, to, [weights](uint8_t ch) { return weights[ch]; });
  else
    make_form(components, record, key_length, to, [](uint8_t ch) { return ch; });
}

std::string key_form(const std::vector<KeyComponent>& components, uint8_t flags, const uint8_t* record,
                     const values::Locale& locale, uint16_t key_length) {
  std::string out;
  key_form_into(out, components, flags, record, locale, key_length);
  return out;
}

// Keeps a reference, so the vector must outlive the maker and stay unchanged: key_length_ is
// worked out from it only here.
KeyFormMaker::KeyFormMaker(const std::vector<KeyComponent>& components, uint8_t flags, const values::Locale& locale,
                           uint16_t key_length)
    : components_(components), key_length_(key_length ? key_length : key_components_length(components)) {
  const bool no_case = flags & kKeyNoCase;
  for (int ch = 0; ch < 256; ++ch) {
    const auto c = static_cast<uint8_t>(ch);
    // Upper-casing comes before weighting, as in key_form_into(). The table is fixed here, so
    // later changes to the locale do not reach it.
    text_[c] = locale.weight(no_case ? locale.upper(c) : c);
  }
}

void KeyFormMaker::make(const uint8_t* record, uint8_t* out) const {
  make_form(components_, record, key_length_, out, [this](uint8_t ch) { return text_[ch]; });
}

uint32_t key_components_extent(const std::vector<KeyComponent>& components) {
  uint32_t end = 0;
  for (const KeyComponent& c : components) end = std::max<uint32_t>(end, uint32_t{c.offset} + width_of(c));
  return end;
}

// Compares raw bytes, so false does not prove different forms: under kKeyNoCase "a" and "A" differ
// here yet share a form.
bool key_components_equal(const std::vector<KeyComponent>& components, const uint8_t* a, const uint8_t* b) {
  return std::all_of(components.begin(), components.end(), [a, b](const KeyComponent& c) {
    return std::memcmp(a + c.offset, b + c.offset, width_of(c)) == 0;
  });
}

// One component with a value makes the whole key non-blank. With no components, or only zero-width
// ones, the result is true.
bool key_form_blank(const std::vector<KeyComponent>& components, const uint8_t* record) {
  return std::all_of(components.begin(), components.end(),
                     [record](const KeyComponent& c) { return width_of(c) == 0 || component_blank(c, record); });
}

}  // namespace kestrel::files
