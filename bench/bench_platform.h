// The platform of the benchmarks: the real POSIX file system, and quiet
// stand-ins for everything else (no display, no keys, a fixed clock).
#pragma once

#include <string>

#include "platform/platform.h"
#include "platform/posix_file_system.h"

namespace kestrel::bench {

// One object implements the device and system interfaces and passes itself into its own `platform`
// member, which a benchmark gives to the machine. Overrides in a derived struct are reached
// through the same virtual calls, as with the timed keys of the address book benchmark.
struct BenchPlatform : platform::Keyboard, platform::Clock, platform::Signals, platform::Environment,
                       platform::Devices, platform::Display {
  platform::Console console{*this};
  platform::PosixFileSystem files;
  void show(const platform::CellGrid&, int, int, platform::CursorShape) override {}
  void beep() override {}
  // Code that loops until a key arrives would not end here, so a benchmark that reads keys
  // overrides this together with `read`.
  bool key_waiting() override { return false; }
  platform::RawKey read() override { return {}; }
  uint8_t shift_state() override { return 0; }
  void set_num_lock(bool) override {}
  void flush() override {}
  platform::DateTime now() override { return {2026, 12, 22, 12, 0, 0, 0}; }
  // The difference between two calls is 0, so no interval measured in ticks elapses.
  uint32_t ticks() override { return 0; }
  bool break_pending() override { return false; }
  void clear_break() override {}
  void raise_break() override {}
  bool fp_exception() override { return false; }
  void clear_fp_exception() override {}
  std::string get(const std::string&) override { return ""; }
  int os_major_version() override { return 6; }
  std::string os_description() override { return "bench"; }
  std::string processor_description() override { return "bench"; }
  uint64_t available_memory() override { return 1u << 30; }
  int write(const std::string&, const std::string&) override { return 0; }
  // Declared last because members are initialized in declaration order, and this one takes
  // `console` and `files`.
  platform::Platform platform{console, *this, *this, files, *this, *this, *this};
};

}  // namespace kestrel::bench
