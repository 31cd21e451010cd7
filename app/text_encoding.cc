/*
 * Turns text bytes in UTF-8, UTF-16, Windows-1252 or ISO 8859-1 into UTF-8, either whole with
 * decode_text() or piece by piece with TextDecoder. Both look for a byte order mark, settle the
 * encoding and then run the decoder for it, which puts U+FFFD in place of what it cannot read and
 * counts it. TextDecoder keeps undecoded bytes in pending_ between calls: feed() adds to them, and
 * finish() must come last to flush what is held back. The two paths share the helpers for
 * sequences, surrogate pairs and single bytes, so a change to one of these alters both.
 */
#include "app/text_encoding.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/cp437.h"

namespace kestrel::app {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Drops hyphens and underscores and lowers the case, so "UTF-16LE" and "utf_16le" both become
// "utf16le". The keys in the table of encoding_from_name() must be written in this folded form to
// match.
std::string folded(const std::string& name) {
  std::string out;
  for (char c : name)
    if (c != '-' && c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Windows-1252's codes 0x80..0x9F; 0 marks the five it leaves unassigned.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Length of the UTF-8 sequence at `at`, 0 when it is not well formed.
size_t utf8_sequence(const std::string& s, size_t at) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t b = byte(at);
  if (b < 0x80) return 1;
  // The lead byte gives the length, 0xE2 for instance 3. Stray continuation bytes and the leads
  // 0xC0 and 0xC1, which could only start overlong forms, fall through to 0.
  size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
  // The length is checked before the loop, which would otherwise read past the end of a sequence
  // cut short.
  if (n == 0 || b > 0xF4 || at + n > s.size()) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  uint8_t second = byte(at + 1);
  if (b == 0xE0 && second < 0xA0) return 0;   // overlong
  if (b == 0xED && second >= 0xA0) return 0;  // surrogate
  if (b == 0xF0 && second < 0x90) return 0;   // overlong
  if (b == 0xF4 && second >= 0x90) return 0;  // above U+10FFFF
  return n;
}

// The UTF-16 code unit at `at`.
char32_t utf16_unit(const std::string& bytes, size_t at, bool little) {
  uint8_t a = static_cast<uint8_t>(bytes[at]), b = static_cast<uint8_t>(bytes[at + 1]);
  return little ? (b << 8 | a) : (a << 8 | b);
}

// Appends the character whose UTF-16 starts at `at` (a surrogate pair, or
// U+FFFD for a lone half, counted); the bytes it took, 2 or 4.
size_t append_utf16_character(const std::string& bytes, size_t at, bool little, std::string& out, int& undecodable) {
  char32_t u = utf16_unit(bytes, at, little);
  // The byte at `at + 3` ends the second unit, so a high half in the last two bytes is not paired.
  // For D83D DE00 the sum below is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  if (u >= 0xD800 && u < 0xDC00 && at + 3 < bytes.size()) {
    char32_t low = utf16_unit(bytes, at + 2, little);
    if (low >= 0xDC00 && low < 0xE000) {
      platform::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
      return 4;
    }
  }
  // A high half without its low one and a low half on its own both land here. Only two bytes are
  // taken, so the unit after a lone high half is read afresh.
  if (u >= 0xD800 && u < 0xE000) {
    u = kReplacement;
    ++undecodable;
  }
  platform::append_utf8(out, u);
  return 2;
}

std::string utf16_to_utf8(const std::string& bytes, size_t from, bool little, int& undecodable) {
  std::string out;
  size_t at = from;
  while (at + 1 < bytes.size()) at += append_utf16_character(bytes, at, little, out, undecodable);
  if (at < bytes.size()) {
    platform::append_utf8(out, kReplacement);
    ++undecodable;
  }
  return out;
}

bool starts(const std::string& s, const char* prefix, size_t n) { return s.size() >= n && s.compare(0, n, prefix, n) == 0; }

// 8 when the eight bytes at `at` are all ASCII, else 0.
size_t ascii_run(const std::string& s, size_t at) {
  uint64_t word = 0;
  // Reads eight bytes at any alignment; the caller makes sure they exist. The mask tests the top
  // bit of each byte, so the machine's byte order does not matter.
  std::memcpy(&word, s.data() + at, 8);
  return (word & 0x8080808080808080ull) == 0 ? 8 : 0;
}

}  // namespace

