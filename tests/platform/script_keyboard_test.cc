/*
 * Tests a keyboard that plays back a written script instead of taking live keys. The first half
 * checks parsing: script text becomes a list of steps (keys with scan code, character and shift
 * state, plus holds, snaps and breaks), or an error naming the line and no steps. The second half
 * plays parsed steps through Rig, which records snapshots and key reads, and checks what
 * key_waiting(), read(), idle() and flush() each do at a step that is not a key. These tests
 * depend on call order, since each call may move the script forward.
 */
#include "platform/script_keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_platform.h"

namespace kestrel::platform {
namespace {

// The check does not stop the test: a script with an error is reported together with its text, and
// the caller goes on with whatever steps came back.
std::vector<ScriptStep> parse_ok(const std::string& text) {
  ScriptParse p = parse_key_script(text);
  EXPECT_EQ(p.error, "") << text;
  return p.steps;
}

// A token that gives no step yields a default step, so the caller's comparisons fail instead of
// indexing an empty vector.
ScriptStep only_key(const std::string& token) {
  auto steps = parse_ok(token);
  EXPECT_EQ(steps.size(), 1u) << token;
  return steps.empty() ? ScriptStep{} : steps[0];
}

TEST(KeyScript, KeyNamesGiveBiosKeysAndShiftState) {
  // A token may also be a numeric key code, and both notations must reach the same key: 0x10F is
  // 256 + 15 = 271, so "0x10F" and "271" both give scan 0x52. A leading zero does not mean octal:
  // "0271" is still 271, not 185.
  struct Case {
    const char* token;
    uint8_t scan, ch, shift;
  } cases[] = {
      {"Esc", 0x01, 0x1B, 0},           {"Enter", 0x1C, 0x0D, 0},          {"Backspace", 0x0E, 0x08, 0},
      {"Tab", 0x0F, 0x09, 0},           {"Shift-Tab", 0x0F, 0x00, kLeftShift}, {"Home", 0x47, 0, 0},
      {"Up", 0x48, 0, 0},               {"PgUp", 0x49, 0, 0},              {"Left", 0x4B, 0, 0},
      {"Right", 0x4D, 0, 0},            {"End", 0x4F, 0, 0},               {"Down", 0x50, 0, 0},
      {"PgDn", 0x51, 0, 0},             {"Ins", 0x52, 0, 0},               {"Del", 0x53, 0, 0},
      {"F1", 0x3B, 0, 0},               {"F10", 0x44, 0, 0},               {"F12", 0x86, 0, 0},
      {"Shift-F1", 0x54, 0, kLeftShift}, {"Ctrl-F2", 0x5F, 0, kCtrl},      {"Alt-F12", 0x8C, 0, kAlt},
      {"Ctrl-A", 0x1E, 0x01, kCtrl},    {"Ctrl-Z", 0x2C, 0x1A, kCtrl},     {"Alt-X", 0x2D, 0, kAlt},
      {"Alt-1", 0x78, 0, kAlt},         {"Alt-0", 0x81, 0, kAlt},          {"Ctrl-Enter", 0x1C, 0x0A, kCtrl},
      {"Ctrl-Esc", 0x01, 0x1B, kCtrl},  {"Shift-Esc", 0x01, 0x1B, kLeftShift}, {"Ctrl-PgUp", 0x84, 0, kCtrl},
      {"Ctrl-Left", 0x73, 0, kCtrl},    {"Ctrl-Backspace", 0x0E, 0x7F, kCtrl}, {"Kp*", 0x37, 0x2A, 0},
      {"Kp-", 0x4A, 0x2D, 0},           {"Kp+", 0x4E, 0x2B, 0},            {"Shift-Kp+", 0x4E, 0x2B, kLeftShift},
      {"ctrl-pgdn", 0x76, 0, kCtrl},    {"ESC", 0x01, 0x1B, 0},            {"Space", 0x39, 0x20, 0},
      {"0x10F", 0x52, 0, 0},            {"271", 0x52, 0, 0},               {"0x117", 0x01, 0x1B, kCtrl},
      {"0x801", 0x3B, 0, 0},            {"0x241", 0x1E, 0x01, kCtrl},      {"0x441", 0x1E, 0, kAlt},
      {"0x41", 0x1E, 'A', kLeftShift},  {"0xE0C", 0x88, 0, kLeftShift},    {"0x122", 0x39, 0x20, kCtrl},
      {"0271", 0x52, 0, 0},             {"0X10f", 0x52, 0, 0},             {"127", 0x00, 0x7F, 0},
  };
  for (const auto& c : cases) {
    ScriptStep s = only_key(c.token);
    EXPECT_EQ(s.kind, ScriptStep::Kind::Key) << c.token;
    EXPECT_EQ(s.key.scan, c.scan) << c.token;
    EXPECT_EQ(s.key.ch, c.ch) << c.token;
    EXPECT_EQ(s.shift, c.shift) << c.token;
  }
}

TEST(KeyScript, TextTypesItsCharacters) {
  // In the raw string the backslashes reach the parser as written. Blanks between the quoted texts
  // type nothing, the one inside does. Ten characters give eleven steps, because Œ is typed as O
  // and E.
  auto steps = parse_ok(R"("aZ 1!\"\\" "é" "řŒ")");
  struct Want {
    uint8_t scan, ch, shift;
  } want[] = {
      {0x1E, 'a', 0}, {0x2C, 'Z', kLeftShift}, {0x39, ' ', 0}, {0x02, '1', 0}, {0x02, '!', kLeftShift},
      {0x28, '"', kLeftShift}, {0x2B, '\\', 0}, {0x00, 0x82, 0},  // é typed as a code page 437 character
      {0x13, 'r', 0}, {0x18, 'O', kLeftShift}, {0x12, 'E', kLeftShift},  // ř and Œ as their transliteration
  };
  // Must stop the test on a mismatch: the loop runs over steps and would read past the end of want
  // if there were more of them.
  ASSERT_EQ(steps.size(), std::size(want));
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].key.scan, want[i].scan) << i;
    EXPECT_EQ(steps[i].key.ch, want[i].ch) << i;
    EXPECT_EQ(steps[i].shift, want[i].shift) << i;
  }
}

