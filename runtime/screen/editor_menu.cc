/*
 * Works out which item a key leads to and whether the caller should move, choose, leave or beep.
 * Moving keys go through repeat(), which calls step() until it lands on an item that isn't blank;
 * codes without a case of their own go to hot_key(). The navigator changes no state of its own:
 * the caller holds the current index, which is written only when a usable item is found.
 */
#include "runtime/screen/editor_menu.h"

#include "runtime/screen/key_codes.h"

namespace kestrel::screen {

// Starting at 2 of 4 items, it looks at 2, 3, 0 and 1. The start must not be negative.
int MenuNavigator::first_usable(int start) const {
  for (int i = 0; i < count(); ++i) {
    int j = (start + i) % count();
    if (!items_[static_cast<size_t>(j)].blank) return j;
  }
  return -1;
}

MenuAction MenuNavigator::key(uint16_t code, int& current) const {
  if (items_.empty()) return MenuAction::Forward;
  switch (code) {
    case kKeyEnter: return MenuAction::Choose;
    case kKeyEsc: return MenuAction::Backward;
    case kKeyHome:
      if (!items_.front().blank) {
        current = 0;
        return MenuAction::Move;
      }
      // Item 0 is known to be blank here, so the search begins with a step away from it.
      return repeat(kKeyTab, 0, current);
    case kKeyEnd:
      if (!items_.back().blank) {
        current = count() - 1;
        return MenuAction::Move;
      }
      return repeat(kKeyShiftTab, count() - 1, current);
    case kKeyTab:
    case kKeyShiftTab:
    case kKeyUp:
    case kKeyDown:
    case kKeyLeft:
    case kKeyRight: return repeat(code, current, current);
    default: return hot_key(code, current);
  }
}

int MenuNavigator::step(uint16_t code, int c, MenuAction& end) const {
  const MenuLinks& l = items_[static_cast<size_t>(c)].links;
  int next = -1;
  switch (code) {
    case kKeyTab:
      next = c + 1 < count() ? c + 1 : (wrap_ ? 0 : -1);
      // Set even when there is a next item; repeat() reads it only when the step gives a negative
      // index.
      end = MenuAction::Forward;
      break;
    case kKeyShiftTab:
      next = c > 0 ? c - 1 : (wrap_ ? count() - 1 : -1);
      end = MenuAction::Backward;
      break;
    case kKeyUp:
      next = l.up;
      end = MenuAction::Backward;
      break;
    case kKeyDown:
      next = l.down;
      end = wrap_ ? MenuAction::Choose : MenuAction::Forward;
      break;
    case kKeyLeft:
      next = l.left;
      end = MenuAction::Beep;
      break;
    default:
      next = l.right;
      end = MenuAction::Beep;
      break;
  }
  return next;
}

// Moves from `from` with the key until a usable item is reached. The
// repeats are bounded by the item count, so links that run in a circle
// of blank items end in a beep.
MenuAction MenuNavigator::repeat(uint16_t code, int from, int& current) const {
  int c = from;
  for (int i = 0; i < count(); ++i) {
    MenuAction end = MenuAction::Beep;
    c = step(code, c, end);
    if (c < 0) return end;
    if (!items_[static_cast<size_t>(c)].blank) {
      current = c;
      return MenuAction::Move;
    }
  }
  return MenuAction::Beep;
}

MenuAction MenuNavigator::hot_key(uint16_t code, int& current) const {
  if (code > 0xFF) return MenuAction::Beep;
  uint8_t wanted = locale_.upper(static_cast<uint8_t>(code));
  if (wanted == ' ') return MenuAction::Beep;
  // Begins after the current item and reaches it last, so pressing a shared letter again goes
  // round its items: from 2 of 4 the order is 3, 0, 1, 2.
  for (int i = 1; i <= count(); ++i) {
    int j = (current + i) % count();
    const MenuEntry& item = items_[static_cast<size_t>(j)];
    if (!item.blank && item.hot == wanted) {
      current = j;
      return hot_choose_ ? MenuAction::Choose : MenuAction::Move;
    }
  }
  return MenuAction::Beep;
}

}  // namespace kestrel::screen
