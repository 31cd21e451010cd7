// The one keyboard wait: the blank timer with its limit, the wake key, the
// idle time of key scripts, the idle procedure and error 62, break
// policies, and the marks a headless snapshot carries.
#include <gtest/gtest.h>

#include <string>

#include "platform/script_clock.h"
#include "platform/script_keyboard.h"
#include "platform/snapshot.h"
#include "runtime/values/keyboard_wait.h"
#include "runtime/values/program_end.h"
#include "tests/screen/screen_rig.h"

namespace kestrel::screen {
namespace {

using values::BreakPolicy;

// A machine whose keyboard and clock are a key script's.
struct ScriptedWait {
  test::TestPlatform tp;
  platform::ScriptKeyboard keyboard;
  platform::ScriptClock clock{platform::DateTime{}};
  // The script's keyboard and clock take the place of the test platform's own; the rest is shared
  // with it. The platform refers to the members above and the machine to the platform, so the
  // declaration order matters.
  platform::Platform p{tp.console, keyboard, clock, tp.posix_files, tp.signals, tp.env, tp.devices};
  values::Machine m{p};
  std::vector<bool> blanked_at_snap;

  explicit ScriptedWait(const std::string& script) : keyboard(platform::parse_key_script(script).steps) {
    // Time moves only when the script reads a key or idles, so long waits finish at once. These
    // callbacks hold this, so the object must stay where it was built.
    keyboard.on_key_read = [this] { clock.advance(); };
    keyboard.on_idle_time = [this](uint32_t ticks) { clock.advance(ticks); };
    keyboard.on_snap = [this] { blanked_at_snap.push_back(tp.console.blanked()); };
    keyboard.signals = &tp.signals;
  }
};

TEST(KeyboardWait, BlanksAfterTheLimitAndDiscardsTheWakeKey) {
  struct Case {
    const char* name;
    const char* script;
    uint32_t limit;
    bool blanked;
  } cases[] = {
      {"ten minutes pass", "idle:600 snap Enter \"a\"", 10920, true},
      {"less than the limit", "idle:500 snap \"a\"", 10920, false},
      {"blanking off", "idle:3600 snap \"a\"", 0, false},
      {"a shorter limit", "idle:61 snap Enter \"a\"", 1092, true},
  };
  // Limits are in ticks, 18.2 to the second: 600 seconds reach 10920 exactly and blank the screen,
  // while 500 seconds are 9100 and do not. A limit of 0 turns blanking off. Where the screen
  // blanks, Enter only wakes it, and the same call goes on waiting and returns 'a'.
  for (const Case& c : cases) {
    ScriptedWait w(c.script);
    w.m.keyboard_wait.blank_limit = c.limit;
    EXPECT_EQ(values::wait_for_key(w.m, BreakPolicy::StopScreen).ch, 'a') << c.name;
    ASSERT_EQ(w.blanked_at_snap.size(), 1u) << c.name;
    EXPECT_EQ(w.blanked_at_snap[0], c.blanked) << c.name;
    EXPECT_FALSE(w.tp.console.blanked()) << c.name;
    EXPECT_FALSE(w.m.keyboard_wait.blanked) << c.name;
  }
}

TEST(KeyboardWait, BlankLimitFromTheSwitch) {
  struct Case {
    const char* v;
    uint32_t ticks;
  } cases[] = {{"", 10920}, {" ", 10920}, {"0", 0}, {"5", 5460}, {"60", 65520}, {"61", 65520}, {"999", 65520}};
  // The switch counts minutes of 1092 ticks, so 5 gives 5460. Empty or blank means ten minutes,
  // and values above 60 are held at 60.
  for (const Case& c : cases) EXPECT_EQ(values::blank_limit_from_switch(c.v), c.ticks) << c.v;
}

TEST(KeyboardWait, IdleTimeInAScriptIsWholeSeconds) {
  EXPECT_EQ(platform::parse_key_script("idle:60").steps.at(0).ticks, 1092u);
  // Zero, a missing number, a fraction, text and one second more than a day are all refused.
  for (const char* wrong : {"idle:0", "idle:", "idle:1.5", "idle:86401", "idle:x"})
    EXPECT_NE(platform::parse_key_script(wrong).error.find("line 1: idle wants whole seconds"), std::string::npos)
        << wrong;
}

TEST(KeyboardWait, BreakPolicies) {
  {
    ScriptedWait w("break | \"a\"");
    EXPECT_EQ(values::wait_for_key(w.m, BreakPolicy::Ignore).ch, 'a');
    // An ignored break is not consumed: it is still pending after the key has been returned.
    EXPECT_TRUE(w.tp.signals.break_pending());
  }
  {
    ScriptedWait w("break | \"a\"");
    try {
      values::wait_for_key(w.m, BreakPolicy::EndProgram);
      // Without this line a wait that returned normally would skip the catch block and the test
      // would pass.
      ADD_FAILURE() << "the program did not end";
    } catch (const values::ProgramEnd& end) {
      EXPECT_EQ(end.exit_code, 0);
      EXPECT_EQ(w.m.error_code, values::kControlBreakAbort);
    }
  }
}

TEST(KeyboardWait, TheIdleProcedureRunsWhileWaitingAndRefusesAsk) {
  ScreenRig r;
  // Starts at -1 so that an idle procedure that never ran cannot be mistaken for one whose ASK set
  // no error.
  int ran = 0, ask_code = -1;
  const auto idle = r.procedure("IDLE", 0, nullptr, [&](values::Machine& m) {
    ++ran;
    ASK(r.e);
    ask_code = m.error_code;
    // The key is pressed only after the inner ASK has been refused, so the outer ASK can get it
    // only by running the procedure first, and one run is enough.
    r.key(0x1E, 'a');
  });
  r.finish_global();
  r.m.keyboard_wait.idle_procedure = idle.record;
  EXPECT_EQ(ASK(r.e), 'a');
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(ask_code, 62);
  EXPECT_EQ(r.m.error_code, 62);  // left by the refused ASK; the caller's own ASK sets nothing
}

TEST(Snapshot, FirstLineCarriesBeepsAndTheBlankedMark) {
  ScreenRig r;
  // The 27 characters include the line end, which proves that neither mark is written when there
  // are no beeps and the screen is not blanked.
  EXPECT_EQ(platform::snapshot(r.tp.console, 1).substr(0, 27), "screen 1 cursor 1 1 normal\n");
  BEEP(r.e);
  BEEP(r.e);
  r.tp.console.blank();
  EXPECT_EQ(platform::snapshot(r.tp.console, 2).substr(0, 43), "screen 2 cursor 1 1 normal beeps 2 blanked\n");
}

}  // namespace
}  // namespace kestrel::screen
