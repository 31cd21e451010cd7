// The process's terminal as a device: raw mode, its size, bytes in and
// out, and giving it back at every end.
//
// take() puts the terminal in raw mode (no echo, no line editing, no
// signals from Ctrl-C, Ctrl-Z or Ctrl-\, no flow control, CR kept apart
// from LF) and sends the terminal's start sequence; give_back() sends the
// end sequence and restores the mode it found. The same is done, with
// only async-signal-safe calls, when a crash signal (SIGSEGV, SIGABRT,
// SIGBUS, SIGFPE, SIGILL, SIGQUIT) or exit() ends the process, and when
// SIGTSTP from outside stops it; on SIGCONT the terminal is taken again
// and continued() reports it, so that the display draws everything.
// SIGWINCH is reported by resized(). These flags, and the saved mode the
// handlers restore, are the process's one copy (a signal cannot know
// which object to tell): one TerminalDevice may have the terminal at a time.
// The crash handlers pass each signal on to the handler they replaced once
// the terminal is given back, and leave a SIGBUS met inside a guarded copy
// from a file mapping (mapping_guard.h) to the guard, terminal untouched.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::platform {

class TerminalDevice {
 public:
  TerminalDevice(int in_fd, int out_fd) : in_(in_fd), out_(out_fd) {}
  ~TerminalDevice() { give_back(); }
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  // False (with the terminal untouched) when it cannot be put in raw mode
  // or another device has it.
  bool take(const std::string& enter, const std::string& leave);
  void give_back();
  bool taken() const { return taken_; }

  // Writes all of `bytes`; false when the terminal is gone.
  bool write(std::string_view bytes);

  enum class ReadResult { Data, Nothing, Gone };
  // Appends what arrives within `wait_ms` (-1: until something does, or
  // a signal comes) to `into`.
  ReadResult read(std::string& into, int wait_ms);

  // The terminal's size in rows and columns (0 when it cannot be told).
  void size(int& rows, int& cols) const;

  // Whether SIGWINCH / SIGCONT arrived since the last call.
  static bool resized();
  static bool continued();

 private:
  int in_, out_;
  bool taken_ = false;
};

}  // namespace kestrel::platform
