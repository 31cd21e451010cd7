// The system's clock: local date and time, and a tick of 18.2065 per second
// taken from the monotonic clock (so setting the wall clock never disturbs
// idle counting).
#pragma once

#include "platform/platform.h"

namespace kestrel::platform {

constexpr double kTicksPerSecond = 18.2065;

class PosixClock final : public Clock {
 public:
  DateTime now() override;
  uint32_t ticks() override;
};

}  // namespace kestrel::platform
