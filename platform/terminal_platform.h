// The platform of an interactive run: the terminal for console
// and keyboard, the system clock, and the POSIX files, environment, signals
// and devices. Check ready() after construction.
#pragma once

#include <string>

#include "platform/platform.h"
#include "platform/posix_clock.h"
#include "platform/posix_devices.h"
#include "platform/posix_environment.h"
#include "platform/posix_file_system.h"
#include "platform/posix_signals.h"
#include "platform/terminal_display.h"
#include "platform/terminal_keyboard.h"

namespace kestrel::platform {

class TerminalPlatform final : public PlatformSet {
 public:
  explicit TerminalPlatform(std::string printer, PrintBytes bytes = PrintBytes::Text);

  bool ready() const { return display_.ready(); }
  const std::string& error() const { return display_.error(); }

  Platform& platform() override { return platform_; }
  void end_display() override { display_.end(); }

 private:
  PosixSignals signals_;
  TerminalDisplay display_;
  Console console_{display_};
  TerminalKeyboard keyboard_{display_, signals_};
  PosixClock clock_;
  PosixFileSystem files_;
  PosixEnvironment env_;
  PosixDevices devices_;
  Platform platform_;
};

}  // namespace kestrel::platform
