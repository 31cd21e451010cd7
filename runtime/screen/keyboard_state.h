// The process-wide keyboard state of the field loop: the last key, the
// insert mode shared by all editors, the exit-key table, the exit, changed
// and picked results of the field just left, and the saved Num Lock states.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kestrel::screen {

struct ExitKeyRange {
  uint16_t low = 0;  // 0 = empty entry
  uint16_t high = 0;
};

constexpr int kExitKeyRanges = 16;
constexpr int kNumLockStates = 10;

struct KeyboardState {
  uint16_t last_key = 0;
  bool insert_mode = false;  // insert; false: overwrite
  std::array<ExitKeyRange, kExitKeyRanges> exit_keys{};
  bool exit_flag = false;   // the key that ended the field was an exit key
  bool changed = false;     // the user changed or chose something in the field
  uint16_t picked = 0;      // item or cell chosen in the last Menu or Point
  std::vector<bool> num_lock_saved;  // at most kNumLockStates

  // True when `code` lies in a range of the exit-key table.
  bool is_exit_key(uint16_t code) const;
  // Puts (low, high) in the first empty entry; dropped when all are used.
  void add_exit_keys(uint16_t low, uint16_t high);
  void clear_exit_keys() { exit_keys = {}; }
};

}  // namespace kestrel::screen
