// The menu's key logic over a two-column menu with one blank item: moves,
// blank items passed over, the ends with and without wrap, hot keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/screen/editor_menu.h"
#include "runtime/screen/key_codes.h"

namespace kestrel::screen {
namespace {

//   row 5:  0 Add      1 Browse
//   row 6:  2 Change   3 (blank)
//   row 7:  4 Delete   5 Exit
std::vector<MenuEntry> two_columns(bool wrap) {
  // The places run row by row, so an entry's index is the item number the cases use: index 3 is
  // row 6, column 30, the blank one.
  std::vector<MenuPlace> places = {{5, 10, 8}, {5, 30, 8}, {6, 10, 8}, {6, 30, 8}, {7, 10, 8}, {7, 30, 8}};
  // The links and the navigator in the case table get the same wrap flag, so both agree on what
  // lies past the ends.
  std::vector<MenuLinks> links = compute_menu_links(places, wrap);
  const char hot[] = {'A', 'B', 'C', ' ', 'D', 'E'};
  std::vector<MenuEntry> entries;
  // The blank item carries ' ' as its hot key on purpose: a search that did not leave blank items
  // out would find item 3 for a pressed blank, where the case wants a beep and item 0.
  for (size_t i = 0; i < places.size(); ++i) entries.push_back({links[i], i == 3, static_cast<uint8_t>(hot[i])});
  return entries;
}

// Item numbers count from 0. The keys run in order from start, and want_last is compared with the
// action of the last key alone.
struct MenuCase {
  std::string name;
  bool wrap, hot_choose;
  int start;
  std::vector<uint16_t> keys;
  int want_current;
  MenuAction want_last;
};

constexpr auto kMove = MenuAction::Move;
constexpr auto kChoose = MenuAction::Choose;
constexpr auto kFwd = MenuAction::Forward;
constexpr auto kBack = MenuAction::Backward;
constexpr auto kBeep = MenuAction::Beep;

// Right from 4 goes to 5, a second Right comes round to 4, and Left comes round to 5. Right from 2
// meets blank 3, goes on right and is back on 2, which still counts as a Move. Down from 1 passes
// 3 in its own column and stops on 5, while Tab from 2 takes 4, the next in order.
const MenuCase kCases[] = {
    {"Enter chooses the current item", false, false, 2, {kKeyEnter}, 2, kChoose},
    {"Esc leaves backwards", false, false, 2, {kKeyEsc}, 2, kBack},
    {"Tab goes to the next item", false, false, 0, {kKeyTab}, 1, kMove},
    {"Tab passes over a blank item", false, false, 2, {kKeyTab}, 4, kMove},
    {"Tab past the last item leaves forwards", false, false, 5, {kKeyTab}, 5, kFwd},
    {"Tab past the last item with wrap goes to the first", true, false, 5, {kKeyTab}, 0, kMove},
    {"Shift-Tab before the first item leaves backwards", false, false, 0, {kKeyShiftTab}, 0, kBack},
    {"Shift-Tab before the first item with wrap goes to the last", true, false, 0, {kKeyShiftTab}, 5, kMove},
    {"Shift-Tab passes over a blank item", false, false, 4, {kKeyShiftTab}, 2, kMove},
    {"Home and End go to the first and the last item", false, false, 2, {kKeyEnd, kKeyHome}, 0, kMove},
    {"Up with nothing above leaves backwards", false, false, 1, {kKeyUp}, 1, kBack},
    {"Up goes to the nearest item above", false, false, 4, {kKeyUp}, 2, kMove},
    {"Down passes over a blank item in its direction", false, false, 1, {kKeyDown}, 5, kMove},
    {"Down with nothing below leaves forwards", false, false, 4, {kKeyDown}, 4, kFwd},
    {"Down with wrap goes round to the top", true, false, 4, {kKeyDown}, 0, kMove},
    {"Right and Left go round the row", false, false, 4, {kKeyRight, kKeyRight, kKeyLeft}, 5, kMove},
    {"Right onto a blank item goes on from there", false, false, 2, {kKeyRight}, 2, kMove},
    {"a hot key moves to its item, upper-cased", false, false, 0, {'d'}, 4, kMove},
    {"a hot key chooses at once with hot choosing", false, true, 0, {'e'}, 5, kChoose},
    {"the search goes round the list to the current item", false, false, 0, {'a'}, 0, kMove},
    {"a key no item has beeps", false, false, 0, {'z'}, 0, kBeep},
    {"a blank matches no item", false, false, 0, {' '}, 0, kBeep},
    {"keys that are no characters beep", false, false, 0, {kKeyF1}, 0, kBeep},
};

TEST(MenuNavigatorTest, KeysMoveChooseAndLeave) {
  values::Locale locale;
  for (const MenuCase& c : kCases) {
    std::vector<MenuEntry> items = two_columns(c.wrap);
    MenuNavigator nav(locale, items, c.wrap, c.hot_choose);
    int current = c.start;
    MenuAction last = MenuAction::Move;
    // The navigator writes the new item into current, so each key starts where the one before it
    // ended.
    for (uint16_t k : c.keys) last = nav.key(k, current);
    EXPECT_EQ(current, c.want_current) << c.name;
    EXPECT_EQ(last, c.want_last) << c.name;
  }
}

// With both items in row 3 there is no other row for Down to reach. Wrap then turns the key into a
// choice of the current item, which stays 1.
TEST(MenuNavigatorTest, DownOnASingleRowWithWrapChooses) {
  values::Locale locale;
  std::vector<MenuLinks> links = compute_menu_links({{3, 5, 6}, {3, 15, 6}}, true);
  std::vector<MenuEntry> items = {{links[0], false, 'A'}, {links[1], false, 'B'}};
  MenuNavigator wrapping(locale, items, true, false);
  int current = 1;
  EXPECT_EQ(wrapping.key(kKeyDown, current), MenuAction::Choose);
  EXPECT_EQ(current, 1);
  // The links are still those computed with wrap, so the navigator's own flag decides here between
  // Choose and Forward.
  MenuNavigator plain(locale, items, false, false);
  EXPECT_EQ(plain.key(kKeyDown, current), MenuAction::Forward);
}

TEST(MenuNavigatorTest, FirstUsableSkipsBlankItems) {
  values::Locale locale;
  std::vector<MenuEntry> items = two_columns(false);
  MenuNavigator nav(locale, items, false, false);
  EXPECT_EQ(nav.first_usable(3), 4);
  EXPECT_EQ(nav.first_usable(0), 0);
  // The navigator was built before this change and must see it, so it works on the caller's vector
  // and not on a copy; the vector has to outlive it. With no usable item the answer is -1.
  for (MenuEntry& e : items) e.blank = true;
  EXPECT_EQ(nav.first_usable(0), -1);
}

TEST(MenuNavigatorTest, HomeOnABlankFirstItemGoesOnLikeTab) {
  values::Locale locale;
  std::vector<MenuEntry> items = two_columns(false);
  items[0].blank = true;
  items[5].blank = true;
  MenuNavigator nav(locale, items, false, false);
  int current = 2;
  EXPECT_EQ(nav.key(kKeyHome, current), MenuAction::Move);
  EXPECT_EQ(current, 1);
  // End aims at item 5, which is blank, and goes on backwards to 4, as Home went on forwards from
  // 0 to 1.
  EXPECT_EQ(nav.key(kKeyEnd, current), MenuAction::Move);
  EXPECT_EQ(current, 4);
}

}  // namespace
}  // namespace kestrel::screen