TEST(KeyScript, CommentsLinesAndControlWords) {
  auto steps = parse_ok("# a whole comment line\nEnter # after a key\n\n|  snap\tbreak \"#not a comment\"\n");
  using K = ScriptStep::Kind;
  // Four steps come before the text (Enter, hold, snap, break), then one for each of the 14
  // characters in it. Inside quotes # is an ordinary character, and the comment and blank lines
  // still count for line numbers.
  ASSERT_EQ(steps.size(), 4u + 14u);
  EXPECT_EQ(steps[0].kind, K::Key);
  EXPECT_EQ(steps[0].line, 2);
  EXPECT_EQ(steps[1].kind, K::Hold);
  EXPECT_EQ(steps[2].kind, K::Snap);
  EXPECT_EQ(steps[3].kind, K::Break);
  EXPECT_EQ(steps[3].line, 4);
  EXPECT_EQ(steps[4].key.ch, '#');
}

TEST(KeyScript, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"Enter\n  Bogus", "line 2: unknown key name Bogus"},
      {"\"open", "line 1: text without its closing quote"},
      {"Esc\n\"a\nb\"", "line 2: text without its closing quote"},
      {"\"\\n\"", "line 1: unknown escape in text (only \\\" and \\\\)"},
      {"\n\n0x999", "line 3: no key gives the key code 0x999"},
      {"0x1F", "line 1: no key gives the key code 0x1F"},
      {"12abc", "line 1: no key gives the key code 12abc"},
      {"0x-1", "line 1: no key gives the key code 0x-1"},
      {"0x+41", "line 1: no key gives the key code 0x+41"},
      {"0x 1", "line 1: no key gives the key code 0x"},
      {"\"€\"", "line 1: text holds a character that types no key"},
      {"\"a😀\"", "line 1: text holds a character that types no key"},
      {"\"a\xff\"", "line 1: text holds a character that types no key"},
      {"\"→\"", "line 1: text holds a control character"},  // the glyph of 0x1A
      {"Shift-A", "line 1: unknown key name Shift-A"},
  };
  for (const auto& c : cases) {
    ScriptParse p = parse_key_script(c.text);
    EXPECT_EQ(p.error, c.error) << c.text;
    EXPECT_TRUE(p.steps.empty()) << c.text;
  }
}

// A keyboard on a parsed script, with its snapshots and breaks recorded.
struct Rig {
  // The hooks capture this, so a Rig has to stay where it was built; a copy's hooks would still
  // write to the original.
  explicit Rig(const std::string& text) : keyboard(parse_ok(text)) {
    keyboard.signals = &signals;
    keyboard.on_snap = [this] { events += "S"; };
    keyboard.on_key_read = [this] { ++reads; };
  }
  // Reads through read(), so it also passes holds and takes snaps on the way to the key.
  std::string take() { return std::string(1, static_cast<char>(keyboard.read().ch)); }
  ScriptKeyboard keyboard;
  test::TestSignals signals;
  std::string events;
  int reads = 0;
};

TEST(ScriptKeyboard, HoldKeepsKeysBackUntilTheProgramWaits) {
  Rig rig("\"ab\" | \"c\" | | \"d\"");
  EXPECT_TRUE(rig.keyboard.key_waiting());
  EXPECT_EQ(rig.take(), "a");
  EXPECT_TRUE(rig.keyboard.key_waiting());
  EXPECT_EQ(rig.take(), "b");
  EXPECT_FALSE(rig.keyboard.key_waiting());  // at the hold
  EXPECT_FALSE(rig.keyboard.key_waiting());  // still, however often asked
  EXPECT_EQ(rig.take(), "c");                // read() waits past it
  EXPECT_FALSE(rig.keyboard.key_waiting());
  rig.keyboard.idle();                       // a reader waiting releases one hold
  EXPECT_FALSE(rig.keyboard.key_waiting());
  rig.keyboard.idle();
  EXPECT_TRUE(rig.keyboard.key_waiting());
  EXPECT_EQ(rig.take(), "d");
  // The hook counts keys delivered; the polls and the two idle() calls add nothing.
  EXPECT_EQ(rig.reads, 4);
}

