// The key logic of a `Point` bar: which cell of its repeat group the bar
// moves to for a key, and whether the key chooses the cell or leaves.
//
// Cells are numbered 1..N down each of the k column groups of h rows
// (N = h x k); a cell is usable when its bar area holds a non-blank
// character. The bar only ever rests on usable cells: a move onto a blank
// cell repeats the key from there, and a key that leaves after passing
// over blank cells leaves with the cell the bar was on.
//
//   KEY                          MOVE / RESULT
//   Enter Backspace PgUp PgDn    choose
//   Ins Del Ctrl-PgUp Ctrl-PgDn
//   and every printable key
//   Esc                          leave backwards
//   Down                         n + 1; at a column's bottom: wrap n - (h - 1), else leave forwards
//   Up                           n - 1; at a column's top: wrap n + h - 1, else leave forwards
//   Right, Left                  the same row in the next / previous column group, round the groups
//   Tab                          n + 1; at N: wrap 1, else leave forwards
//   Shift-Tab                    n - 1; at 1: wrap N, else leave backwards
//   Home, End                    1 / N, then as Tab / Shift-Tab while blank
// An Up or Left that leaves n unchanged goes on as Shift-Tab, a Down or
// Right as Tab. Every other key beeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrel::screen {

enum class PointAction : uint8_t { Move, Choose, Forward, Backward, Beep };

class PointNavigator {
 public:
  // usable[c - 1] for the cells c = 1..rows x columns.
  PointNavigator(int rows, int columns, bool wrap, const std::vector<bool>& usable)
      : h_(rows < 1 ? 1 : rows), k_(columns < 1 ? 1 : columns), wrap_(wrap), usable_(usable) {}

  int cells() const { return h_ * k_; }
  // The first usable cell from 1, or 0 when there is none.
  int first_usable() const;
  bool usable(int n) const { return n >= 1 && n <= cells() && usable_[static_cast<size_t>(n - 1)]; }
  // Applies a key; `n` follows a Move.
  PointAction key(uint16_t code, int& n) const;

 private:
  // One step of a moving key from cell c: the next cell, or 0 with the
  // action the key takes instead. `code` may turn into Tab or Shift-Tab.
  int step(uint16_t& code, int c, PointAction& end) const;
  PointAction repeat(uint16_t code, int from, int& n) const;

  int h_, k_;
  bool wrap_;
  const std::vector<bool>& usable_;
};

}  // namespace kestrel::screen
