/*
 * Moves a cell number, counted from 1, through a grid, or reports that a key chooses, leaves or
 * beeps. Choosing keys are sorted out first; moving keys go through repeat(), which calls step()
 * until a usable cell turns up. A cell number of 0 means there is none, and the caller's number
 * changes only on a move.
 */
#include "runtime/screen/editor_point.h"

#include "runtime/screen/key_codes.h"

namespace kestrel::screen {
namespace {

bool chooses(uint16_t code) {
  switch (code) {
    case kKeyEnter:
    case kKeyBackspace:
    case kKeyPgUp:
    case kKeyPgDn:
    case kKeyIns:
    case kKeyDel:
    case kKeyCtrlPgUp:
    case kKeyCtrlPgDn: return true;
    default: return code >= 32 && code <= 255;
  }
}

}  // namespace

int PointNavigator::first_usable() const {
  for (int c = 1; c <= cells(); ++c)
    if (usable(c)) return c;
  return 0;
}

PointAction PointNavigator::key(uint16_t code, int& n) const {
  if (chooses(code)) return PointAction::Choose;
  switch (code) {
    case kKeyEsc: return PointAction::Backward;
    case kKeyHome: return usable(1) ? (n = 1, PointAction::Move) : repeat(kKeyTab, 1, n);
    case kKeyEnd: return usable(cells()) ? (n = cells(), PointAction::Move) : repeat(kKeyShiftTab, cells(), n);
    case kKeyDown:
    case kKeyUp:
    case kKeyRight:
    case kKeyLeft:
    case kKeyTab:
    case kKeyShiftTab: return repeat(code, n, n);
    default: return PointAction::Beep;
  }
}

int PointNavigator::step(uint16_t& code, int c, PointAction& end) const {
  const int last = cells();
  int next = c;
  switch (code) {
    case kKeyDown:
      // Cells are numbered in runs of h_: with h_ at 3, cell 6 ends a run and wraps to 4.
      if (c % h_ != 0) return c + 1;
      if (!wrap_) break;
      next = c - (h_ - 1);
      break;
    case kKeyUp:
      // With h_ at 1 the remainder is 0 for each cell, so the remainder test alone would miss the
      // edge.
      if (h_ != 1 && c % h_ != 1) return c - 1;
      if (!wrap_) break;
      next = c + h_ - 1;
      break;
    // Doesn't depend on wrap_: with h_ at 3, k_ at 4 and 12 cells, Right takes 11 to 2.
    case kKeyRight: next = c > last - h_ ? c - h_ * (k_ - 1) : c + h_; break;
    case kKeyLeft: next = c <= h_ ? c + h_ * (k_ - 1) : c - h_; break;
    case kKeyTab:
      if (c < last) return c + 1;
      if (wrap_) return 1;
      end = PointAction::Forward;
      return 0;
    default:  // Shift-Tab
      if (c > 1) return c - 1;
      if (wrap_) return last;
      end = PointAction::Backward;
      return 0;
  }
  if ((code == kKeyDown || code == kKeyUp) && !wrap_ && next == c) {
    end = PointAction::Forward;
    return 0;
  }
  if (next != c) return next;
  // A move that stays where it is goes on as Tab or Shift-Tab.
  code = (code == kKeyUp || code == kKeyLeft) ? kKeyShiftTab : kKeyTab;
  return step(code, c, end);
}

// Moves from `from` with the key until a usable cell is reached; at most
// one repeat per cell, so a group of blank cells in a circle beeps.
PointAction PointNavigator::repeat(uint16_t code, int from, int& n) const {
  int c = from;
  for (int i = 0; i <= cells(); ++i) {
    PointAction end = PointAction::Beep;
    c = step(code, c, end);
    if (c == 0) return end;
    if (usable(c)) {
      n = c;
      return PointAction::Move;
    }
  }
  return PointAction::Beep;
}

}  // namespace kestrel::screen
