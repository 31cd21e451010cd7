/*
 * Tracks which link of a help window is current and moves it as keys arrive. The constructor works
 * out the neighbours once; key() then tries the movement keys by code and hands what remains to
 * the letter search. The modulo steps and table lookups need at least one link.
 */
#include "runtime/help/help_links.h"

#include "runtime/screen/key_codes.h"

namespace kestrel::help {

namespace {

std::vector<screen::MenuLinks> link_neighbours(const std::vector<HelpLink>& links) {
  std::vector<screen::MenuPlace> places;
  places.reserve(links.size());
  for (const HelpLink& l : links) places.push_back({l.row, l.col, l.width});
  return screen::compute_menu_links(places, false);
}

}  // namespace

// links_ is declared before neighbours_ and so is filled first; the neighbours are computed from
// the member, as the parameter has been moved from.
HelpLinkCursor::HelpLinkCursor(std::vector<HelpLink> links, int current)
    : links_(std::move(links)), neighbours_(link_neighbours(links_)) {
  current_ = current >= 0 && current < size() ? current : 0;
}

void HelpLinkCursor::arrow(int screen::MenuLinks::*toward, int screen::MenuLinks::*back) {
  const int next = neighbours_[current_].*toward;
  if (next >= 0) {
    current_ = next;
    return;
  }
  // To the far end the other way; a ring of neighbours stops after one round.
  for (int steps = 0; steps < size(); ++steps) {
    const int prev = neighbours_[current_].*back;
    if (prev < 0) return;
    current_ = prev;
  }
}

bool HelpLinkCursor::letter(uint8_t upper) {
  for (int step = 1; step <= size(); ++step) {
    // With three links and link 1 current this tries 2, 0 and then 1 itself.
    const int i = (current_ + step) % size();
    if (links_[i].letter == upper) {
      current_ = i;
      return true;
    }
  }
  return false;
}

HelpLinkCursor::Move HelpLinkCursor::key(uint16_t code, uint8_t upper) {
  switch (code) {
    case screen::kKeyTab: current_ = (current_ + 1) % size(); return Move::Moved;
    // Adding size() first keeps the dividend from going negative: from link 0 of 4, (0 + 4 - 1) %
    // 4 is 3.
    case screen::kKeyShiftTab: current_ = (current_ + size() - 1) % size(); return Move::Moved;
    case screen::kKeyHome: current_ = 0; return Move::Moved;
    case screen::kKeyEnd: current_ = size() - 1; return Move::Moved;
    case screen::kKeyUp: arrow(&screen::MenuLinks::up, &screen::MenuLinks::down); return Move::Moved;
    case screen::kKeyDown: arrow(&screen::MenuLinks::down, &screen::MenuLinks::up); return Move::Moved;
    case screen::kKeyLeft: arrow(&screen::MenuLinks::left, &screen::MenuLinks::right); return Move::Moved;
    case screen::kKeyRight: arrow(&screen::MenuLinks::right, &screen::MenuLinks::left); return Move::Moved;
    default: break;
  }
  if (upper == 0) return Move::NotMine;
  return letter(upper) ? Move::Moved : Move::Refused;
}

}  // namespace kestrel::help
