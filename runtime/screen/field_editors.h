// The field editors: what ACCEPT calls for each kind of field, and the menu
// links that OPENSCREEN computes for a menu's items.
//
// Every editor follows the field contract: it is handed the open screen,
// the slot of the field and the field number f, reads its keys through the
// screen engine's key reader for a field (help, exit keys and pass-through
// apply), beeps at keys it has no use for, and returns the field number to
// go on with: f + 1 forwards, f - 1 backwards. An editor that finds nothing
// to edit (a menu without a visible item, a point list without a non-blank
// cell) sets the slot's state to 0 and returns f + 1. A value is never
// stored on a backward move.
//
// The editors' key logic lives in plain classes that know nothing of the
// screen (editor_line.h, editor_text.h, pictured_entry.h, editor_menu.h,
// editor_point.h); the functions below connect them to the console, the
// variables and the keyboard state (editor_support.h has what they share).
// compute_menu_links (menu_links.cc) is pure as well; the help viewer uses
// it for the links of its pages.
#pragma once

#include <vector>

namespace kestrel::screen {

class ScreenEngine;
struct ScreenState;
struct FieldSlot;

// An `Entry` whose field is text (a string picture): the one-line editor.
int edit_text_entry(ScreenEngine& engine, ScreenState& screen, FieldSlot& slot, int f);
// An `Entry` through a numeric, exponent, date, time or pattern picture.
int edit_pictured_entry(ScreenEngine& engine, ScreenState& screen, FieldSlot& slot, int f);
// A `Menu` with its items.
int edit_menu(ScreenEngine& engine, ScreenState& screen, FieldSlot& slot, int f);
// A `Point` bar over the cells of its repeat group.
int edit_point(ScreenEngine& engine, ScreenState& screen, FieldSlot& slot, int f);
// A `TextBox`: the multi-line editor.
int edit_text_box(ScreenEngine& engine, ScreenState& screen, FieldSlot& slot, int f);

// SHOWFIELDS of a menu: repaints its items in their working attributes and
// shows in the display field the first item whose text equals the
// variable's value.
void show_menu(ScreenEngine& engine, ScreenState& screen, FieldSlot& slot);

// The place of one menu item on the console: its row, first column and
// width (text length or picture width).
struct MenuPlace {
  int row, first_col, width;
};

// The neighbours of one item, as indexes into the item list; -1 = none.
struct MenuLinks {
  int up = -1, down = -1, left = -1, right = -1;
};

// The up, down, left and right neighbours of every item, in the order of
// `items`. `wrap` is the menu's flag 0x0100 (down and up may wrap round to
// the other end). Pure: depends only on its arguments.
std::vector<MenuLinks> compute_menu_links(const std::vector<MenuPlace>& items, bool wrap);

}  // namespace kestrel::screen
