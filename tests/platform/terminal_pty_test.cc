// The terminal display and keyboard on a pseudo-terminal: what reaches the
// terminal at start, blanking, a resize and the end, and the keys the
// keyboard delivers from the bytes the terminal sends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>

#include "platform/key_names.h"
#include "platform/terminal_display.h"
#include "platform/terminal_keyboard.h"

namespace kestrel::platform {
namespace {

// Stands in for the process's signals with plain fields, so a test can set a state and read back
// what the keyboard raised without a real signal being sent.
struct TestSignals final : Signals {
  bool break_flag = false;
  // The number of the signal that is to end the program; 0 means none.
  int ending = 0;
  bool break_pending() override { return break_flag; }
  void clear_break() override { break_flag = false; }
  void raise_break() override { break_flag = true; }
  int ending_signal() override { return ending; }
  bool fp_exception() override { return false; }
  void clear_fp_exception() override {}
};

// Thrown from the ending-signal callback to get out of a blocking read(); a type of its own keeps
// the catch from taking other exceptions.
struct SignalEnded {
  int signal;
};

// The test holds the master side and acts as the terminal; the display gets the slave side as both
// input and output. Displays and keyboards are locals of the test bodies, so they are gone before
// TearDown closes the slave.
class TerminalPty : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    // openpty was given no size, so one that holds the whole grid is set before a display asks for
    // it.
    resize(25, 80);
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  void TearDown() override {
    std::setlocale(LC_CTYPE, "C");
    // A test that hangs up closes the master itself and sets it to -1; closing the number again
    // could hit a descriptor opened since.
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
  }
  void resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }
  // What the program sent, once it has come through.
  std::string sent() {
    std::string out;
    pollfd pfd{master_, POLLIN, 0};
    // Waits up to 500 ms for the first output, then takes 100 ms of silence as the end. The output
    // is consumed, so the next call returns just what came after.
    for (int wait = 500; ::poll(&pfd, 1, wait) > 0; wait = 100) {
      char buffer[8192];
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  // Tests start the display first: until then the pseudo-terminal is in line mode and would hold
  // the bytes back until a newline.
  void type(const std::string& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  bool raw_mode() {
    termios t{};
    tcgetattr(slave_, &t);
    return (t.c_lflag & ICANON) == 0;
  }

  int master_ = -1, slave_ = -1;
};

// Attribute 0x1E is bright yellow (E) on blue (1), hence 93;44 in the expected output, and column
// 5, counted from 1, puts four blanks before the corner.
CellGrid framed_grid() {
  CellGrid g;
  for (auto& c : g.cells) c = Cell{' ', 0x07};
  g.at(2, 5) = Cell{0xC9, 0x1E};
  g.at(2, 6) = Cell{0xCD, 0x1E};
  return g;
}

TEST_F(TerminalPty, TheDisplayTakesTheTerminalDrawsBlanksRedrawsAndGivesItBack) {
  TerminalDisplay display(slave_, slave_, "xterm-256color");
  ASSERT_TRUE(display.ready()) << display.error();
  const CellGrid grid = framed_grid();
  display.show(grid, 3, 3, CursorShape::Normal);
  EXPECT_TRUE(raw_mode());
  std::string first = sent();
  // rfind with position 0 can match just at the start, so this tests a prefix.
  EXPECT_EQ(first.rfind("\x1b[?1049h", 0), 0u);  // the alternate screen first
  EXPECT_NE(first.find(kExtendedKeysOn), std::string::npos);
  EXPECT_NE(first.find("    \x1b[93;44m╔═"), std::string::npos);

  display.show(grid, 3, 3, CursorShape::Normal);
  EXPECT_EQ(sent(), "");  // nothing changed

  display.blank(true);
  display.show(CellGrid{}, 3, 3, CursorShape::Hidden);
  std::string blanked = sent();
  EXPECT_NE(blanked.find("\x1b[H\x1b[2J"), std::string::npos);
  EXPECT_EQ(blanked.find("╔"), std::string::npos);
  display.blank(false);
  display.show(grid, 3, 3, CursorShape::Normal);
  std::string woken = sent();
  EXPECT_NE(woken.find("╔═"), std::string::npos);
  // Waking must send the full screen again, not just the frame: all cells but the two frame cells
  // are blanks.
  EXPECT_GE(std::count(woken.begin(), woken.end(), ' '), kRows * kCols - 2);

  display.end();
  std::string last = sent();
  EXPECT_NE(last.find(kExtendedKeysOff), std::string::npos);
  EXPECT_NE(last.find("\x1b[?1049l"), std::string::npos);
  EXPECT_FALSE(raw_mode());
}

TEST_F(TerminalPty, ASmallTerminalShowsTheMessageUntilAResizeMakesRoom) {
  TestSignals signals;
  TerminalDisplay display(slave_, slave_, "xterm-256color");
  TerminalKeyboard keyboard(display, signals);
  resize(20, 70);
  display.show(framed_grid(), 3, 3, CursorShape::Normal);
  std::string small = sent();
  EXPECT_NE(small.find(enlarge_message(20, 70)), std::string::npos);
  EXPECT_EQ(small.find("╔"), std::string::npos);
  resize(30, 100);
  // Changing the size through the master does not signal this process, as the pseudo-terminal is
  // not its controlling terminal. raise() returns after the handler has run, and idle() then
  // redraws the grid from the earlier show().
  std::raise(SIGWINCH);
  keyboard.idle();
  std::string large = sent();
  EXPECT_NE(large.find("    \x1b[93;44m╔═"), std::string::npos);
  EXPECT_EQ(large.find("enlarge"), std::string::npos);
}

TEST_F(TerminalPty, TheKeyboardDeliversPcKeysAndTakesCtrlCAsTheBreak) {
  TestSignals signals;
  TerminalDisplay display(slave_, slave_, "xterm-256color");
  TerminalKeyboard keyboard(display, signals);
  ASSERT_TRUE(display.start());
  // The literal is split after \x03 because "\x03a" would be read as the single byte 0x3A. The
  // lone Escape comes last: with bytes behind it, it could be taken as the start of a sequence.
  type("\x1b[1;5C\x03" "a\x1b[27;5u\x1b");
  // Ctrl-C has no entry, since it raises the break and is not delivered as a key; nullptr stands
  // for the typed 'a'.
  const char* expected[] = {"ctrl-right", nullptr, "ctrl-esc", "esc"};
  for (const char* name : expected) {
    RawKey key = keyboard.read();
    auto want = name ? key_by_name(name) : key_for_char('a');
    EXPECT_EQ(key.word(), want->key.word()) << (name ? name : "a");
    EXPECT_EQ(keyboard.shift_state() & 0x0F, want->shift) << (name ? name : "a");
  }
  EXPECT_TRUE(signals.break_pending());
  EXPECT_FALSE(keyboard.key_waiting());
}

TEST_F(TerminalPty, ALetterCodePage437LacksIsTypedAsItsTransliterationAndAnEmojiBeeps) {
  TestSignals signals;
  TerminalDisplay display(slave_, slave_, "xterm-256color");
  TerminalKeyboard keyboard(display, signals);
  ASSERT_TRUE(display.start());
  // Discards the start-up output, so that the last check sees the bell alone.
  sent();
  type("\xc5\x99\xf0\x9f\x98\x80x");  // ř, an emoji, x
  EXPECT_EQ(keyboard.read().ch, 'r');
  EXPECT_EQ(keyboard.read().ch, 'x');
  EXPECT_EQ(sent(), "\a");
}

TEST_F(TerminalPty, AnEndingSignalEndsTheWaitAndAGoneTerminalGivesEsc) {
  TestSignals signals;
  TerminalDisplay display(slave_, slave_, "xterm-256color");
  TerminalKeyboard keyboard(display, signals);
  ASSERT_TRUE(display.start());
  // read() would otherwise go on waiting for a key; the exception carries control back to the
  // test.
  signals.on_ending_signal = [](int sig) { throw SignalEnded{sig}; };
  signals.ending = SIGHUP;
  try {
    keyboard.read();
    ADD_FAILURE() << "the wait went on";
  } catch (const SignalEnded& e) {
    EXPECT_EQ(e.signal, SIGHUP);
  }
  // Both are reset before the next read(), which would otherwise meet the same ending signal
  // again.
  signals.on_ending_signal = nullptr;
  signals.ending = 0;
  ::close(master_);
  master_ = -1;
  EXPECT_EQ(keyboard.read().word(), key_by_name("esc")->key.word());
}

}  // namespace
}  // namespace kestrel::platform
