// Free-memory figures for the run-time's free-memory function. There is no
// separate virtual memory manager: "virtual memory" is what the system can
// still give (Environment::available_memory), as a non-negative Int32.
// The conventional-memory figure is the value machine's own.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kestrel::platform {

inline int32_t free_virtual_memory(Environment& env) {
  uint64_t bytes = env.available_memory();
  return bytes > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(bytes);
}

}  // namespace kestrel::platform