bool encoding_from_name(const std::string& name, Encoding& out) {
  static const std::pair<const char*, Encoding> names[] = {
      {"utf8", Encoding::Utf8},        {"utf16", Encoding::Utf16Le},       {"utf16le", Encoding::Utf16Le},
      {"utf16be", Encoding::Utf16Be},  {"windows1252", Encoding::Windows1252}, {"cp1252", Encoding::Windows1252},
      {"latin1", Encoding::Latin1},    {"iso88591", Encoding::Latin1}};
  std::string n = folded(name);
  for (const auto& [known, e] : names)
    if (n == known) {
      out = e;
      return true;
    }
  // `out` keeps its value when no name matches.
  return false;
}

const char* encoding_name(Encoding e) {
  switch (e) {
    case Encoding::Detect:
    case Encoding::Utf8:
      return "UTF-8";
    case Encoding::Utf16Le:
      return "UTF-16LE";
    case Encoding::Utf16Be:
      return "UTF-16BE";
    case Encoding::Windows1252:
      return "Windows-1252";
    case Encoding::Latin1:
      return "ISO-8859-1";
  }
  return "UTF-8";
}

bool valid_utf8(const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    size_t n = utf8_sequence(bytes, at);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string single_byte_to_utf8(const std::string& bytes, Encoding e, int* undecodable) {
  std::string out;
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    char32_t cp = b;
    // Only 0x80..0x9F differ between the two encodings; above them the byte value is the code
    // point. 0x80 becomes U+20AC in Windows-1252 and stays the control U+0080 in ISO 8859-1.
    if (e == Encoding::Windows1252 && b >= 0x80 && b < 0xA0) cp = kWindows1252High[b - 0x80];
    if (cp == 0) {
      cp = kReplacement;
      if (undecodable) ++*undecodable;
    }
    platform::append_utf8(out, cp);
  }
  return out;
}

Decoded decode_text(const std::string& bytes, Encoding chosen) {
  Decoded d;
  d.detected = chosen == Encoding::Detect;
  Encoding e = chosen;
  bool utf8_bom = starts(bytes, "\xEF\xBB\xBF", 3), le_bom = starts(bytes, "\xFF\xFE", 2),
       be_bom = starts(bytes, "\xFE\xFF", 2);
  if (e == Encoding::Detect) {
    // A mark settles the matter even when the rest does not fit it: bad bytes after a UTF-8 mark
    // become U+FFFD below, and Windows-1252 is not tried.
    e = utf8_bom ? Encoding::Utf8
        : le_bom ? Encoding::Utf16Le
        : be_bom ? Encoding::Utf16Be
        : valid_utf8(bytes) ? Encoding::Utf8
                            : Encoding::Windows1252;
  }
  d.encoding = e;
  switch (e) {
    case Encoding::Detect:
    case Encoding::Utf8: {
      d.byte_order_mark = utf8_bom;
      std::string body = bytes.substr(utf8_bom ? 3 : 0);
      if (valid_utf8(body)) {
        d.utf8 = body;
        break;
      }
      // A byte that starts no valid sequence becomes one U+FFFD and the scan resumes at the very
      // next byte, so 41 FF 42 gives "A", U+FFFD, "B". TextDecoder::decode_utf8() steps in the
      // same way, and the two must agree.
      for (size_t at = 0; at < body.size();) {
        size_t n = utf8_sequence(body, at);
        if (n == 0) {
          platform::append_utf8(d.utf8, kReplacement);
          ++d.undecodable;
          n = 1;
        } else {
          d.utf8 += body.substr(at, n);
        }
        at += n;
      }
      break;
    }
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
      // A byte order mark decides the byte order, whichever was chosen.
      bool little = le_bom || (e == Encoding::Utf16Le && !be_bom);
      d.encoding = little ? Encoding::Utf16Le : Encoding::Utf16Be;
      d.byte_order_mark = le_bom || be_bom;
      d.utf8 = utf16_to_utf8(bytes, d.byte_order_mark ? 2 : 0, little, d.undecodable);
      break;
    }
    case Encoding::Windows1252:
    case Encoding::Latin1:
      // No mark is taken off here: with Windows-1252 chosen, a leading EF BB BF is decoded as
      // three characters.
      d.utf8 = single_byte_to_utf8(bytes, e, &d.undecodable);
      break;
  }
  return d;
}

