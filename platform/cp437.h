// Code page 437, the console's character set, and UTF-8, the outside
// world's.
//
// Two views of the low codes: in text (files, exports) the codes 0x00-0x1F
// and 0x7F are control characters and pass through as themselves; on the
// screen every code is a glyph, 0x01-0x1F and 0x7F as the PC showed them
// (U+263A "☺" .. U+25BC "▼", U+2302 "⌂") and 0x00 as a blank.
// 0xFF is the no-break space U+00A0.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel::platform {

// The Unicode code point of a screen cell's character.
char32_t cp437_glyph(uint8_t ch);

// The UTF-8 form of a screen cell's character (its glyph).
std::string cp437_glyph_utf8(uint8_t ch);

// Text from code page 437 to UTF-8 (control codes kept as they are).
std::string cp437_to_utf8(const std::string& text);

// The code page 437 code that stands for a code point (its glyph, or an
// alias such as Greek beta for sharp s); false when the code page lacks it.
// Code points below 0x80 are themselves.
bool cp437_code(char32_t cp, uint8_t& code);

// Text from UTF-8 to code page 437. Characters code page 437 lacks, and
// bytes that are not valid UTF-8, become '?', and are counted in *replaced
// (when given). The screen glyphs of the low codes map back to those codes.
std::string utf8_to_cp437(const std::string& text, int* replaced);

// The nearest printable ASCII character (0x20..0x7E) of a screen cell's
// character, for terminals that show neither Unicode nor line drawing:
// accented letters lose their accent, lines become '-', '|', '=' and '+',
// blocks '#'.
char cp437_ascii(uint8_t ch);

// The VT100 line-drawing character ('q' horizontal line, 'l' upper left
// corner, 'a' shade, '0' block, ...) that draws a box, block or a few
// symbols of code page 437 in a terminal's alternate character set; double
// lines are drawn single. 0 for every other character.
char cp437_line_drawing(uint8_t ch);

// Appends the UTF-8 encoding of a code point.
void append_utf8(std::string& out, char32_t cp);

}  // namespace kestrel::platform
