// The neighbours of menu items: same-row links, overlapping-column links
// with their preferences and ties, wrap, and the nearest-item fallback.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/screen/field_editors.h"

namespace kestrel::screen {
namespace {

// Checks compute_menu_links against a table of small menus. The links of a whole menu are computed
// in one call, and the items a case lists are then compared by index through the text that show
// makes; a second test covers the empty menu. A link is an index into the case's item list, in the
// order up, down, left, right, and -1 stands for no neighbour.
struct Expect {
  int item;
  MenuLinks links;
};

struct LinkCase {
  std::string name;
  std::vector<MenuPlace> items;
  bool wrap;
  std::vector<Expect> expect;
};

std::string show(const MenuLinks& l) {
  return "up " + std::to_string(l.up) + " down " + std::to_string(l.down) + " left " + std::to_string(l.left) +
         " right " + std::to_string(l.right);
}

// Two columns of items, the left one a row longer.
const std::vector<MenuPlace> kGrid = {{5, 10, 8}, {5, 30, 8}, {6, 10, 8}, {6, 30, 8}, {7, 10, 8}};

// The expected distances work out as the square of the columns plus the square of the rows times
// 3.2, cut. From (5,40), the item at (8,41) is 9 and 1 away, giving 82, and (6,49) is 3 and 9
// away, giving 90, so the first wins; uncut, the second would. From (1,1), (25,66) gives 76 and
// 65, or 10001, which is past the limit, while (25,65) gives 9872.
const LinkCase kCases[] = {
    {"one row: right and left go round, nothing above or below",
     {{3, 5, 6}, {3, 15, 6}, {3, 25, 6}},
     false,
     {{0, {-1, -1, 2, 1}}, {1, {-1, -1, 0, 2}}, {2, {-1, -1, 1, 0}}}},
    {"grid without wrap: nearest below and above; missing links from the nearest item",
     kGrid,
     false,
     {{0, {-1, 2, 1, 1}}, {1, {-1, 3, 0, 0}}, {2, {0, 4, 3, 3}}, {3, {1, 4, 2, 2}}, {4, {2, -1, 2, 3}}}},
    {"grid with wrap: down from the bottom goes to the top-most, up from the top to the bottom-most",
     kGrid,
     true,
     {{0, {4, 2, 1, 1}}, {1, {3, 3, 0, 0}}, {2, {0, 4, 3, 3}}, {3, {1, 1, 2, 2}}, {4, {2, 0, 2, 3}}}},
    {"equal distance: down takes the item to the right, up the item to the left",
     {{5, 10, 5}, {7, 8, 5}, {7, 12, 5}, {3, 8, 5}, {3, 12, 5}},
     false,
     // Left and right come from the nearest items; equally near ones keep list order.
     {{0, {3, 2, 1, 2}}}},
    {"nearer row beats smaller column distance",
     {{5, 10, 5}, {9, 10, 5}, {6, 13, 5}},
     false,
     {{0, {-1, 2, 2, 2}}}},
    {"columns overlap when one item lies within the other",
     {{5, 10, 5}, {6, 8, 9}, {4, 11, 2}},
     false,
     {{0, {2, 1, 1, 2}}, {1, {0, -1, 0, 0}}, {2, {-1, 0, 0, 0}}}},
    {"a row counts as 80/25 columns, cut to a whole number",
     {{5, 40, 1}, {8, 41, 1}, {6, 49, 1}},
     false,
     {{0, {-1, 1, 1, 1}}}},
    {"only distances below 9999 count",
     {{1, 1, 1}, {25, 66, 1}},
     false,
     {{0, {-1, -1, -1, -1}}, {1, {-1, -1, -1, -1}}}},
    {"a distance just below the limit links",
     {{1, 1, 1}, {25, 65, 1}},
     false,
     {{0, {-1, 1, 1, 1}}, {1, {0, -1, 0, 0}}}},
    {"a single item has no neighbours",
     {{10, 10, 10}},
     true,
     {{0, {-1, -1, -1, -1}}}},
};

TEST(MenuLinksTest, LinksFollowTheirRules) {
  for (const LinkCase& c : kCases) {
    std::vector<MenuLinks> links = compute_menu_links(c.items, c.wrap);
    // A wrong size must stop the test here, because the loop below indexes links without a bounds
    // check.
    ASSERT_EQ(links.size(), c.items.size()) << c.name;
    for (const Expect& e : c.expect) {
      const MenuLinks& got = links[static_cast<size_t>(e.item)];
      EXPECT_EQ(show(got), show(e.links)) << c.name << ", item " << e.item;
    }
  }
}

TEST(MenuLinksTest, AnEmptyMenuHasNoLinks) { EXPECT_TRUE(compute_menu_links({}, false).empty()); }

}  // namespace
}  // namespace kestrel::screen