TextDecoder::TextDecoder(Encoding chosen, Encoding guess) : chosen_(chosen), guess_(guess) {
  state_.detected = chosen == Encoding::Detect;
  // Until start() has run, state() reports the choice or the guess; a byte order mark may still
  // change it.
  state_.encoding = chosen == Encoding::Detect ? guess : chosen;
}

void TextDecoder::feed(const std::string& bytes, std::string& out) {
  pending_ += bytes;
  decode(false, out);
}

void TextDecoder::finish(std::string& out) { decode(true, out); }

void TextDecoder::decode(bool final, std::string& out) {
  if (!started_) {
    // The byte order mark is judged on the first three bytes.
    if (pending_.size() < 3 && !final) return;
    start();
  }
  size_t used = 0;
  switch (state_.encoding) {
    case Encoding::Detect:
    case Encoding::Utf8: used = decode_utf8(final, out); break;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: used = decode_utf16(final, out); break;
    case Encoding::Windows1252:
    case Encoding::Latin1:
      out += single_byte_to_utf8(pending_, state_.encoding, &state_.undecodable);
      used = pending_.size();
      break;
  }
  // What the decoder left, at most three bytes, stays in front of the next piece.
  pending_.erase(0, used);
}

// The encoding from the byte order mark at the start (or as chosen, or the
// guess), the mark taken off.
void TextDecoder::start() {
  started_ = true;
  bool utf8_bom = starts(pending_, "\xEF\xBB\xBF", 3), le_bom = starts(pending_, "\xFF\xFE", 2),
       be_bom = starts(pending_, "\xFE\xFF", 2);
  Encoding e = chosen_;
  if (e == Encoding::Detect) e = utf8_bom ? Encoding::Utf8 : le_bom ? Encoding::Utf16Le : be_bom ? Encoding::Utf16Be : guess_;
  state_.encoding = e;
  if (e == Encoding::Utf8 || e == Encoding::Detect) {
    state_.encoding = Encoding::Utf8;
    state_.byte_order_mark = utf8_bom;
    if (utf8_bom) pending_.erase(0, 3);
  } else if (e == Encoding::Utf16Le || e == Encoding::Utf16Be) {
    little_ = le_bom || (e == Encoding::Utf16Le && !be_bom);
    state_.encoding = little_ ? Encoding::Utf16Le : Encoding::Utf16Be;
    state_.byte_order_mark = le_bom || be_bom;
    if (state_.byte_order_mark) pending_.erase(0, 2);
  }
}

// UTF-8 is copied as it is, a sequence that is not UTF-8 as U+FFFD. A
// sequence is judged once its four bytes are here, or at the end.
size_t TextDecoder::decode_utf8(bool final, std::string& out) {
  const std::string& b = pending_;
  size_t at = 0;
  size_t span = 0;  // start of the valid bytes not yet copied
  // Holding back the last three bytes means a sequence that starts before `end` has room for all
  // four. With 10 bytes pending `end` is 7, and a sequence starting at 6 can reach byte 9.
  const size_t end = final ? b.size() : (b.size() < 3 ? 0 : b.size() - 3);
  while (at < end) {
    // Valid bytes are only stepped over, eight at a time while they are ASCII, and copied in one
    // go at the next bad byte or after the loop.
    size_t n = at + 8 <= end ? ascii_run(b, at) : 0;
    if (n == 0) n = static_cast<uint8_t>(b[at]) < 0x80 ? 1 : utf8_sequence(b, at);
    if (n != 0) {
      at += n;
      continue;
    }
    out.append(b, span, at - span);
    platform::append_utf8(out, kReplacement);
    ++state_.undecodable;
    // Stays set from here on. The decoder goes on as UTF-8, so this is how a caller that guessed
    // UTF-8 learns that the guess did not hold.
    invalid_utf8_ = true;
    span = ++at;
  }
  out.append(b, span, at - span);
  return at;
}

// UTF-16 two bytes a unit; a pair is judged once both its units are here,
// an odd byte at the end is U+FFFD.
size_t TextDecoder::decode_utf16(bool final, std::string& out) {
  const std::string& b = pending_;
  size_t at = 0;
  // Before the end, even an ordinary last unit waits until four bytes are there, because the test
  // does not look whether it is half of a pair.
  while (final ? at + 1 < b.size() : at + 4 <= b.size())
    at += append_utf16_character(b, at, little_, out, state_.undecodable);
  if (final && at < b.size()) {
    platform::append_utf8(out, kReplacement);
    ++state_.undecodable;
    at = b.size();
  }
  return at;
}

}  // namespace kestrel::app
