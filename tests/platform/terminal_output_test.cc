/*
 * Checks how terminal descriptions become capabilities and how those decide the bytes that are
 * sent. Capabilities loaded by terminal name and UTF-8 flag feed terminal_style, which maps a PC
 * attribute to what the terminal can show, and TerminalOutput, which picks glyphs, style changes
 * and whole frames. A TerminalOutput remembers what the terminal already shows, so the frame tests
 * are sequences in which each expected string depends on the frames before it.
 */
#include "platform/terminal_output.h"

#include <gtest/gtest.h>

#include "platform/terminal_display.h"

namespace kestrel::platform {
namespace {

TerminalCaps caps_of(const char* term, bool utf8) {
  auto caps = load_terminal_caps(term, utf8);
  EXPECT_TRUE(caps) << term;
  // A missing description is recorded as a failure and replaced by empty capabilities, so the
  // empty optional is not dereferenced.
  return caps ? *caps : TerminalCaps{};
}

TEST(TerminalCaps, ColoursCursorShapesAndProtocolsFromTheDescription) {
  // The cursor strings are the full sequences for a shape. xterm-256color is used with 16 colours,
  // as many as a PC attribute can name. Only the Linux console goes without the extended key
  // protocols here.
  struct Case {
    const char* term;
    int colours;
    const char* insert_cursor;
    const char* hidden_cursor;
    bool extended_keys;
  } cases[] = {
      {"xterm-256color", 16, "\x1b[?12l\x1b[?25h\x1b[1 q", "\x1b[?25l", true},
      {"tmux-256color", 16, "\x1b[34h\x1b[?25h\x1b[1 q", "\x1b[?25l", true},
      {"screen", 8, "\x1b[34l", "\x1b[?25l", true},
      {"linux", 8, "\x1b[?25h\x1b[?6c", "\x1b[?25l\x1b[?1c", false},
      {"vt100", 0, "", "", true},
  };
  for (const auto& c : cases) {
    TerminalCaps caps = caps_of(c.term, true);
    EXPECT_EQ(caps.colours, c.colours) << c.term;
    EXPECT_EQ(caps.monochrome(), c.colours == 0) << c.term;
    EXPECT_EQ(caps.cursor_shape[static_cast<int>(CursorShape::Insert)], c.insert_cursor) << c.term;
    EXPECT_EQ(caps.cursor_shape[static_cast<int>(CursorShape::Hidden)], c.hidden_cursor) << c.term;
    EXPECT_EQ(caps.enter.find(kExtendedKeysOn) != std::string::npos, c.extended_keys) << c.term;
    // Enter and leave are checked as a pair: what is switched on at the start has to be switched
    // off at the end.
    EXPECT_EQ(caps.leave.find(kExtendedKeysOff) != std::string::npos, c.extended_keys) << c.term;
  }
  EXPECT_NE(caps_of("linux", true).enter.find("\x1b="), std::string::npos);  // application keypad
  EXPECT_FALSE(load_terminal_caps("dumb", true));  // cannot place the cursor
  EXPECT_FALSE(load_terminal_caps("no-such-terminal", true));
}

TEST(TerminalStyle, AttributesOnSixteenEightAndNoColours) {
  // The table below points at these three objects, so they have to outlive it.
  TerminalCaps sixteen = caps_of("xterm-256color", true), eight = caps_of("screen", true), mono = caps_of("vt100", true);
  // Colours are in PC order here, where 1 is blue. On eight colours the intensity bit turns into
  // bold: 0x1E is 14 on 1 with sixteen colours, but 6 on 1 and bold with eight. Without colours
  // flags carry the meaning: 0x89 has intensity, blinking and foreground 1, giving bold, blink and
  // underline.
  struct Case {
    uint8_t attr;
    const TerminalCaps* caps;
    TerminalStyle style;
  } cases[] = {
      {0x07, &sixteen, {7, 0}},
      {0x1E, &sixteen, {14, 1}},
      {0x1E, &eight, {6, 1, true}},
      {0xCF, &sixteen, {15, 4, false, true}},
      {0xCF, &eight, {7, 4, true, true}},
      {0x70, &mono, {7, 0, false, false, true}},
      {0x0F, &mono, {7, 0, true}},
      {0x01, &mono, {7, 0, false, false, false, true}},
      {0x89, &mono, {7, 0, true, true, false, true}},
      {0x00, &mono, {7, 0, false, false, false, false, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(terminal_style(c.attr, *c.caps), c.style) << int(c.attr) << " " << c.caps->name;
}

TEST(TerminalOutput, CharactersAsUnicodeLineDrawingOrAsciiNeverRawBytes) {
  TerminalCaps no_line_drawing = caps_of("screen", false);
  // Emptying the line-drawing table forces the last fallback, plain ASCII.
  no_line_drawing.acs.fill(0);
  TerminalOutput utf8(caps_of("xterm-256color", true)), vt100(caps_of("vt100", false)), plain(no_line_drawing);
  // The middle text is the VT100 alternate-set character: 'l' draws the upper left corner, 'q' a
  // horizontal line. Codes such as 0x0D are pictures on the PC, so they must come out as glyphs
  // and not as control bytes.
  struct Case {
    uint8_t ch;
    const char* unicode;
    const char* line_drawing;
    const char* ascii;
  } cases[] = {
      {0xC9, "╔", "l", "+"}, {0xCD, "═", "q", "="}, {0xBA, "║", "x", "|"}, {0xBC, "╝", "j", "+"},
      {0xB1, "▒", "a", "#"}, {0xDB, "█", "#", "#"}, {0x82, "é", "e", "e"}, {'A', "A", "A", "A"},
      {0x00, " ", " ", " "}, {0x01, "☺", "o", "o"}, {0x0D, "♪", "d", "d"}, {0x1B, "←", "<", "<"}, {0xC4, "─", "q", "-"},
  };
  // vt100 has no block and no arrows: those fall back to ASCII.
  for (const auto& c : cases) {
    EXPECT_EQ(utf8.glyph(c.ch).text, c.unicode) << int(c.ch);
    EXPECT_EQ(vt100.glyph(c.ch).text, c.line_drawing) << int(c.ch);
    EXPECT_EQ(plain.glyph(c.ch).text, c.ascii) << int(c.ch);
    EXPECT_FALSE(plain.glyph(c.ch).line_drawing);
  }
  // The flag tells the caller that the 'l' is a corner and needs the alternate set; the 'e'
  // standing in for é is an ordinary letter.
  EXPECT_TRUE(vt100.glyph(0xC9).line_drawing);
  EXPECT_FALSE(vt100.glyph(0x82).line_drawing);
  // One printable ASCII byte per cell keeps the columns aligned. A byte from 0x80 up fails one of
  // the two bounds whether char is signed or not.
  for (int ch = 0; ch < 256; ++ch) {
    for (const TerminalOutput* out : {&vt100, &plain}) {
      const std::string& text = out->glyph(static_cast<uint8_t>(ch)).text;
      ASSERT_EQ(text.size(), 1u) << ch;
      EXPECT_GE(text[0], 0x20) << ch;
      EXPECT_LT(text[0], 0x7F) << ch;
    }
    for (unsigned char b : utf8.glyph(static_cast<uint8_t>(ch)).text) EXPECT_GE(b, 0x20) << ch;
  }
}

TEST(TerminalOutput, StyleChangesSendOnlyWhatChanged) {
  TerminalOutput out(caps_of("xterm-256color", true));
  const TerminalStyle yellow_on_blue{14, 1}, blinking{14, 1, false, true}, red_on_blue{4, 1};
  // With no known previous style the sequence starts with 0, a reset. PC colour 14 is bright
  // yellow, SGR 93, and PC colour 1 is blue, SGR 44.
  EXPECT_EQ(out.style_change(std::nullopt, yellow_on_blue), "\x1b[0;93;44m");
  EXPECT_EQ(out.style_change(yellow_on_blue, yellow_on_blue), "");
  EXPECT_EQ(out.style_change(yellow_on_blue, blinking), "\x1b[5m");
  // Taking an attribute away is done by a reset, which also clears the colours, so both are sent
  // again. Adding one, as in the line above, needs just its own number.
  EXPECT_EQ(out.style_change(blinking, yellow_on_blue), "\x1b[0;93;44m");
  EXPECT_EQ(out.style_change(yellow_on_blue, red_on_blue), "\x1b[31m");
  TerminalOutput eight(caps_of("screen", true));
  EXPECT_EQ(eight.style_change(std::nullopt, terminal_style(0x1E, eight.caps())), "\x1b[0;1;33;44m");
  TerminalOutput mono(caps_of("vt100", true));
  EXPECT_EQ(mono.style_change(std::nullopt, terminal_style(0x70, mono.caps())), "\x1b[0;7m");
}

CellGrid blank_grid() {
  CellGrid g;
  for (auto& c : g.cells) c = Cell{' ', 0x07};
  return g;
}

void write(CellGrid& g, int row, int col, const std::string& text, uint8_t attr) {
  // Rows and columns count from 1, like the cursor addresses expected below. The cast keeps box
  // characters from turning negative.
  for (size_t i = 0; i < text.size(); ++i) g.at(row, col + static_cast<int>(i)) = Cell{static_cast<uint8_t>(text[i]), attr};
}

TEST(TerminalOutput, FramesSendOnlyTheChangedCells) {
  TerminalOutput out(caps_of("xterm-256color", true));
  CellGrid grid = blank_grid();
  // The hidden cursor's sequence contains no space, unlike "\x1b[1 q", so the count of spaces
  // below is exactly the number of cells.
  const std::string first = out.frame(grid, 1, 1, CursorShape::Hidden);
  EXPECT_EQ(first.rfind("\x1b(B\x1b[m\x1b[H\x1b[2J", 0), 0u);  // reset and clear, then every cell
  EXPECT_EQ(std::count(first.begin(), first.end(), ' '), kRows * kCols);
  EXPECT_EQ(out.frame(grid, 1, 1, CursorShape::Hidden), "");

  // The steps share one grid and one output, so their order matters. "Hello" needs no style
  // because the first frame ended in 0x07, and "x" needs none because "ab" left 0x1E active. While
  // the cursor is hidden it is not moved back after drawing.
  struct Step {
    const char* what;
    int row, col;
    std::string text;
    uint8_t attr;
    const char* bytes;
  } steps[] = {
      {"a run in the same style", 5, 10, "Hello", 0x07, "\x1b[5;10HHello"},
      {"a run in a new style", 6, 1, "ab", 0x1E, "\x1b[6;1H\x1b[93;44mab"},
      {"two runs on one row", 7, 3, "x", 0x1E, "\x1b[7;3Hx"},
      {"box characters", 8, 79, "\xC9\xCD", 0x1E, "\x1b[8;79H╔═"},
      {"an unchanged cell", 5, 10, "H", 0x07, ""},
  };
  for (const auto& s : steps) {
    write(grid, s.row, s.col, s.text, s.attr);
    EXPECT_EQ(out.frame(grid, 1, 1, CursorShape::Hidden), s.bytes) << s.what;
  }
  write(grid, 9, 1, "a", 0x07);
  write(grid, 9, 5, "b", 0x07);
  // The unchanged cells between the columns 1 and 5 are jumped over with a second cursor move,
  // while the style is sent once.
  EXPECT_EQ(out.frame(grid, 1, 1, CursorShape::Hidden), "\x1b[9;1H\x1b[37;40ma\x1b[9;5Hb");

  // The cursor: its place, and its shape only when it changes.
  EXPECT_EQ(out.frame(grid, 12, 40, CursorShape::Normal), "\x1b[12;40H\x1b[?12l\x1b[?25h\x1b[3 q");
  EXPECT_EQ(out.frame(grid, 12, 41, CursorShape::Normal), "\x1b[12;41H");
  EXPECT_EQ(out.frame(grid, 12, 41, CursorShape::Insert), "\x1b[?12l\x1b[?25h\x1b[1 q");

  // After a reset the terminal's content counts as unknown, so even an unchanged grid is sent in
  // full.
  out.reset();
  EXPECT_GT(out.frame(grid, 12, 41, CursorShape::Insert).size(), static_cast<size_t>(kRows * kCols));
}

TEST(TerminalOutput, LineDrawingIsSwitchedOnOncePerRun) {
  TerminalOutput out(caps_of("vt100", false));
  CellGrid grid = blank_grid();
  // This frame brings the terminal up to date, so that the next one holds only the new cells.
  out.frame(grid, 1, 1, CursorShape::Hidden);
  write(grid, 3, 1, "\xC9\xCD\xBBok\xBA", 0x07);
  // 0x0E selects the line-drawing set and 0x0F returns to text. One switch covers "lqk", and the
  // set is still selected when the frame ends.
  EXPECT_EQ(out.frame(grid, 1, 1, CursorShape::Hidden), "\x1b[3;1H\x0elqk\x0fok\x0ex");
}

TEST(TerminalDisplay, TheEnlargeMessageFitsTheTerminal) {
  // The arguments are rows, then columns, while the text names columns first. On 20 columns the
  // message is cut to its first 20 characters.
  EXPECT_EQ(enlarge_message(20, 70), "Please enlarge the terminal to 80 x 25 (it is 70 x 20)");
  EXPECT_EQ(enlarge_message(24, 20), "Please enlarge the t");
}

}  // namespace
}  // namespace kestrel::platform
