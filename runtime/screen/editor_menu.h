// The key logic of a `Menu` field: which item becomes current for a key,
// and whether the key chooses the current item or leaves the menu.
//
// Items are known by their links (menu_links), whether their cells are all
// blank (such an item can never be current) and their hot key (upper-
// cased; a blank hot key matches nothing). A move onto a blank item repeats
// the key from there, so blank items are passed over in the key's
// direction; when the repeats find no usable item the key beeps.
//
//   KEY        MOVE                                  AT THE END
//   Enter      -                                     choose
//   Esc        -                                     leave backwards
//   Tab        next in list order                    wrap: first; else leave forwards
//   Shift-Tab  previous in list order                wrap: last; else leave backwards
//   Home, End  first / last, then as Tab / Shift-Tab while blank
//   Up         up neighbour                          none: leave backwards
//   Down       down neighbour                        none: wrap: choose; else leave forwards
//   Left/Right left / right neighbour                none: beep
//   other      next item after the current one (round the list once) whose
//              hot key is the key upper-cased; with hot choosing it is
//              chosen at once; none: beep
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/screen/field_editors.h"
#include "runtime/values/locale.h"

namespace kestrel::screen {

struct MenuEntry {
  MenuLinks links;
  bool blank = false;
  uint8_t hot = ' ';
};

enum class MenuAction : uint8_t { Move, Choose, Forward, Backward, Beep };

class MenuNavigator {
 public:
  MenuNavigator(const values::Locale& locale, const std::vector<MenuEntry>& items, bool wrap, bool hot_choose)
      : locale_(locale), items_(items), wrap_(wrap), hot_choose_(hot_choose) {}

  // The first usable item from `start` on in list order (round the list
  // once), or -1 when every item is blank.
  int first_usable(int start) const;
  // Applies a key; `current` follows a Move (and a hot key that chooses).
  MenuAction key(uint16_t code, int& current) const;

 private:
  // One step of a moving key from item c: the next item, or -1 with the
  // action the key takes at its end.
  int step(uint16_t code, int c, MenuAction& end) const;
  MenuAction repeat(uint16_t code, int from, int& current) const;
  MenuAction hot_key(uint16_t code, int& current) const;
  int count() const { return static_cast<int>(items_.size()); }

  const values::Locale& locale_;
  const std::vector<MenuEntry>& items_;
  bool wrap_;
  bool hot_choose_;
};

}  // namespace kestrel::screen
