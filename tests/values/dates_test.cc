/*
 * Pins the calendar arithmetic at both ends of its range. Dates become day numbers from 4 (1
 * January 1801) to 109211 (31 December 2099), times become one-based hundredths of a second, and 0
 * stands for no valid date or time. Tables of known values fix the scale, and round trips then
 * check that the conversions undo each other.
 */
#include "runtime/values/dates.h"

#include <gtest/gtest.h>

#include <array>

namespace kestrel::values {
namespace {

struct DateCase {
  int year, month, day;
  int32_t number;
};

TEST(DayNumber, CalendarDatesAndTheirLimits) {
  // Two rows give years counted from 1900: 90 yields the number of 1990, and 0 yields 36163, which
  // is 1 January 1900.
  const DateCase cases[] = {
      {1801, 1, 1, 4},          {2099, 12, 31, 109211}, {1990, 1, 5, 69039},  {2000, 3, 1, 72747},
      {90, 1, 5, 69039},        {0, 1, 1, 36163},       {2000, 2, 29, 72746}, {1900, 2, 29, 0},
      {1800, 12, 31, 0},        {2100, 1, 1, 0},        {1990, 13, 1, 0},     {1990, 0, 1, 0},
      {1990, 4, 31, 0},         {1990, 1, 0, 0},        {1804, 2, 29, 1158},  {1803, 2, 29, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(day_number(c.year, c.month, c.day), c.number) << c.year << "-" << c.month << "-" << c.day;
  EXPECT_EQ(day_number(1900, 3, 1) - day_number(1900, 2, 28), 1);  // 1900 has no 29 February
  EXPECT_EQ(day_number(2000, 3, 1) - day_number(2000, 2, 28), 2);
}

// Every day number from the first to the last is the calendar's next day
// after its predecessor, and converts back to itself.
TEST(DayNumber, EveryValidDayRoundTripsAndFollowsItsPredecessor) {
  // Starting from 31 December 1800, one day before the range, makes the loop demand 1 January 1801
  // as its first date.
  int py = 1800, pm = 12, pd = 31;
  for (int32_t n = kFirstDay; n <= kLastDay; ++n) {
    int y, m, d;
    ASSERT_TRUE(date_of(n, y, m, d)) << n;
    ASSERT_EQ(day_number(y, m, d), n);
    bool next_in_month = y == py && m == pm && d == pd + 1;
    bool next_month = d == 1 && pd == days_in_month(py, pm) && ((y == py && m == pm + 1) || (y == py + 1 && m == 1 && pm == 12));
    ASSERT_TRUE(next_in_month || next_month) << n << ": " << y << "-" << m << "-" << d;
    py = y, pm = m, pd = d;
  }
  EXPECT_EQ(py, 2099);
  int y = -1, m = -1, d = -1;
  for (int32_t bad : {0, 3, -5, kLastDay + 1}) EXPECT_FALSE(date_of(bad, y, m, d)) << bad;
  // A refused number leaves the outputs as they were, unlike time_of, which zeroes them.
  EXPECT_EQ(y, -1);
}

TEST(TimeNumber, PartsAndLimits) {
  EXPECT_EQ(time_number(0, 0, 0, 0), 1);
  EXPECT_EQ(time_number(23, 59, 59, 99), kLastTime);
  // 13:05:30 is 47130 seconds, so 4713000 hundredths; 25 more and the one-based start make
  // 4713026.
  EXPECT_EQ(time_number(13, 5, 30, 25), ((13 * 60 + 5) * 60 + 30) * 100 + 25 + 1);
  for (auto [h, m, s, hs] : {std::array{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 100}, {-1, 0, 0, 0}})
    EXPECT_EQ(time_number(h, m, s, hs), 0) << h << ":" << m << ":" << s << "." << hs;
}

TEST(TimeNumber, TimeOfInvertsTimeNumberAndZeroesNoTime) {
  // 6001 is 0:01:00.00 and 360001 is 1:00:00.00, while 4680000 is 12:59:59.99, so the values sit
  // on both sides of a carry.
  for (int32_t t : {1, 2, 100, 6001, 360001, 4680000, kLastTime}) {
    int h, m, s, hs;
    time_of(t, h, m, s, hs);
    EXPECT_EQ(time_number(h, m, s, hs), t);
  }
  for (int32_t bad : {0, kLastTime + 1}) {
    int h = 9, m = 9, s = 9, hs = 9;
    time_of(bad, h, m, s, hs);
    EXPECT_EQ(h + m + s + hs, 0) << bad;
  }
}

TEST(TodayAndNow, FromTheSystemClock) {
  platform::DateTime now{1990, 1, 5, 13, 5, 30, 25};
  EXPECT_EQ(today(now), 69039);
  EXPECT_EQ(now_time(now), time_number(13, 5, 30, 25));
  EXPECT_EQ(today(platform::DateTime{2100, 1, 1}), 0);
}

}  // namespace
}  // namespace kestrel::values
