// The help window: F1 shows a topic of the help file near the field, with
// its own key loop, links to other topics, a history for PgUp, and the
// three messages when no help can be given. The console under the window
// is restored whole when it closes; nothing underneath changes.
//
// The viewer reads keys raw (no exit keys, no help key) through the
// services it is given, so the run-time hands it its one keyboard wait and
// a test hands it a list of keys.
//
// Keys: Enter, Ctrl-Enter or PgDn follow the current link (or the one
// link); without links they close. PgUp goes back one topic (ignored at
// the first). F1 or Shift-F1 goes back to the first topic and clears the
// history (a beep at the first). Esc, Ctrl-Esc and Ctrl-Q close. With two
// or more links the current one shows in its select attribute and
// help_links.h moves it; other keys beep. The history keeps a topic per
// followed link while memory allows: the oldest are dropped while the free
// memory is below 100 bytes, and a topic is kept only when it is above.
// Leaving a topic remembers its current link for the next time it shows
// (for the rest of the run, until the help file changes). A link to
// "RETURN" closes the window; so does a message.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "runtime/help/help_state.h"
#include "runtime/values/locale.h"

namespace kestrel::help {

constexpr int32_t kHistoryFloor = 100;  // bytes of free memory the history leaves

// What the help window uses of the run-time. REQUIRES: every member set.
struct HelpServices {
  platform::Console* console = nullptr;
  platform::FileSystem* files = nullptr;
  platform::Environment* env = nullptr;
  const values::Locale* locale = nullptr;  // the messages and upper case
  bool monochrome = false;
  std::function<uint16_t()> read_key;        // a key code, read raw
  std::function<void()> beep;
  std::function<void()> num_lock_off;        // when the Num Lock option is on
  std::function<void()> restore_num_lock;
  std::function<int32_t()> free_memory;      // the largest free block
  int64_t* held_bytes = nullptr;             // the history and saved console count here
};

// Shows `topic` for the reference rectangle (row, column, width); returns
// 0 (the key that closed the window is consumed).
uint16_t show_help(HelpState& state, HelpServices& io, int row, int col, int width, const std::string& topic);

}  // namespace kestrel::help
