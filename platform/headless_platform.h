// The platform of a scripted run: memory console, script keyboard, a fixed
// script clock (or the system clock), and the POSIX files, environment,
// signals and devices. The keyboard's "snap" steps and write_snapshot()
// append snapshots (snapshot.h) to the snapshot file.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/memory_display.h"
#include "platform/platform.h"
#include "platform/posix_clock.h"
#include "platform/posix_devices.h"
#include "platform/posix_environment.h"
#include "platform/posix_file_system.h"
#include "platform/posix_signals.h"
#include "platform/script_clock.h"
#include "platform/script_keyboard.h"
#include "platform/snapshot.h"

namespace kestrel::platform {

class HeadlessPlatform final : public PlatformSet {
 public:
  // `start`: the fixed clock's start; nothing for the system clock.
  HeadlessPlatform(std::vector<ScriptStep> steps, std::optional<DateTime> start, std::string screen_file,
                   std::string printer, PrintBytes bytes = PrintBytes::Text);

  Platform& platform() override { return platform_; }
  void write_snapshot() override { snapshots_.write(console_); }
  void set_on_exhausted(std::function<void()> end_run) override { keyboard_.on_exhausted = std::move(end_run); }

  ScriptKeyboard& keyboard() { return keyboard_; }
  MemoryDisplay& display() { return display_; }
  int snapshots_written() const { return snapshots_.written(); }

 private:
  PosixSignals signals_;
  MemoryDisplay display_;
  Console console_{display_};
  ScriptKeyboard keyboard_;
  std::unique_ptr<Clock> clock_;
  PosixFileSystem files_;
  PosixEnvironment env_;
  PosixDevices devices_;
  SnapshotWriter snapshots_;
  Platform platform_;
};

}  // namespace kestrel::platform
