/*
 * Runs the stop screen against a scripted keyboard and an in-memory console, and checks what was
 * drawn, which keys were accepted and how the program went on or ended. Keys and switches are set
 * on the rig before the call, because the screen reads keys until one of them ends the wait. The
 * window is judged from the grids the keyboard kept at each read, since the console has its old
 * contents back afterwards. An end of the program shows up as a thrown ProgramEnd, a continue as a
 * plain return.
 */
#include "runtime/values/stop_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/values/errors.h"
#include "runtime/values/machine.h"
#include "runtime/values/program_end.h"
#include "tests/values/errors_rig.h"

namespace kestrel::values {
namespace {

using test::text_at;

// The 46 columns of the message row, from column 18.
std::string message_row(const platform::CellGrid& g) { return text_at(g, 13, 18, 46); }
// An odd blank goes to the left: 7 characters get 20 before and 19 after. The text must not exceed
// 46 characters, or the unsigned count of blanks on the right wraps around.
std::string centred46(const std::string& s) {
  const size_t left = (46 - s.size() + 1) / 2;
  return std::string(left, ' ') + s + std::string(46 - left - s.size(), ' ');
}

TEST(StopScreen, WindowTitleTextsAndHiddenCursor) {
  test::ErrorsRig rig;
  rig.keyboard.keys = {test::kEnter};
  stop_screen(rig.m, "Ctrl-Break");
  ASSERT_EQ(rig.keyboard.seen.size(), 1u);
  const platform::CellGrid& g = rig.keyboard.seen[0];
  EXPECT_EQ(g.at(10, 16).ch, 0xC9);
  EXPECT_EQ(g.at(10, 65).ch, 0xBB);
  EXPECT_EQ(g.at(16, 16).ch, 0xC8);
  EXPECT_EQ(g.at(16, 65).ch, 0xBC);
  EXPECT_EQ(g.at(12, 65).ch, 0xBA);
  EXPECT_EQ(text_at(g, 10, 32, 19), " Program Stop  1.0 ");
  EXPECT_EQ(message_row(g), centred46("Ctrl-Break"));
  EXPECT_EQ(text_at(g, 15, 18, 46), centred46("Press Esc to quit program, Enter to continue"));
  // The cell just below the lower left corner looks the same during the wait as after it, so the
  // window does not reach past row 16.
  EXPECT_EQ(g.at(17, 16), rig.tp.console.grid().at(17, 16));
  EXPECT_EQ(rig.keyboard.shapes[0], platform::CursorShape::Hidden);
  EXPECT_EQ(rig.tp.console.cursor_shape(), platform::CursorShape::Normal);
}

TEST(StopScreen, TheStopStatementsTexts) {
  // The change from x to y shows which end of a long text is kept. At this length the expected row
  // also has no opening quote, unlike the short 'Done'.
  const std::string three_hundred = std::string(100, 'x') + std::string(200, 'y');
  const std::string done = "Done";
  struct Case { const std::string* text; std::string shown; };
  const Case cases[] = {
      {&done, centred46("'Done'")},
      {&three_hundred, std::string(46, 'x')},
      {nullptr, centred46("NO REASON GIVEN")},
  };
  for (const Case& c : cases) {
    test::ErrorsRig rig;
    rig.keyboard.keys = {test::kEnter};
    stop(rig.m, c.text);
    ASSERT_EQ(rig.keyboard.seen.size(), 1u);
    EXPECT_EQ(message_row(rig.keyboard.seen[0]), c.shown);
  }
}

TEST(StopScreen, TheMessageIsCutTo46ThenTrimmed) {
  const std::string quoted_251 = "'" + std::string(251, 'q') + "'";  // 253 characters, still quoted
  struct Case { std::string message; std::string shown; };
  // The cut comes before the trim: 40 blanks leave room for the 6 characters "tail b", which are
  // then centred. Trimming first would have kept the whole tail.
  const Case cases[] = {
      {"   padded   ", centred46("padded")},
      {std::string(40, ' ') + "tail beyond forty-six", centred46("tail b")},
      {quoted_251, "'" + std::string(45, 'q')},
  };
  for (const Case& c : cases) {
    test::ErrorsRig rig;
    rig.keyboard.keys = {test::kEnter};
    stop_screen(rig.m, c.message);
    EXPECT_EQ(message_row(rig.keyboard.seen.at(0)), c.shown) << c.message;
  }
}

TEST(StopScreen, Keys) {
  struct Case {
    std::vector<platform::RawKey> keys;
    std::optional<int> exit_code;  // none: returns to the caller
    int beeps;
  };
  // Enter and Ctrl-Enter return, Esc and Ctrl-Q end with exit code 0, and each other key beeps
  // once and leaves the screen waiting: x and F1 before Enter make 2 beeps.
  const Case cases[] = {
      {{test::kEnter}, std::nullopt, 0},
      {{test::kCtrlEnter}, std::nullopt, 0},
      {{test::kEsc}, 0, 0},
      {{test::kCtrlQ}, 0, 0},
      {{test::letter('x'), test::kF1, test::kEnter}, std::nullopt, 2},
      {{test::letter('q'), test::kEsc}, 0, 1},
  };
  for (const Case& c : cases) {
    test::ErrorsRig rig;
    rig.set_switch('B', "Y");
    // An error code set beforehand must become the reason of ProgramEnd and still stand
    // afterwards, whichever way the screen is left.
    rig.m.error_code = kRecordNotAvailable;
    rig.keyboard.keys.assign(c.keys.begin(), c.keys.end());
    const platform::CellGrid before = rig.tp.console.grid();
    std::optional<int> exit_code;
    try {
      stop_screen(rig.m, "message");
    } catch (const ProgramEnd& end) {
      exit_code = end.exit_code;
      EXPECT_EQ(end.reason, kRecordNotAvailable);
    }
    EXPECT_EQ(exit_code, c.exit_code);
    EXPECT_EQ(rig.tp.display.beeps, c.beeps);
    EXPECT_TRUE(rig.keyboard.keys.empty());
    EXPECT_EQ(rig.m.error_code, kRecordNotAvailable);
    // Checked on both ways out, so the window has to be taken down and its memory given back even
    // when ProgramEnd is thrown.
    EXPECT_EQ(rig.tp.console.grid(), before);
    EXPECT_EQ(rig.m.held_bytes, 0);
  }
}

TEST(StopScreen, SwitchBTurnsTheBeepOff) {
  struct Case {
    const char* value;
    // A single blank silences the beep just as N does.
    int beeps;
  } cases[] = {{"", 1}, {"Y", 1}, {"N", 0}, {" ", 0}};
  for (const Case& c : cases) {
    test::ErrorsRig rig;
    rig.set_switch('B', c.value);
    rig.keyboard.keys = {test::letter('x'), test::kEnter};
    stop_screen(rig.m, "message");
    EXPECT_EQ(rig.tp.display.beeps, c.beeps) << "'" << c.value << "'";
  }
}

TEST(StopScreen, ABreakDuringTheWaitEndsWith70) {
  test::ErrorsRig rig;
  rig.keyboard.keys = {test::letter('x'), test::kEnter};
  // The break is raised from inside the read, so it arrives while the screen is already waiting
  // rather than before it opens.
  rig.keyboard.on_read = [&] { rig.tp.signals.raise_break(); };
  try {
    stop_screen(rig.m, "Ctrl-Break");
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(end.reason, kControlBreakAbort);
  }
  EXPECT_EQ(rig.m.error_code, kControlBreakAbort);
  EXPECT_FALSE(rig.tp.signals.brk);
  // Enter is still queued: the break ended the wait before a second key was taken, so Enter had no
  // chance to continue the program.
  EXPECT_EQ(rig.keyboard.keys.size(), 1u);
}

TEST(StopScreen, PollingABreakClearsItDropsTypedAheadKeysAndStops) {
  test::ErrorsRig rig;
  rig.keyboard.keys = {test::letter('a'), test::kEsc};
  // Without a break, polling must leave the keys typed ahead alone.
  EXPECT_FALSE(poll_break(rig.m));
  EXPECT_EQ(rig.keyboard.keys.size(), 2u);
  rig.tp.signals.raise_break();
  // The flush empties the queue, so the key that answers the screen has to be supplied after it.
  rig.keyboard.after_flush = {test::kEnter};
  EXPECT_TRUE(poll_break(rig.m));  // the Esc typed ahead would have ended the program
  EXPECT_FALSE(rig.tp.signals.brk);
  ASSERT_EQ(rig.keyboard.seen.size(), 1u);
  EXPECT_EQ(message_row(rig.keyboard.seen[0]), centred46("Ctrl-Break"));
}

TEST(StopScreen, SwitchCYesOrBlankShowsNothing) {
  for (const char* value : {"Y", "y", " "}) {
    test::ErrorsRig rig;
    rig.set_switch('C', value);
    const platform::CellGrid before = rig.tp.console.grid();
    stop_screen(rig.m, "Ctrl-Break");  // would fail reading a key that is not there
    stop(rig.m, nullptr);
    EXPECT_EQ(rig.tp.console.grid(), before);
    EXPECT_TRUE(rig.keyboard.seen.empty());
  }
}

}  // namespace
}  // namespace kestrel::values
