// WAITINGKEY: the key code of the key waiting in the keyboard buffer,
// without reading it, so a program can tell what the user typed ahead (a
// list postpones its search while characters follow). The raw key and its
// shift state go through the key table as the key reader translates them
// when nothing follows them. 0 when no key is waiting, or when the
// keyboard cannot look ahead.
#pragma once

#include <cstdint>

#include "runtime/screen/screen_engine.h"

namespace kestrel::screen {

int32_t WAITINGKEY(ScreenEngine& e);

}  // namespace kestrel::screen
