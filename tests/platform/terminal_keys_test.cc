/*
 * Checks the translation of curses key codes, characters, Alt combinations and escape sequences
 * into PC keys, and of PC text attributes into curses colours and flags. The key tests are tables
 * whose two sides are reduced to one number by stroke, so that the raw word, the shift state and
 * the absence of a key are compared together. The style tests cover colour and monochrome
 * terminals and the numbering of colour pairs.
 */
#include "platform/terminal_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/terminal_display.h"

namespace kestrel::platform {
namespace {

uint32_t stroke(const std::optional<KeyStroke>& k) {
  // The word sits above the eight shift bits: 0x4800 with shift state 2 becomes 0x480002. A 16-bit
  // word leaves the top byte zero, so all ones can stand for "no key".
  return k ? static_cast<uint32_t>(k->key.word()) << 8 | k->shift : 0xFFFFFFFF;
}
uint32_t named(const char* name) { return stroke(key_by_name(name)); }

TEST(TerminalKeys, FunctionKeysMapToPcKeys) {
  // Codes from the KEY_ constants need no name. The extended ones, here 0x220 to 0x225, are
  // numbered by ncurses at run time, so they are recognised by their capability name. Function
  // keys come in banks of twelve: 13 is Shift-F1, 26 is 24 + 2 and so Ctrl-F2, and 60 is 48 + 12
  // and so Alt-F12.
  struct Case {
    int code;
    const char* name;
    const char* key;
  } cases[] = {
      {KEY_UP, "", "Up"},          {KEY_DOWN, "", "Down"},         {KEY_LEFT, "", "Left"},
      {KEY_RIGHT, "", "Right"},    {KEY_HOME, "", "Home"},         {KEY_END, "", "End"},
      {KEY_PPAGE, "", "PgUp"},     {KEY_NPAGE, "", "PgDn"},        {KEY_IC, "", "Ins"},
      {KEY_DC, "", "Del"},         {KEY_BACKSPACE, "", "Backspace"}, {KEY_BTAB, "", "Shift-Tab"},
      {KEY_ENTER, "", "KpEnter"},  {KEY_F(1), "", "F1"},           {KEY_F(12), "", "F12"},
      {KEY_F(13), "", "Shift-F1"}, {KEY_F(26), "", "Ctrl-F2"},     {KEY_F(60), "", "Alt-F12"},
      {0x220, "kLFT5", "Ctrl-Left"}, {0x221, "kRIT5", "Ctrl-Right"}, {0x222, "kPRV5", "Ctrl-PgUp"},
      {0x223, "kNXT5", "Ctrl-PgDn"}, {0x224, "kHOM5", "Ctrl-Home"}, {0x225, "kEND5", "Ctrl-End"},
  };
  for (const auto& c : cases) EXPECT_EQ(stroke(decode_function_key(c.code, c.name)), named(c.key)) << c.key;
  EXPECT_FALSE(decode_function_key(KEY_F(40), ""));  // Ctrl-Shift: no PC code
  EXPECT_FALSE(decode_function_key(KEY_MOUSE, "kmous"));
}

TEST(TerminalKeys, CharactersMapToPcKeys) {
  // Backspace is accepted as both 0x7F and 0x08. Carriage return is Enter, while line feed stands
  // for Ctrl-Enter. 0x1D is Ctrl-] in this function, although decode_input takes the same byte for
  // Ctrl-Esc.
  struct Case {
    char32_t ch;
    const char* key;
  } cases[] = {
      {0x0D, "Enter"},  {0x0A, "Ctrl-Enter"}, {0x09, "Tab"},   {0x7F, "Backspace"}, {0x08, "Backspace"},
      {0x1B, "Esc"},    {0x01, "Ctrl-A"},     {0x11, "Ctrl-Q"}, {0x1A, "Ctrl-Z"},   {0x1D, "Ctrl-]"},
      {' ', "Space"},
  };
  for (const auto& c : cases) EXPECT_EQ(stroke(decode_character(c.ch)), named(c.key)) << c.key;
  EXPECT_EQ(stroke(decode_character('q')), stroke(key_for_char('q')));
  EXPECT_EQ(stroke(decode_character('Q')), stroke(key_for_char('Q')));
  // The Unicode character is looked up by its code page 437 byte, 0x82; the euro sign has none and
  // gives no key.
  EXPECT_EQ(stroke(decode_character(U'é')), stroke(key_for_char(0x82)));
  EXPECT_FALSE(decode_character(U'€'));
}

TEST(TerminalKeys, EscapeThenAKeyIsAlt) {
  EXPECT_EQ(stroke(decode_alt('x')), named("Alt-X"));
  EXPECT_EQ(stroke(decode_alt('X')), named("Alt-X"));
  EXPECT_EQ(stroke(decode_alt('7')), named("Alt-7"));
  EXPECT_EQ(stroke(decode_alt('=')), named("Alt-="));
  // After Escape, '[' opens a control sequence, so it must not be claimed as an Alt key.
  EXPECT_FALSE(decode_alt('['));
  EXPECT_FALSE(decode_alt(U'é'));
}

TEST(TerminalKeys, EscapeSequencesTheTerminalDescriptionLacks) {
  // The sequences are given without their leading Escape.
  struct Case {
    const char* seq;
    const char* key;
  } cases[] = {
      {"[A", "Up"},          {"OB", "Down"},        {"[C", "Right"},      {"[D", "Left"},
      {"[H", "Home"},        {"[F", "End"},         {"[1~", "Home"},      {"[4~", "End"},
      {"[2~", "Ins"},        {"[3~", "Del"},        {"[5~", "PgUp"},      {"[6~", "PgDn"},
      {"[Z", "Shift-Tab"},   {"OP", "F1"},          {"OS", "F4"},         {"[15~", "F5"},
      {"[21~", "F10"},       {"[24~", "F12"},       {"[1;5C", "Ctrl-Right"}, {"[1;5D", "Ctrl-Left"},
      {"[5;5~", "Ctrl-PgUp"}, {"[1;5H", "Ctrl-Home"}, {"[1;2P", "Shift-F1"}, {"[15;5~", "Ctrl-F5"},
      {"[1;3Q", "Alt-F2"},
  };
  for (const auto& c : cases) EXPECT_EQ(stroke(decode_escape_sequence(c.seq)), named(c.key)) << c.seq;
  // Refused are modified keys without a PC word (Shift-Up, Ctrl-Alt-Right), unknown numbers, a
  // malformed parameter, incomplete sequences and the start of a bracketed paste.
  for (const char* none : {"[1;2A", "[9~", "[1;7C", "[x;5C", "[", "X", "[200~"})
    EXPECT_FALSE(decode_escape_sequence(none)) << none;
}

TEST(TerminalStyle, AttributesToCursesColoursAndMonochrome) {
  // Bits 0 to 2 of the attribute are the foreground, bit 3 intensity, bits 4 to 6 the background
  // and bit 7 blinking. PC and curses number red and blue the other way round, so 0x1F, background
  // 1, is COLOR_BLUE. Without colour the numbers stay at 7 on 0 and a light background such as
  // 0x70 becomes reverse video.
  struct Case {
    uint8_t attr;
    bool colour;
    short fg, bg;
    bool bold, blink, reverse;
  } cases[] = {
      {0x07, true, COLOR_WHITE, COLOR_BLACK, false, false, false},
      {0x1F, true, COLOR_WHITE, COLOR_BLUE, true, false, false},
      {0x4E, true, COLOR_YELLOW, COLOR_RED, true, false, false},
      {0xCF, true, COLOR_WHITE, COLOR_RED, true, true, false},
      {0x30, true, COLOR_BLACK, COLOR_CYAN, false, false, false},
      {0x70, false, 7, 0, false, false, true},
      {0x0F, false, 7, 0, true, false, false},
      {0x87, false, 7, 0, false, true, false},
  };
  for (const auto& c : cases) {
    TerminalStyle s = terminal_style(c.attr, c.colour);
    EXPECT_EQ(s.fg, c.fg) << int(c.attr);
    EXPECT_EQ(s.bg, c.bg) << int(c.attr);
    EXPECT_EQ(s.bold, c.bold) << int(c.attr);
    EXPECT_EQ(s.blink, c.blink) << int(c.attr);
    EXPECT_EQ(s.reverse, c.reverse) << int(c.attr);
  }
}

TEST(TerminalStyle, EveryColourPairFitsSixtyFourPairs) {
  // The Linux console and "screen" offer 64 pairs, pair 0 being white on black.
  std::set<short> pairs;
  // With 64 combinations and values limited to 0 to 63, a set of 64 proves that no two
  // combinations share a pair.
  for (short fg = 0; fg < 8; ++fg)
    for (short bg = 0; bg < 8; ++bg) {
      short pair = colour_pair(fg, bg);
      EXPECT_GE(pair, 0);
      EXPECT_LT(pair, kColourPairsNeeded);
      pairs.insert(pair);
    }
  EXPECT_EQ(pairs.size(), 64u);
  EXPECT_EQ(colour_pair(COLOR_WHITE, COLOR_BLACK), 0);
}

}  // namespace
}  // namespace kestrel::platform
