/*
 * Reads the wall clock for dates and the monotonic clock for ticks, and converts both to the
 * platform layer's units.
 */
#include "platform/posix_clock.h"

#include <time.h>

#include <cmath>

namespace kestrel::platform {

DateTime PosixClock::now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  ::localtime_r(&ts.tv_sec, &local);
  DateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  // Rounds down: 987654321 ns gives 98, so the result stays within 0..99.
  t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return t;
}

uint32_t PosixClock::ticks() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  double seconds = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  // The step through uint64_t makes the count wrap at 2^32; converting a double that is too large
  // straight to uint32_t is undefined.
  return static_cast<uint32_t>(static_cast<uint64_t>(std::floor(seconds * kTicksPerSecond)));
}

}  // namespace kestrel::platform
