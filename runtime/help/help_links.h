// The links of a help window that has two or more: which one is current,
// their up, down, left and right neighbours (computed as for menu items,
// without wrap), and the keys that move between them.
//
// Tab and Shift-Tab step in file order and wrap; Home and End go to the
// first and last; an arrow goes to that neighbour, and an arrow without
// one goes along the opposite neighbours to the far end; a printable key
// goes to the next link (round the list once, the current one last) whose
// letter equals the key upper-cased.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/help/help_file.h"
#include "runtime/screen/field_editors.h"

namespace kestrel::help {

class HelpLinkCursor {
 public:
  enum class Move : uint8_t {
    Moved,    // the key was a link key (the current link may be the same)
    Refused,  // a printable key that no link has: beep
    NotMine,  // not a link key
  };

  // REQUIRES: links not empty. `current` out of range starts at the first.
  HelpLinkCursor(std::vector<HelpLink> links, int current);

  // `upper` is the key upper-cased when it is a printable character, else 0.
  Move key(uint16_t code, uint8_t upper);

  int current() const { return current_; }
  const HelpLink& link() const { return links_[current_]; }
  const std::vector<HelpLink>& links() const { return links_; }
  const std::vector<screen::MenuLinks>& neighbours() const { return neighbours_; }

 private:
  int size() const { return static_cast<int>(links_.size()); }
  void arrow(int screen::MenuLinks::*toward, int screen::MenuLinks::*back);
  bool letter(uint8_t upper);

  std::vector<HelpLink> links_;
  std::vector<screen::MenuLinks> neighbours_;
  int current_ = 0;
};

}  // namespace kestrel::help
