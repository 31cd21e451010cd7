// Looking at the next waiting key of the script keyboard without taking it.
#include <gtest/gtest.h>

#include "platform/script_keyboard.h"

namespace kestrel::platform {
namespace {

ScriptKeyboard keyboard(const char* script) {
  ScriptParse p = parse_key_script(script);
  EXPECT_EQ(p.error, "") << script;
  return ScriptKeyboard(p.steps);
}

TEST(KeyboardPeek, GivesTheKeyReadWillGiveAndLeavesItWaiting) {
  ScriptKeyboard kb = keyboard("snap \"A\" PgDn | Home");
  int snaps = 0;
  kb.on_snap = [&] { ++snaps; };
  // peek looks past the snap without running it; the read below is what triggers on_snap.
  WaitingKey next = kb.peek();
  ASSERT_TRUE(next.waiting) << "past the snap";
  EXPECT_EQ(snaps, 0) << "the snap waits for the program to wait for a key";
  EXPECT_EQ(next.key.word(), kb.read().word());
  EXPECT_EQ(next.shift, kLeftShift) << "a capital comes with Shift";
  EXPECT_EQ(kb.peek().key.word(), 0x5100) << "PgDn";
  EXPECT_EQ(kb.read().word(), 0x5100);
  // The | in the script hides Home from peek, but a read goes past it and returns the key. A
  // program that only polls therefore sees an idle keyboard until it really waits for input.
  EXPECT_FALSE(kb.peek().waiting) << "at the hold nothing is waiting";
  EXPECT_EQ(kb.read().word(), 0x4700) << "Home";
  EXPECT_FALSE(kb.peek().waiting) << "nothing left";
}

}  // namespace
}  // namespace kestrel::platform
