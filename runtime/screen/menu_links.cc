// The neighbours of menu items, computed once when a menu's last item has
// been placed.
//
// Pass 1 looks at items on the same row (left, right) and at items whose
// columns overlap (up, down), each with its own order of preference. Pass 2
// fills what is still missing with the nearest item by a distance in which
// a row counts as 3.2 columns; only distances below 9999 count. Ties in
// every comparison keep the item found first in list order.
#include <cstdlib>
#include <vector>

#include "runtime/screen/field_editors.h"

namespace kestrel::screen {
namespace {

constexpr int kNone = -1;
constexpr int kFarthest = 9999;

int last_col(const MenuPlace& p) { return p.first_col + p.width - 1; }

bool columns_overlap(const MenuPlace& x, const MenuPlace& y) {
  int a = x.first_col, e = last_col(x), a2 = y.first_col, e2 = last_col(y);
  return (a >= a2 && a <= e2) || (e >= a2 && e <= e2) || (a2 >= a && e2 <= e);
}

// A candidate for one vertical link: t = r - r' (positive: above), and the
// column distance.
struct Vertical {
  int index = kNone;
  int t = 0;
  int col_delta = 0;  // a' - a
};

// Down: a negative t beats a positive one; in one sign the larger t wins;
// then the smaller column distance; then the item to the right.
bool better_down(const Vertical& c, const Vertical& best) {
  if (best.index == kNone) return true;
  if ((c.t < 0) != (best.t < 0)) return c.t < 0;
  if (c.t != best.t) return c.t > best.t;
  int dc = std::abs(c.col_delta), db = std::abs(best.col_delta);
  if (dc != db) return dc < db;
  return c.col_delta > 0 && best.col_delta <= 0;
}

// Up: a positive t beats a negative one; in one sign the smaller t wins;
// then the smaller column distance; then the item to the left.
bool better_up(const Vertical& c, const Vertical& best) {
  if (best.index == kNone) return true;
  if ((c.t > 0) != (best.t > 0)) return c.t > 0;
  if (c.t != best.t) return c.t < best.t;
  int dc = std::abs(c.col_delta), db = std::abs(best.col_delta);
  if (dc != db) return dc < db;
  return c.col_delta < 0 && best.col_delta >= 0;
}

// Same row: the smallest positive step wins; without one, the most
// negative step (the far end of the row).
struct Sideways {
  int nearest = kNone, nearest_step = 0;
  int far_end = kNone, far_step = 0;
  void offer(int index, int step) {
    if (step > 0 && (nearest == kNone || step < nearest_step)) {
      nearest = index;
      nearest_step = step;
    } else if (step < 0 && (far_end == kNone || step < far_step)) {
      far_end = index;
      far_step = step;
    }
  }
  int pick() const { return nearest != kNone ? nearest : far_end; }
};

// The nearest item in pass 2.
struct Nearest {
  int index = kNone;
  int distance = kFarthest;
  void offer(int i, int d) {
    if (d < distance) {
      index = i;
      distance = d;
    }
  }
};

int distance(const MenuPlace& x, const MenuPlace& y) {
  int rows = (x.row - y.row) * 80 / 25;
  int cols = x.first_col - y.first_col;
  return rows * rows + cols * cols;
}

MenuLinks first_pass(const std::vector<MenuPlace>& items, size_t i, bool wrap) {
  const MenuPlace& x = items[i];
  Sideways right, left;
  Vertical down, up;
  for (size_t j = 0; j < items.size(); ++j) {
    if (j == i) continue;
    const MenuPlace& y = items[j];
    int index = static_cast<int>(j);
    if (y.row == x.row) {
      right.offer(index, y.first_col - x.first_col);
      left.offer(index, x.first_col - y.first_col);
      continue;
    }
    if (!columns_overlap(x, y)) continue;
    Vertical c{index, x.row - y.row, y.first_col - x.first_col};
    if ((c.t < 0 || wrap) && better_down(c, down)) down = c;
    if ((c.t > 0 || wrap) && better_up(c, up)) up = c;
  }
  return MenuLinks{up.index, down.index, left.pick(), right.pick()};
}

void second_pass(const std::vector<MenuPlace>& items, size_t i, MenuLinks& links) {
  const MenuPlace& x = items[i];
  Nearest overall, above, below, leftward, rightward;
  for (size_t j = 0; j < items.size(); ++j) {
    if (j == i) continue;
    const MenuPlace& y = items[j];
    int index = static_cast<int>(j);
    int d = distance(x, y);
    overall.offer(index, d);
    if (y.row < x.row) above.offer(index, d);
    if (y.row > x.row) below.offer(index, d);
    if (y.first_col < x.first_col) leftward.offer(index, d);
    if (y.first_col > x.first_col) rightward.offer(index, d);
  }
  if (links.up == kNone) links.up = above.index;
  if (links.down == kNone) links.down = below.index;
  if (links.left == kNone) links.left = leftward.index;
  if (links.right == kNone) links.right = rightward.index;
  if (links.left == kNone) links.left = overall.index;
  if (links.right == kNone) links.right = overall.index;
}

}  // namespace

std::vector<MenuLinks> compute_menu_links(const std::vector<MenuPlace>& items, bool wrap) {
  std::vector<MenuLinks> links(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    links[i] = first_pass(items, i, wrap);
    const MenuLinks& l = links[i];
    if (l.up == kNone || l.down == kNone || l.left == kNone || l.right == kNone) second_pass(items, i, links[i]);
  }
  return links;
}

}  // namespace kestrel::screen
