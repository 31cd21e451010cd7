/*
 * Converts calendar dates and times of day to single integers and back. new_year() gives the day
 * number that starts a year; day_number() adds the position within that year, while date_of()
 * looks for the year whose span holds the day and then walks its months. Parts that form no valid
 * date or time give 0, which lies outside both ranges.
 */
#include "runtime/values/dates.h"

namespace kestrel::values {
namespace {

constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The day number of 1 January of a year in 1801..2099.
int32_t new_year(int year) { return (year - 1801) * 1461 / 4 + 1 + (year <= 1900 ? 3 : 2); }

}  // namespace

bool is_leap_year(int year) { return year % 4 == 0 && year != 1900; }

int days_in_month(int year, int month) {
  if (month < 1 || month > 12) return 0;
  return kMonthDays[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
}

int32_t day_number(int year, int month, int day) {
  if (year >= 0 && year < 100) year += 1900;
  if (year < 1801 || year > 2099) return 0;
  // days_in_month() gives 0 for a month outside 1..12, so a bad month fails here, before it can
  // index kDaysBefore.
  if (day < 1 || day > days_in_month(year, month)) return 0;
  return new_year(year) - 1 + kDaysBefore[month - 1] + day + (month > 2 && is_leap_year(year) ? 1 : 0);
}

bool date_of(int32_t day, int& year, int& month, int& day_of_month) {
  if (!is_day(day)) return false;
  // This estimate can be a year off, and the loops below settle it: day 36528 (1 January 1901)
  // first gives 1900, then new_year(1901) = 36528 moves it on.
  int y = 1801 + (day - kFirstDay) * 4 / 1461;
  if (y > 2099) y = 2099;
  while (y > 1801 && new_year(y) > day) --y;
  while (y < 2099 && new_year(y + 1) <= day) ++y;
  int rest = day - new_year(y) + 1;  // 1-based day of the year
  int m = 1;
  while (m < 12 && rest > days_in_month(y, m)) rest -= days_in_month(y, m++);
  year = y;
  month = m;
  day_of_month = rest;
  return true;
}

int32_t time_number(int hour, int minute, int second, int hundredths) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || hundredths < 0 ||
      hundredths > 99)
    return 0;
  return ((hour * 60 + minute) * 60 + second) * 100 + hundredths + 1;
}

void time_of(int32_t t, int& hour, int& minute, int& second, int& hundredths) {
  if (!is_time(t)) {
    hour = minute = second = hundredths = 0;
    return;
  }
  // 8,640,000 becomes 8,639,999 and splits into 99, 59, 59 and 23.
  int32_t n = t - 1;
  hundredths = n % 100;
  n /= 100;
  second = n % 60;
  n /= 60;
  minute = n % 60;
  hour = n / 60;
}

int32_t today(const platform::DateTime& now) { return day_number(now.year, now.month, now.day); }

int32_t now_time(const platform::DateTime& now) {
  return time_number(now.hour, now.minute, now.second, now.hundredths);
}

}  // namespace kestrel::values
