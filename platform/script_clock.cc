/*
 * Reads a start time from text and computes the scripted clock's time from it. now() keeps no
 * running date: on each call it adds the whole elapsed time to the start's hundredths of the day,
 * carries full days into a day number and turns that back into a calendar date.
 */
#include "platform/script_clock.h"

#include <cstdint>
#include <cstdio>

#include "platform/posix_clock.h"

namespace kestrel::platform {

namespace {

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t days_from_civil(int y, int m, int d) {
  // January and February count as the last months of the year before, so a leap day ends its year
  // and the month lengths fit one formula. 2024-03-01 gives era 5, yoe 24, doy 0 and doe 8766:
  // 730485 + 8766 - 719468 = 19783.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

std::optional<DateTime> parse_clock_setting(const std::string& text) {
  DateTime t;
  int used = 0;
  // %n is not counted among the six conversions. "2024-1-01 10:00:00x" has 19 characters but
  // leaves used at 18, so it is refused.
  if (text.size() != 19 || std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &t.year, &t.month, &t.day, &t.hour,
                                       &t.minute, &t.second, &used) != 6 || used != 19)
    return std::nullopt;
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month)) return std::nullopt;
  if (t.hour > 23 || t.minute > 59 || t.second > 59 || t.hour < 0 || t.minute < 0 || t.second < 0) return std::nullopt;
  return t;
}

DateTime ScriptClock::now() {
  // Rounding down happens once, on the total: three ticks give 16 hundredths, not three times 5.
  int64_t elapsed = static_cast<int64_t>(static_cast<double>(ticks_) * 100.0 / kTicksPerSecond);
  int64_t day_hundredths = 24LL * 3600 * 100;
  int64_t start = ((start_.hour * 60LL + start_.minute) * 60 + start_.second) * 100 + start_.hundredths;
  int64_t total = start + elapsed;
  int64_t days = days_from_civil(start_.year, start_.month, start_.day) + total / day_hundredths;
  int64_t in_day = total % day_hundredths;
  DateTime t;
  civil_from_days(days, t.year, t.month, t.day);
  t.hundredths = static_cast<int>(in_day % 100);
  t.second = static_cast<int>(in_day / 100 % 60);
  t.minute = static_cast<int>(in_day / 6000 % 60);
  t.hour = static_cast<int>(in_day / 360000);
  return t;
}

}  // namespace kestrel::platform
