/*
 * Switches a terminal between the mode it was found in and raw mode, and moves bytes through it
 * with poll, read and write. take() fills one process-wide record with both modes and both
 * sequences and then marks it active; the stop and crash handlers and the exit hook work from that
 * record. The resize and continue handlers just set flags, which resized() and continued() read
 * and clear in ordinary code.
 */
#include "platform/terminal_device.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/mapping_guard.h"
#include "platform/signal_chain.h"

namespace kestrel::platform {

namespace {

// The sequences are kept in fixed arrays so that a handler can send them without using a
// std::string or the heap.
constexpr size_t kSequenceSpace = 512;

// What the signal handlers need to give the terminal back and take it again.
struct Restore {
  // Non-zero while the terminal is taken. leave_terminal() and enter_terminal() do nothing at 0,
  // so take() sets it after the other fields are filled.
  volatile std::sig_atomic_t active = 0;
  int fd = -1;
  termios saved{};
  termios raw{};
  char enter[kSequenceSpace] = {};
  size_t enter_length = 0;
  char leave[kSequenceSpace] = {};
  size_t leave_length = 0;
};
Restore restore;
volatile std::sig_atomic_t resize_flag = 0;
volatile std::sig_atomic_t continue_flag = 0;
bool handlers_installed = false;

// Called from handlers, so it uses plain write(). After a short write it goes on with the
// remainder: if 4 of 10 bytes are accepted, the next call offers 6.
void write_all(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

// TCSADRAIN lets the end sequence go out before the mode changes. `active` stays set, because
// on_stop() needs it to take the terminal again; on_crash() and give_back() clear it themselves.
void leave_terminal() {
  if (restore.active == 0) return;
  write_all(restore.fd, restore.leave, restore.leave_length);
  tcsetattr(restore.fd, TCSADRAIN, &restore.saved);
}

void enter_terminal() {
  if (restore.active == 0) return;
  tcsetattr(restore.fd, TCSADRAIN, &restore.raw);
  write_all(restore.fd, restore.enter, restore.enter_length);
}

// The dispositions the crash handlers replaced, passed on to when the
// terminal has been given back.
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};
constexpr int kCrashSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
// Runs parallel to kCrashSignals: entry i is what sigaction() replaced for signal i.
struct sigaction previous_crash[kCrashSignalCount];
volatile std::sig_atomic_t crashing = 0;

// A SIGBUS raised inside a guarded copy from a file mapping belongs to the
// guard, whichever of us was installed first: the terminal stays as it is.
// Any other crash gives the terminal back and goes on to the handler before
// ours. A crash inside this handler goes straight to the default action.
void on_crash(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  // Comes before any state changes, since the guard may jump out from here. If it returns, the
  // SIGBUS is handled as a crash.
  if (sig == SIGBUS) resume_guarded_copy();
  if (crashing != 0) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  crashing = 1;
  leave_terminal();
  // Keeps at_exit() from sending the end sequence a second time if the next handler calls exit().
  restore.active = 0;
  errno = saved_errno;
  for (int i = 0; i < kCrashSignalCount; ++i)
    if (kCrashSignals[i] == sig) pass_on(previous_crash[i], sig, info, context);
}

void on_stop(int) {
  const int saved_errno = errno;
  leave_terminal();
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t stop{}, previous{};
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  // SIGTSTP is blocked while its own handler runs; without this the raise would stay pending
  // instead of stopping the process here.
  sigprocmask(SIG_UNBLOCK, &stop, &previous);
  std::raise(SIGTSTP);  // stops here until SIGCONT
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  struct sigaction act {};
  act.sa_handler = on_stop;
  sigemptyset(&act.sa_mask);
  sigaction(SIGTSTP, &act, nullptr);
  enter_terminal();
  continue_flag = 1;
  errno = saved_errno;
}

void on_continue(int) { continue_flag = 1; }
void on_resize(int) { resize_flag = 1; }

void at_exit() { leave_terminal(); }

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction act {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  act.sa_flags = flags;
  sigaction(sig, &act, nullptr);
}

void install_handlers() {
  // A second installation would record on_crash() as its own predecessor, and pass_on() would then
  // call it again.
  if (handlers_installed) return;
  handlers_installed = true;
  std::atexit(at_exit);
  // SA_NODEFER: the guard's jump out of on_crash does not restore the mask.
  for (int i = 0; i < kCrashSignalCount; ++i) {
    struct sigaction act {};
    act.sa_sigaction = on_crash;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(kCrashSignals[i], &act, &previous_crash[i]);
  }
  install(SIGTSTP, on_stop, 0);
  // SA_RESTART resumes an interrupted read or write, but poll() still returns with EINTR, so a
  // waiting read() wakes for a resize or a continue.
  install(SIGCONT, on_continue, SA_RESTART);
  install(SIGWINCH, on_resize, SA_RESTART);
}

bool copy_sequence(const std::string& from, char* to, size_t& length) {
  // Exactly 512 bytes still fit: the length is stored separately and no terminator is added.
  if (from.size() > kSequenceSpace) return false;
  std::memcpy(to, from.data(), from.size());
  length = from.size();
  return true;
}

}  // namespace

bool TerminalDevice::take(const std::string& enter, const std::string& leave) {
  if (taken_) return true;
  if (restore.active != 0) return false;
  termios saved{};
  if (tcgetattr(in_, &saved) != 0) return false;
  termios raw = saved;
  // With ICRNL off, Enter arrives as 13 and stays distinct from 10, which decode_character() reads
  // as ctrl-enter.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  // A read returns as soon as one byte is there; all timing is left to poll().
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (!copy_sequence(enter, restore.enter, restore.enter_length) ||
      !copy_sequence(leave, restore.leave, restore.leave_length))
    return false;
  restore.fd = out_;
  restore.saved = saved;
  restore.raw = raw;
  install_handlers();
  if (tcsetattr(in_, TCSADRAIN, &raw) != 0) return false;
  restore.active = 1;
  taken_ = true;
  write(enter);
  return true;
}

void TerminalDevice::give_back() {
  if (!taken_) return;
  taken_ = false;
  leave_terminal();
  restore.active = 0;
}

bool TerminalDevice::write(std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(out_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // A non-blocking descriptor is full: wait up to 100 ms for room, then try the same bytes
      // again.
      pollfd pfd{out_, POLLOUT, 0};
      ::poll(&pfd, 1, 100);
      continue;
    }
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

TerminalDevice::ReadResult TerminalDevice::read(std::string& into, int wait_ms) {
  pollfd pfd{in_, POLLIN, 0};
  int ready = ::poll(&pfd, 1, wait_ms);
  if (ready <= 0) return ReadResult::Nothing;  // time out, or a signal came
  // POLLIN is tested first, so bytes that came before a hang-up are still delivered.
  if ((pfd.revents & POLLIN) == 0) return (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) ? ReadResult::Gone : ReadResult::Nothing;
  char buffer[256];
  ssize_t n = ::read(in_, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return ReadResult::Nothing;
  if (n <= 0) return ReadResult::Gone;
  into.append(buffer, static_cast<size_t>(n));
  return ReadResult::Data;
}

void TerminalDevice::size(int& rows, int& cols) const {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) != 0) {
    rows = cols = 0;
    return;
  }
  rows = ws.ws_row;
  cols = ws.ws_col;
}

bool TerminalDevice::resized() {
  if (resize_flag == 0) return false;
  // Cleared before the caller acts, so a resize during the redraw sets it again and is reported
  // next time.
  resize_flag = 0;
  return true;
}

bool TerminalDevice::continued() {
  if (continue_flag == 0) return false;
  continue_flag = 0;
  return true;
}

}  // namespace kestrel::platform
