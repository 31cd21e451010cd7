// A rig for the screen engine: a machine on the test platform whose fatal
// errors throw CoreFatal, with the screen engine installed and the global
// module open for declarations (screens are built into it with
// ScreenBuilder; finish_global() closes it and makes it current).
#pragma once

#include <string>

#include "platform/keyboard.h"
#include "runtime/screen/screen_builder.h"
#include "runtime/screen/screen_engine.h"
#include "runtime/screen/screen_statements.h"
#include "tests/values/core_rig.h"

namespace kestrel::screen {

struct ScreenRig : test::CoreRig {
  // `kesvid`: the video options the engine finds in the environment.
  explicit ScreenRig(const char* kesvid = "") : e(install(kesvid)) {}
  ScreenEngine& e;

  ScreenEngine& install(const char* kesvid) {
    tp.env.vars["KESVID"] = kesvid;
    return install_screen_engine(m);
  }

  // The characters of one console row from col, count long.
  std::string row_text(int row, int col, int count) const { return tp.console.read(row, col, count); }
  uint8_t attr(int row, int col) const { return tp.console.get(row, col).attr; }

  // Fills the console with one character and attribute.
  void fill(char ch, uint8_t attr) {
    tp.console.fill(1, 1, platform::kRows, platform::kCols, platform::Cell{static_cast<uint8_t>(ch), attr});
  }

  // Queues keys by their scan code and character.
  void key(uint8_t scan, uint8_t ch) { tp.keyboard.keys.push_back(platform::RawKey{scan, ch}); }
  void enter() { key(0x1C, 0x0D); }
  void esc() { key(0x01, 0x1B); }
};

}  // namespace kestrel::screen
