#include "platform/terminal_display.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/posix_signals.h"

namespace kestrel::platform {

namespace {

// PC colour index -> curses colour.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

SCREEN* active_screen = nullptr;

void give_terminal_back() {
  if (active_screen != nullptr) {
    active_screen = nullptr;
    endwin();
  }
}

}  // namespace

short colour_pair(short fg, short bg) { return static_cast<short>((COLOR_WHITE - fg) * 8 + bg); }

TerminalStyle terminal_style(uint8_t attr, bool colour) {
  TerminalStyle s;
  s.bold = (attr & 0x08) != 0;
  s.blink = (attr & 0x80) != 0;
  int fg = attr & 0x07, bg = (attr >> 4) & 0x07;
  if (colour) {
    s.fg = kCursesColour[fg];
    s.bg = kCursesColour[bg];
  } else {
    s.reverse = bg != 0;
  }
  return s;
}

TerminalDisplay::TerminalDisplay() {
  // Only the character type: number formatting must stay "C".
  if (std::setlocale(LC_CTYPE, "") == nullptr) std::setlocale(LC_CTYPE, "C.UTF-8");
  if (active_screen != nullptr) {
    error_ = "the terminal is already in use";
    return;
  }
  // Only look the terminal up here: curses takes the screen over when the
  // first thing is shown, so what is written before (start-up messages)
  // stays on the terminal as it was.
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
    error_ = "cannot use this terminal (TERM is unset or unknown)";
    return;
  }
  del_curterm(cur_term);
  ready_ = true;
}

bool TerminalDisplay::start() {
  if (started_) return true;
  if (!ready_) return false;
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    ready_ = false;
    error_ = "cannot use this terminal";
    return false;
  }
  active_screen = screen;
  restore_at_process_end(give_terminal_back);
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(25);
  if (has_colors() && start_color() == OK && COLORS >= 8 && COLOR_PAIRS >= kColourPairsNeeded) {
    colour_ = true;
    for (short fg = 0; fg < 8; ++fg)
      for (short bg = 0; bg < 8; ++bg)
        if (short pair = colour_pair(fg, bg); pair != 0) init_pair(pair, fg, bg);
  }
  started_ = true;
  return true;
}

bool TerminalDisplay::monochrome() const {
  const_cast<TerminalDisplay*>(this)->start();
  return !colour_;
}

TerminalDisplay::~TerminalDisplay() { end(); }

void TerminalDisplay::end() {
  ready_ = false;
  if (!started_) return;
  started_ = false;
  give_terminal_back();
}

void TerminalDisplay::draw_cell(int row, int col, Cell cell) {
  TerminalStyle s = terminal_style(cell.attr, colour_);
  attr_t a = A_NORMAL;
  if (s.bold) a |= A_BOLD;
  if (s.blink) a |= A_BLINK;
  if (s.reverse) a |= A_REVERSE;
  wchar_t text[2] = {static_cast<wchar_t>(cp437_glyph(cell.ch)), 0};
  cchar_t cc;
  setcchar(&cc, text, a, colour_ ? colour_pair(s.fg, s.bg) : 0, nullptr);
  mvadd_wch(row - 1, col - 1, &cc);
}

void TerminalDisplay::show(const CellGrid& grid, int cursor_row, int cursor_col, CursorShape shape) {
  if (!start()) return;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c)
      if (!drawn_valid_ || !(drawn_.at(r, c) == grid.at(r, c))) draw_cell(r, c, grid.at(r, c));
  drawn_ = grid;
  drawn_valid_ = true;
  curs_set(shape == CursorShape::Hidden ? 0 : shape == CursorShape::Normal ? 1 : 2);
  if (CellGrid::inside(cursor_row, cursor_col)) move(cursor_row - 1, cursor_col - 1);
  refresh();
}

void TerminalDisplay::beep() {
  if (start()) ::beep();
}

}  // namespace kestrel::platform
