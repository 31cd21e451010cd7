// A clock for scripted runs: it starts at a given date and time and moves
// only when told, one tick (1/18.2065 s) at a time; the script keyboard
// advances it by one tick for every key the program reads. Runs are thus
// repeatable to the hundredth of a second.
//
// now() is the start plus the elapsed ticks, rounded down to hundredths;
// ticks() counts from 0.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace kestrel::platform {

// Reads "YYYY-MM-DD HH:MM:SS" (the form of KESTREL_CLOCK); nothing when the
// text is not in that form or names no real date and time.
std::optional<DateTime> parse_clock_setting(const std::string& text);

class ScriptClock final : public Clock {
 public:
  explicit ScriptClock(DateTime start) : start_(start) {}
  DateTime now() override;
  uint32_t ticks() override { return ticks_; }
  void advance(uint32_t ticks = 1) { ticks_ += ticks; }

 private:
  DateTime start_;
  uint32_t ticks_ = 0;
};

}  // namespace kestrel::platform
