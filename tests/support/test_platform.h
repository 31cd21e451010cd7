// A platform for tests: memory console, a keyboard fed from a queue, a fixed
// clock, and the process's real file system (PosixFileSystem; a test may
// point `files` at NoFiles or a fault-injecting file system instead).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <map>
#include <string>

#include "platform/memory_display.h"
#include "platform/platform.h"
#include "platform/posix_file_system.h"

namespace kestrel::test {

using MemoryDisplay = platform::MemoryDisplay;  // counts `shown` and `beeps`

// Hands out the queued keys in order. An empty queue throws where a real keyboard would wait, so
// code that asks for more keys than the test supplied fails instead of hanging.
class QueueKeyboard : public platform::Keyboard {
 public:
  bool key_waiting() override { return !keys.empty(); }
  platform::RawKey read() override {
    if (keys.empty()) throw std::runtime_error("test keyboard has no key left");
    auto k = keys.front();
    keys.pop_front();
    return k;
  }
  uint8_t shift_state() override { return shift; }
  // Changes the Num Lock bit only; other shift bits a test has set stay as they are.
  void set_num_lock(bool on) { shift = on ? (shift | platform::kNumLock) : (shift & ~platform::kNumLock); }
  // Drops every key still queued, so keys meant to be read after a flush must be pushed after it,
  // for example from on_idle.
  void flush() override { keys.clear(); }
  // Waiting with no key left and nothing to do meanwhile ends the test's
  // run, as reading does.
  void idle() override {
    // A hook replaces the check for an empty queue altogether. It must then end the wait itself,
    // by pushing a key, raising a break or throwing.
    if (on_idle) return on_idle();
    if (keys.empty()) throw std::runtime_error("test keyboard has no key left");
  }
  std::function<void()> on_idle;
  std::deque<platform::RawKey> keys;
  uint8_t shift = 0;
};

// The time stands still until a test assigns `time`, but ticks() returns the old count and adds
// one on each call. Code that waits for ticks to pass therefore gets there by asking, without real
// time.
class FixedClock : public platform::Clock {
 public:
  platform::DateTime now() override { return time; }
  uint32_t ticks() override { return tick++; }
  platform::DateTime time{2026, 12, 22, 14, 30, 0, 0};
  uint32_t tick = 0;
};

// Reading a signal does not reset it: it stays pending until the matching clear call. Tests may
// also set the flags directly.
class TestSignals : public platform::Signals {
 public:
  bool break_pending() override { return brk; }
  void clear_break() override { brk = false; }
  void raise_break() override { brk = true; }
  bool fp_exception() override { return fp; }
  void clear_fp_exception() override { fp = false; }
  bool brk = false, fp = false;
};

class TestEnvironment : public platform::Environment {
 public:
  std::string get(const std::string& name) override {
    auto it = vars.find(name);
    // A variable that is not set reads the same as one set to an empty text.
    return it == vars.end() ? "" : it->second;
  }
  int os_major_version() override { return 6; }
  std::string os_description() override { return "test"; }
  std::string processor_description() override { return "test"; }
  uint64_t available_memory() override { return 64u << 20; }
  std::map<std::string, std::string> vars;
};

class TestDevices : public platform::Devices {
 public:
  int write(const std::string& device, const std::string& bytes) override {
    // The first write to a device creates its entry and later ones append, so a test sees all the
    // bytes of a device in one string.
    written[device] += bytes;
    return 0;
  }
  std::map<std::string, std::string> written;
};

// Files that always fail.
class NoFiles : public platform::FileSystem {
 public:
  std::string full_path(const std::string& name) override { return name; }
  // The handle is left unset, so the caller has only the error code to go by.
  int open(const std::string&, platform::OpenMode, platform::Handle&) override { return 2; }
  int create(const std::string&, platform::Handle&) override { return 5; }
  int close(platform::Handle) override { return 6; }
  int read(platform::Handle, uint32_t, void*, uint32_t, uint32_t&) override { return 6; }
  int write(platform::Handle, uint32_t, const void*, uint32_t) override { return 6; }
  int size(platform::Handle, uint32_t&) override { return 6; }
  int truncate(platform::Handle, uint32_t) override { return 6; }
  int flush(platform::Handle) override { return 6; }
  int remove(const std::string&) override { return 2; }
  bool exists(const std::string&) override { return false; }
  std::string current_directory() override { return "/"; }
};

struct TestPlatform {
  // The file system is given the same signals object that the platform gets, so a break raised by
  // a test is visible to both.
  TestPlatform() { posix_files.signals = &signals; }
  MemoryDisplay display;
  platform::Console console{display};
  QueueKeyboard keyboard;
  FixedClock clock;
  NoFiles no_files;
  platform::PosixFileSystem posix_files;
  platform::FileSystem* files = &posix_files;
  TestSignals signals;
  TestEnvironment env;
  TestDevices devices;
  // Binds whatever `files` points at now, so a test must change `files` before this call. A second
  // call builds a new Platform and destroys the one before, which ends the references to it.
  platform::Platform& platform() {
    p_ = std::make_unique<platform::Platform>(platform::Platform{console, keyboard, clock, *files, signals, env, devices});
    return *p_;
  }

 private:
  std::unique_ptr<platform::Platform> p_;
};

}  // namespace kestrel::test
