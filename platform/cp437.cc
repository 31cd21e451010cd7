/*
 * Converts between code page 437 bytes, Unicode code points and UTF-8, and picks plain substitutes
 * for terminals that cannot show a glyph. Going forward, a byte indexes kGlyphs, which is computed
 * at compile time. Going back, a code point is searched for in a sorted table built on first use
 * from those same glyphs, so the two directions agree. Text conversion takes one character at a
 * time and carries on past bad input.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace kestrel::platform {

namespace {

// Glyphs of 0x00-0x1F (0x00 shown as a blank) and of 0x80-0xFF.
constexpr char16_t kLow[] = u" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr char16_t kHigh[] =
    u"ÇüéâäàåçêëèïîìÄÅ"
    u"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    u"áíóúñÑªº¿⌐¬½¼¡«»"
    u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    u"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    u"αßΓπΣσµτΦΘΩδ∞φε∩"
    u"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
// 32 and 128 characters plus the terminator: a glyph dropped or added while editing would shift
// every code after it.
static_assert(sizeof(kLow) / sizeof(char16_t) == 33);
static_assert(sizeof(kHigh) / sizeof(char16_t) == 129);

constexpr std::array<char32_t, 256> make_glyphs() {
  std::array<char32_t, 256> g{};
  for (int c = 0; c < 256; ++c) {
    if (c < 0x20)
      g[c] = kLow[c];
    else if (c < 0x7F)
      g[c] = static_cast<char32_t>(c);
    else if (c == 0x7F)
      g[c] = U'⌂';
    else
      g[c] = kHigh[c - 0x80];
  }
  return g;
}
constexpr std::array<char32_t, 256> kGlyphs = make_glyphs();

// Other code points that stand for a code page 437 character.
constexpr std::pair<char32_t, uint8_t> kAliases[] = {
    {U'β', 0xE1}, {U'μ', 0xE6}, {U'Ω', 0xEA}, {U'∑', 0xE4}, {U'∅', 0xED}, {U'∈', 0xEE},
};

using ReverseTable = std::vector<std::pair<char32_t, uint8_t>>;

const ReverseTable& reverse_table() {
  static const ReverseTable table = [] {
    ReverseTable t;
    // Code 0 is left out because its glyph is an ordinary blank, and 0x20-0x7E because cp437_code
    // answers code points below 0x80 without this table.
    for (int c = 1; c < 256; ++c)
      if (c < 0x20 || c >= 0x7F) t.emplace_back(cp437_glyph(static_cast<uint8_t>(c)), static_cast<uint8_t>(c));
    for (auto& a : kAliases) t.push_back(a);
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

// Decodes one UTF-8 character at text[i]; advances i. Returns false (and
// skips one byte) for a byte that does not start a valid sequence.
bool decode_utf8(const std::string& text, size_t& i, char32_t& cp) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b = byte(i);
  int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  // Tested before any continuation byte is read, so a sequence cut off by the end of the text
  // fails here; E2 98 alone fails twice, once for each byte.
  if (extra < 0 || i + extra >= text.size()) {
    ++i;
    return false;
  }
  // The lead byte keeps 5, 4 or 3 payload bits for 1, 2 or 3 further bytes. E2 98 BA grows from
  // 0x02 to 0x98 to 0x263A.
  cp = extra == 0 ? b : b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      // Skips only the lead byte, so the byte that broke the sequence is decoded afresh: C3 41
      // becomes '?' and then 'A'.
      ++i;
      return false;
    }
    cp = cp << 6 | (byte(i + k) & 0x3F);
  }
  // Smallest code point that needs each length; a longer form than necessary is refused, as C0 80,
  // which would otherwise decode to 0.
  static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return false;
  }
  i += extra + 1;
  return true;
}

// Nearest ASCII of 0x00-0x1F, 0x7F and 0x80-0xFF.
constexpr char kAsciiLow[] = " oo*+++*oOo%fdd*><|!PS-|^v><L-^v";
constexpr char kAsciiHigh[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--24!<>"
    "###||||++||+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFTOd8fen"
    "=+><()/~o..vn2# ";
static_assert(sizeof(kAsciiLow) == 33 && sizeof(kAsciiHigh) == 129);

// VT100 line-drawing characters of 0xB0-0xDF, then of a few others.
constexpr char kLineDrawing[] =
    "aaaxuuukkuxkjjjk"
    "mvwtqnttmlvwtqnv"
    "vwwmmllnnjl00000";
static_assert(sizeof(kLineDrawing) == 49);
constexpr std::pair<uint8_t, char> kOtherLineDrawing[] = {
    {0x04, '`'}, {0x18, '-'}, {0x19, '.'}, {0x1A, '+'}, {0x1B, ','}, {0x9C, '}'}, {0xE3, '{'},
    {0xF1, 'g'}, {0xF2, 'z'}, {0xF3, 'y'}, {0xF8, 'f'}, {0xF9, '~'}, {0xFA, '~'}, {0xFE, '0'},
};

}  // namespace

char cp437_ascii(uint8_t ch) {
  if (ch < 0x20) return kAsciiLow[ch];
  if (ch < 0x7F) return static_cast<char>(ch);
  if (ch == 0x7F) return '^';
  return kAsciiHigh[ch - 0x80];
}

char cp437_line_drawing(uint8_t ch) {
  // 0xC4, the single horizontal line, is entry 0x14 (20), which is 'q'.
  if (ch >= 0xB0 && ch <= 0xDF) return kLineDrawing[ch - 0xB0];
  for (auto [code, vt] : kOtherLineDrawing)
    if (code == ch) return vt;
  return 0;
}

char32_t cp437_glyph(uint8_t ch) { return kGlyphs[ch]; }

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string cp437_glyph_utf8(uint8_t ch) {
  std::string s;
  append_utf8(s, cp437_glyph(ch));
  return s;
}

std::string cp437_to_utf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto ch = static_cast<uint8_t>(c);
    // Control codes bypass the glyph table, so a line feed stays 0x0A instead of turning into the
    // glyph of code 0x0A.
    append_utf8(out, ch < 0x80 ? char32_t{ch} : cp437_glyph(ch));
  }
  return out;
}

bool cp437_code(char32_t cp, uint8_t& code) {
  if (cp < 0x80) {
    code = static_cast<uint8_t>(cp);
    return true;
  }
  const ReverseTable& table = reverse_table();
  // Pairs sort by code point, then code; searching with code 0 lands on the first entry for cp,
  // whatever its code.
  auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(cp, uint8_t{0}));
  if (it == table.end() || it->first != cp) return false;
  code = it->second;
  return true;
}

std::string utf8_to_cp437(const std::string& text, int* replaced) {
  std::string out;
  out.reserve(text.size());
  int missing = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    if (!decode_utf8(text, i, cp)) {
      out += '?';
      ++missing;
      continue;
    }
    uint8_t code = 0;
    if (cp437_code(cp, code)) {
      out += static_cast<char>(code);
    } else {
      out += '?';
      ++missing;
    }
  }
  if (replaced != nullptr) *replaced = missing;
  return out;
}

}  // namespace kestrel::platform