TEST(ScriptKeyboard, SnapIsTakenWhenTheProgramNextWaits) {
  Rig rig("\"a\" snap \"b\" snap | \"c\" snap");
  EXPECT_EQ(rig.take(), "a");
  EXPECT_TRUE(rig.keyboard.key_waiting());  // asking does not take the snapshot
  EXPECT_EQ(rig.events, "");
  // The snap stands before b, so read() takes it first and then returns the key.
  EXPECT_EQ(rig.take(), "b");
  EXPECT_EQ(rig.events, "S");
  EXPECT_FALSE(rig.keyboard.key_waiting());
  // One idle() does both: it takes the second snap and releases the hold behind it.
  rig.keyboard.idle();
  EXPECT_EQ(rig.events, "SS");
  EXPECT_EQ(rig.take(), "c");
  EXPECT_THROW(rig.keyboard.read(), ScriptExhausted);  // the last snap first, then the end
  EXPECT_EQ(rig.events, "SSS");
}

TEST(ScriptKeyboard, BreakIsRaisedWhenReachedAndHoldsWaitForIt) {
  Rig rig("\"a\" break | Enter");
  EXPECT_EQ(rig.take(), "a");
  EXPECT_FALSE(rig.signals.brk);
  EXPECT_FALSE(rig.keyboard.key_waiting());
  EXPECT_TRUE(rig.signals.brk);
  rig.keyboard.idle();  // the break comes first: nothing is released
  EXPECT_FALSE(rig.keyboard.key_waiting());
  // The flush does not reach past the hold, so Enter is still there once the break is cleared and
  // idle() releases the hold.
  rig.keyboard.flush();  // as the break's stop screen does
  rig.signals.brk = false;
  rig.keyboard.idle();
  EXPECT_TRUE(rig.keyboard.key_waiting());
  EXPECT_EQ(rig.keyboard.read().ch, 0x0D);
}

TEST(ScriptKeyboard, FlushDropsOnlyTheKeysTypedAhead) {
  Rig rig("\"abc\" snap \"d\" | \"e\"");
  EXPECT_EQ(rig.take(), "a");
  // Drops b, c and d, passing over the snap between them, and stops at the hold, so e survives.
  rig.keyboard.flush();
  EXPECT_FALSE(rig.keyboard.key_waiting());
  EXPECT_EQ(rig.take(), "e");
  EXPECT_EQ(rig.events, "S");  // the snap stays
}

TEST(ScriptKeyboard, ShiftedVariantKeysComeWithAMomentWithNothingWaiting) {
  Rig rig("Shift-Enter \"x\" Enter \"y\" Alt-X \"z\"");
  // word() has the scan code in the high byte and the character in the low one. Shift-Enter and
  // Enter both give 0x1C0D, so only shift_state() tells them apart.
  EXPECT_EQ(rig.keyboard.read().word(), 0x1C0D);
  EXPECT_EQ(rig.keyboard.shift_state(), kLeftShift);
  EXPECT_FALSE(rig.keyboard.key_waiting());  // translated as Shift-Enter
  // The pause lasts for a single poll.
  EXPECT_TRUE(rig.keyboard.key_waiting());
  EXPECT_EQ(rig.take(), "x");
  EXPECT_EQ(rig.keyboard.shift_state(), 0);
  EXPECT_EQ(rig.keyboard.read().word(), 0x1C0D);
  EXPECT_TRUE(rig.keyboard.key_waiting());  // plain Enter: no pause
  EXPECT_EQ(rig.take(), "y");
  EXPECT_EQ(rig.keyboard.read().word(), 0x2D00);
  EXPECT_EQ(rig.keyboard.shift_state(), kAlt);
  // Alt-X has a word of its own, 0x2D00, and brings no pause.
  EXPECT_TRUE(rig.keyboard.key_waiting());
  rig.keyboard.set_num_lock(true);
  EXPECT_EQ(rig.keyboard.shift_state(), kAlt | kNumLock);
}

TEST(ScriptKeyboard, AnExhaustedScriptEndsTheRun) {
  Rig rig("\"a\"");
  int ends = 0;
  struct RunEnded {};
  rig.keyboard.on_exhausted = [&] {
    ++ends;
    throw RunEnded{};
  };
  EXPECT_EQ(rig.take(), "a");
  // Polling at the end just answers no; the count of 2 below comes from read() and idle() alone.
  EXPECT_FALSE(rig.keyboard.key_waiting());
  EXPECT_THROW(rig.keyboard.read(), RunEnded);
  EXPECT_THROW(rig.keyboard.idle(), RunEnded);  // waiting with nothing left ends it too
  EXPECT_EQ(ends, 2);

  Rig lax("");
  lax.keyboard.on_exhausted = [] {};  // returns although it must not
  // If the handler returns, read() has no key to give and must throw by itself.
  EXPECT_THROW(lax.keyboard.read(), ScriptExhausted);
}

}  // namespace
}  // namespace kestrel::platform
