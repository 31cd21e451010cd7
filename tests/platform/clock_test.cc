/*
 * Checks the scripted clock against exact times and the system clock only against plausible
 * ranges, since its readings differ from run to run. The scripted clock stands still until advance
 * is called, so each expected time follows from the start time and the number of ticks so far.
 */
#include <gtest/gtest.h>

#include "platform/posix_clock.h"
#include "platform/script_clock.h"

namespace kestrel::platform {
namespace {

bool same(const DateTime& a, const DateTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second && a.hundredths == b.hundredths;
}

TEST(ScriptClock, ReadsItsSetting) {
  auto t = parse_clock_setting("2024-02-29 23:59:58");
  ASSERT_TRUE(t);
  EXPECT_TRUE(same(*t, DateTime{2024, 2, 29, 23, 59, 58, 0}));
  // The last entry has the same 19 characters as a valid setting, so a check of the length alone
  // would let it through.
  for (const char* bad : {"2023-02-29 10:00:00", "2024-13-01 10:00:00", "2024-01-01 24:00:00", "2024-01-01 10:60:00",
                          "2024-01-01", "2024-01-01 10:00:00x", "2024/01/01 10:00:00", "", "2024-1-01 10:00:000"})
    EXPECT_FALSE(parse_clock_setting(bad)) << bad;
}

TEST(ScriptClock, MovesOneTickPerAdvanceAcrossDayMonthAndYearEnds) {
  ScriptClock clock(DateTime{2024, 12, 31, 23, 59, 59, 90});
  EXPECT_EQ(clock.ticks(), 0u);
  EXPECT_TRUE(same(clock.now(), DateTime{2024, 12, 31, 23, 59, 59, 90}));
  EXPECT_TRUE(same(clock.now(), clock.now()));  // reading does not move it
  clock.advance();                               // 1/18.2065 s = 5.49 hundredths
  EXPECT_EQ(clock.ticks(), 1u);
  EXPECT_TRUE(same(clock.now(), DateTime{2024, 12, 31, 23, 59, 59, 95}));
  clock.advance();
  // Two ticks are 10.98 hundredths: 59.90 s becomes 60.0098 s, which carries into the new year and
  // shows as 0 hundredths.
  EXPECT_TRUE(same(clock.now(), DateTime{2025, 1, 1, 0, 0, 0, 0}));
  clock.advance(1573042);  // a day of ticks (86400 s x 18.2065)
  EXPECT_EQ(clock.now().day, 2);
  EXPECT_EQ(clock.now().month, 1);

  ScriptClock leap(DateTime{2024, 2, 28, 23, 59, 59, 99});
  leap.advance();
  // 99 + 5.49 = 104.49 hundredths, so one second is carried and 4 remain.
  EXPECT_TRUE(same(leap.now(), DateTime{2024, 2, 29, 0, 0, 0, 4}));
}

TEST(PosixClock, GivesARealDateAndATickThatDoesNotGoBack) {
  PosixClock clock;
  DateTime t = clock.now();
  EXPECT_GE(t.year, 2024);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31);
  EXPECT_TRUE(t.hundredths >= 0 && t.hundredths < 100);
  uint32_t a = clock.ticks();
  uint32_t b = clock.ticks();
  // Equal values are allowed because both reads can fall within one tick.
  EXPECT_GE(b, a);
}

}  // namespace
}  // namespace kestrel::platform
