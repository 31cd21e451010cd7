// The platform layer: every service of the machine that the run-time uses
// (console, keyboard, clock, files, devices, signals, environment, process)
// behind one set of small interfaces, gathered in `Platform`.
//
// The run-time never calls the operating system itself: a test or a scripted
// run swaps the console and keyboard for in-memory ones, and a test may swap
// the file system for one that injects faults. Rows and columns count from 1.
// Console cells hold a code page 437 character and a PC attribute byte.
//
// Implementations: posix_*.cc (files, clock, environment, signals, devices),
// memory_display / script_keyboard / script_clock (tests and scripted runs)
// and terminal_display / terminal_keyboard (a terminal, through terminfo).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"

namespace kestrel::platform {

// The wall clock and the 18.2 Hz tick used for idle counting.
struct DateTime {
  int year = 1980, month = 1, day = 1;  // month 1..12, day 1..31
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime now() = 0;
  // Ticks of about 1/18.2 s since some fixed start; wraps freely.
  virtual uint32_t ticks() = 0;
};

// Break key, device errors and floating-point exceptions.
enum class DeviceAnswer : uint8_t { Retry, Abort, Ignore, Fail };

struct DeviceError {
  bool disk = true;      // a disk (else a character device)
  char drive = 'C';      // disk: drive letter
  bool writing = false;  // disk: during a write (else a read)
  std::string device;    // character device: its name, e.g. "PRN"
  int cause = 12;        // 0 write protect, 2 not ready, 4 CRC, 8 sector, 9 paper, other: general
  int os_error = 0;      // the DOS-style error code the operation fails with on Fail
};

class Signals {
 public:
  virtual ~Signals() = default;
  // The break flag: set asynchronously by the break key, polled by the run-time.
  virtual bool break_pending() = 0;
  virtual void clear_break() = 0;
  virtual void raise_break() = 0;  // as if the break key had been pressed
  // Floating-point exception flags since the last clear (overflow, divide by
  // zero, invalid operation).
  virtual bool fp_exception() = 0;
  virtual void clear_fp_exception() = 0;
  // The signal that asks the program to end in order (SIGHUP: the terminal
  // is gone; SIGTERM), 0 while none has come.
  virtual int ending_signal() { return 0; }
  // Installed by the run-time: ends the run in order (files closed, no
  // restart procedure) with exit code 128 + the signal; never returns.
  std::function<void(int signal)> on_ending_signal;
  // Hands an ending signal to on_ending_signal, once; the keyboard and the
  // run-time's break polling call it, so no wait outlives the signal.
  void poll_ending() {
    const int sig = ending_signal();
    if (sig == 0 || !on_ending_signal || ending_delivered_) return;
    ending_delivered_ = true;
    on_ending_signal(sig);
  }
  // Asked when an operation meets a device error that an operator can
  // correct. The run-time installs its prompt here; without one, Fail.
  std::function<DeviceAnswer(const DeviceError&)> on_device_error;

 private:
  bool ending_delivered_ = false;
};

// Environment, process and memory figures.
class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::string get(const std::string& name) = 0;  // "" when unset
  virtual int os_major_version() = 0;                    // DOS-style major version
  virtual std::string os_description() = 0;              // for the diagnostic file
  virtual std::string processor_description() = 0;
  virtual uint64_t available_memory() = 0;  // bytes the system can still give
};

// Raw output devices: "LPT1", "PRN", "CON" and the standard printer stream.
class Devices {
 public:
  virtual ~Devices() = default;
  // Writes bytes untranslated; returns 0 or a DOS-style error code.
  virtual int write(const std::string& device, const std::string& bytes) = 0;
  // Ends the print job of a printer ("LPT1", "PRN", "" the standard
  // printer): what was written since the last end reaches the printer as
  // one job. 0 or a DOS-style error code; nothing to do for other devices.
  virtual int end_job(const std::string& /*device*/) { return 0; }
  // Marks a page break in a printer's job (before the next page's first
  // bytes), for a printer that takes text; devices that take the report's
  // bytes unchanged do nothing. 0 or a DOS-style error code.
  virtual int page_break(const std::string& /*device*/) { return 0; }
  // Gives up the printer's job: what was written since the last end is
  // dropped, never printed (after the operator answered Fail).
  virtual void abandon_job(const std::string& /*device*/) {}
};

// All services of one run. Owns nothing of the run-time's own state.
struct Platform {
  Console& console;
  Keyboard& keyboard;
  Clock& clock;
  FileSystem& files;
  Signals& signals;
  Environment& env;
  Devices& devices;
};

// A complete set of services with its own storage; `platform()` hands out the
// references. Headless mode: memory console, script keyboard, clock fixed by
// KESTREL_CLOCK. Terminal mode: the real terminal.
// make_platform() (platform/make_platform.h) picks one from the environment.
class PlatformSet {
 public:
  virtual ~PlatformSet() = default;
  virtual Platform& platform() = 0;
  // Scripted runs: writes a snapshot of the console (platform/snapshot.h);
  // the program calls it at every end of the run. Elsewhere nothing.
  virtual void write_snapshot() {}
  // Scripted runs: called when the script has no key left and the program
  // reads one; it must not return (the program ends the run with exit code
  // 2). Elsewhere never called.
  virtual void set_on_exhausted(std::function<void()> /*end_run*/) {}
  // Gives the terminal back before the program writes to standard output
  // and ends; safe to call more than once. The display is not used again.
  virtual void end_display() {}
};

}  // namespace kestrel::platform
