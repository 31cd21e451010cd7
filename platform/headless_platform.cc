/*
 * Wires the scripted run together: the keyboard drives everything, since its hooks write the
 * snapshots and move the script clock on as keys are read or idle time passes.
 */
#include "platform/headless_platform.h"

namespace kestrel::platform {

namespace {

std::unique_ptr<Clock> clock_for(std::optional<DateTime> start) {
  if (start) return std::make_unique<ScriptClock>(*start);
  return std::make_unique<PosixClock>();
}

}  // namespace

// platform_ only refers to the other members, so it must stay declared last, after clock_ above
// all, which is dereferenced here.
HeadlessPlatform::HeadlessPlatform(std::vector<ScriptStep> steps, std::optional<DateTime> start,
                                   std::string screen_file, std::string printer, PrintBytes bytes)
    : keyboard_(std::move(steps)),
      clock_(clock_for(start)),
      devices_(std::move(printer), PrintQueue::None, bytes),
      snapshots_(std::move(screen_file)),
      platform_{console_, keyboard_, *clock_, files_, signals_, env_, devices_} {
  devices_.console = &console_;
  keyboard_.signals = &signals_;
  keyboard_.on_snap = [this] { write_snapshot(); };
  if (auto* script_clock = dynamic_cast<ScriptClock*>(clock_.get())) {
    keyboard_.on_key_read = [script_clock] { script_clock->advance(); };
    keyboard_.on_idle_time = [script_clock](uint32_t ticks) { script_clock->advance(ticks); };
  }
}

}  // namespace kestrel::platform
