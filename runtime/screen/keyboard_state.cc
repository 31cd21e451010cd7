/*
 * Searches and fills a fixed table of inclusive key ranges, where low = 0 marks a free entry.
 */
#include "runtime/screen/keyboard_state.h"

namespace kestrel::screen {

bool KeyboardState::is_exit_key(uint16_t code) const {
  for (const ExitKeyRange& r : exit_keys)
    if (r.low != 0 && r.low <= code && code <= r.high) return true;
  return false;
}

void KeyboardState::add_exit_keys(uint16_t low, uint16_t high) {
  for (ExitKeyRange& r : exit_keys) {
    if (r.low != 0) continue;
    // A range with low 0 would leave the entry free.
    r = {low, high};
    return;
  }
}

}  // namespace kestrel::screen
