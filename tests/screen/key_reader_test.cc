// The key reader of the fields: the help key handed to the help hook with
// the current topic (field, screen, default) and the current area, exit
// keys, and the run-time's own windows drawn through the colour map.
#include <gtest/gtest.h>

#include "runtime/screen/key_codes.h"
#include "runtime/values/stop_screen.h"
#include "tests/screen/screen_rig.h"

namespace kestrel::screen {
namespace {

// A window with a help topic and a Pause field with a topic of its own.
struct Helped : ScreenRig {
  OperandNumber screen = kNoOperand, bare = kNoOperand;
  std::vector<std::string> asked;
  std::vector<int> rows;
  uint16_t answer = 'x';
  Helped() {
    const OperandNumber topic = g.text_const("HLP_MENU  ");
    const OperandNumber field_topic = g.text_const("HLP_FORM");
    const OperandNumber prompt = g.text_const("press");
    {
      ScreenBuilder s(g, {.colour = 0x17, .rows = 5, .cols = 20, .help = topic});
      screen = s.screen();
      s.pause({.row = 2, .col = 2}, prompt, 0x70, field_topic);
      s.finish();
    }
    {
      ScreenBuilder s(g, {.colour = 0x17, .rows = 3, .cols = 10});
      bare = s.screen();
      s.finish();
    }
    finish_global();
    e.set_help_hook([this](int row, int, int, const std::string& t) {
      asked.push_back(t);
      rows.push_back(row);
      return answer;
    });
  }
  void f1() { key(0x3B, 0); }
};

TEST(KeyReader, F1ShowsTheScreensTopicAndGivesTheKeyThatClosedTheWindow) {
  Helped r;
  OPENSCREEN(r.e, r.screen);
  r.f1();
  EXPECT_EQ(ASK(r.e), 'x');
  ASSERT_EQ(r.asked.size(), 1u);
  EXPECT_EQ(r.asked[0], "HLP_MENU");
  r.answer = 0;  // the window consumed the key: the reader reads again
  r.f1();
  r.key(0x1E, 'a');
  EXPECT_EQ(ASK(r.e), 'a');
  EXPECT_EQ(r.asked.size(), 2u);
}

TEST(KeyReader, AFieldsTopicWhileItIsEnteredThenTheScreensAgain) {
  Helped r;
  OPENSCREEN(r.e, r.screen);
  r.f1();  // on the Pause field: its own topic, the field as the area
  EXPECT_EQ(ACCEPT(r.e), 1);
  ASSERT_EQ(r.asked.size(), 1u);
  EXPECT_EQ(r.asked[0], "HLP_FORM");
  EXPECT_EQ(r.rows[0], r.e.top()->top_row + 1);
  r.e.set_default_topic("DEFAULT");
  OPENSCREEN(r.e, r.bare);
  EXPECT_EQ(r.e.current_topic(), "DEFAULT");
  r.e.close_top();
  EXPECT_EQ(r.e.current_topic(), "HLP_FORM");
  r.e.close_top();
  EXPECT_EQ(r.e.current_topic(), "DEFAULT");
}

TEST(KeyReader, WithoutATopicF1IsAnOrdinaryKey) {
  Helped r;
  OPENSCREEN(r.e, r.bare);
  r.f1();
  EXPECT_EQ(ASK(r.e), kKeyF1);
  EXPECT_TRUE(r.asked.empty());
}

TEST(KeyReader, AnExitKeyReadsAsEnterAndStaysTheLastKey) {
  Helped r;
  r.e.add_exit_keys(kKeyEsc, kKeyEsc);
  r.esc();
  EXPECT_EQ(ASK(r.e), kKeyEnter);
  EXPECT_EQ(LASTKEY(r.e), kKeyEsc);
  EXPECT_TRUE(r.e.keys().exit_flag);
  r.enter();
  EXPECT_EQ(ASK(r.e), kKeyEnter);
  EXPECT_FALSE(r.e.keys().exit_flag);
}

TEST(KeyReader, TheProgramStopScreenIsDrawnThroughTheColourMap) {
  ScreenRig r;
  r.finish_global();
  std::string map;
  // White becomes yellow, blue becomes red (entries 0..7 serve the backgrounds too).
  for (int i = 0; i < 16; ++i) map += static_cast<char>(i == 15 ? 14 : i == 1 ? 4 : i);
  r.e.set_colour_map(map);
  uint8_t seen = 0;
  r.tp.keyboard.on_idle = [&r, &seen] {
    seen = r.attr(10, 16);
    r.enter();
  };
  values::stop_screen(r.m, "TEST");
  EXPECT_EQ(seen, 0x4E);  // drawn in 0x1F
}

TEST(NumLock, SavedAndPutBackUnderSwitchLOnly) {
  ScreenRig r;
  r.finish_global();
  r.e.set_num_lock(true);  // switch L not given: left alone
  EXPECT_EQ(r.tp.keyboard.shift & platform::kNumLock, 0);
  r.m.switches.slots[4] = "Y";  // L
  for (int i = 0; i < 11; ++i) r.e.set_num_lock(i % 2 == 0);
  EXPECT_EQ(r.e.keys().num_lock_saved.size(), 10u);
  EXPECT_NE(r.tp.keyboard.shift & platform::kNumLock, 0);
  for (int i = 0; i < 11; ++i) r.e.restore_num_lock();
  EXPECT_EQ(r.tp.keyboard.shift & platform::kNumLock, 0);  // the state before the first save
  EXPECT_TRUE(r.e.keys().num_lock_saved.empty());
}

}  // namespace
}  // namespace kestrel::screen
