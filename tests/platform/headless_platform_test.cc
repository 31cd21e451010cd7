/*
 * Runs whole platform sets built from a key script and a clock setting, first passed directly to
 * make_headless_platform and then taken from the environment by make_platform. Reading a key is
 * what drives a scripted run: it moves the clock, takes the snapshots that stand before the key
 * and, when the script is used up, calls the exhausted handler.
 */
#include "platform/headless_platform.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "platform/make_platform.h"
#include "tests/platform/temp_dir.h"

namespace kestrel::platform {
namespace {

// Thrown by the exhausted handler to get out of a read that has no key left to return.
struct RunEnded {};

TEST(HeadlessPlatform, ScriptDrivesKeysClockAndSnapshots) {
  test::TempDir dir;
  std::string error;
  auto set = make_headless_platform("\"a\" snap Enter", "2026-12-22 14:30:00", dir.path() + "/screens", &error);
  ASSERT_TRUE(set) << error;
  Platform& p = set->platform();
  set->set_on_exhausted([] { throw RunEnded{}; });

  EXPECT_EQ(p.keyboard.read().ch, 'a');
  EXPECT_EQ(p.clock.ticks(), 1u);  // one tick per key read
  p.console.write(1, 1, "after a", 0x1E);
  // This read takes the snapshot before it returns Enter, so screen 1 shows the text written after
  // the first key.
  EXPECT_EQ(p.keyboard.read().ch, 0x0D);  // the snap comes first
  EXPECT_EQ(p.clock.ticks(), 2u);
  EXPECT_EQ(p.clock.now().hundredths, 10);  // 2 ticks = 0.1098 s
  p.console.write(1, 1, "the end", 0x1E);
  EXPECT_THROW(p.keyboard.read(), RunEnded);
  // "the end" has as many characters as "after a" and covers it completely, so screen 2 shows
  // nothing of the earlier text.
  set->write_snapshot();  // as the program does at its end

  std::string screens = dir.read("screens");
  EXPECT_EQ(screens.find("screen 1 cursor 1 1 normal\nafter a"), 0u);
  EXPECT_NE(screens.find("screen 2 cursor 1 1 normal\nthe end"), std::string::npos);
  EXPECT_EQ(screens.find("screen 3"), std::string::npos);

  // The platform's file system and devices are the real ones.
  Handle h = kNoHandle;
  // The name is relative, yet the file is looked for under the temporary directory, so the test
  // needs that to be the current directory.
  EXPECT_EQ(p.files.create("OUT.TXT", h), 0);
  EXPECT_EQ(p.files.close(h), 0);
  EXPECT_TRUE(p.files.exists(dir.path() + "/OUT.TXT"));
}

TEST(HeadlessPlatform, RefusesBadScriptsAndClocks) {
  std::string error;
  EXPECT_FALSE(make_headless_platform("Enter\nWhat", "", "", &error));
  EXPECT_EQ(error, "key script, line 2: unknown key name What");
  EXPECT_FALSE(make_headless_platform("Enter", "22.12.2026", "", &error));
  EXPECT_EQ(error, "KESTREL_CLOCK must be \"YYYY-MM-DD HH:MM:SS\", not \"22.12.2026\"");
  // An empty clock setting is not an error: the set then runs on the real time.
  auto real_clock = make_headless_platform("Enter", "", "", &error);
  ASSERT_TRUE(real_clock);
  EXPECT_GE(real_clock->platform().clock.now().year, 2024);
}

TEST(MakePlatform, KestrelScriptChoosesTheHeadlessSet) {
  test::TempDir dir;
  dir.write("keys.txt", "\"x\"  # one key\n");
  ::setenv("KESTREL_SCRIPT", (dir.path() + "/keys.txt").c_str(), 1);
  ::setenv("KESTREL_CLOCK", "2026-01-02 03:04:05", 1);
  std::string error;
  auto set = make_platform(&error);
  ASSERT_TRUE(set) << error;
  EXPECT_NE(dynamic_cast<HeadlessPlatform*>(set.get()), nullptr);
  EXPECT_EQ(set->platform().clock.now().minute, 4);
  EXPECT_EQ(set->platform().keyboard.read().ch, 'x');

  ::setenv("KESTREL_SCRIPT", (dir.path() + "/none.txt").c_str(), 1);
  // A script that is named but cannot be read is an error, with no fall back to the terminal.
  EXPECT_FALSE(make_platform(&error));
  EXPECT_EQ(error, "cannot read the key script " + dir.path() + "/none.txt");
  ::unsetenv("KESTREL_SCRIPT");
  ::unsetenv("KESTREL_CLOCK");
  if (::isatty(STDIN_FILENO) == 0) {  // as under the test runner: no terminal to fall back to
    EXPECT_FALSE(make_platform(&error));
    EXPECT_EQ(error, "standard input and output must be a terminal (or set KESTREL_SCRIPT for a scripted run)");
  }
}

}  // namespace
}  // namespace kestrel::platform
