// Day numbers and time numbers: the Int32 forms in which the run-time keeps
// dates and times, and the conversions to and from calendar parts.
//
// A date is the number of days since 28 December 1800: 1 January 1801 is 4
// and 31 December 2099 is 109,211. Only 4..109,211 are dates; every other
// number (0 above all) is "no date". Leap years are the years divisible by 4
// except 1900; years 1801..2099 are accepted, and a year below 100 means
// 1900 plus that year.
//
// A time is hundredths of a second since midnight plus 1: 00:00:00.00 is 1
// and 23:59:59.99 is 8,640,000. Only 1..8,640,000 are times; 0 is "no time".
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kestrel::values {

constexpr int32_t kFirstDay = 4;         // 1 January 1801
constexpr int32_t kLastDay = 109211;     // 31 December 2099
constexpr int32_t kLastTime = 8640000;   // 23:59:59.99

bool is_leap_year(int year);
int days_in_month(int year, int month);  // 0 for a month outside 1..12

// The day number of a calendar date, or 0 when it is no valid date.
int32_t day_number(int year, int month, int day);
// The calendar date of a day number; false (parts untouched) for no date.
bool date_of(int32_t day, int& year, int& month, int& day_of_month);

// The time number of a time of day, or 0 when a part is out of range.
int32_t time_number(int hour, int minute, int second, int hundredths);
// The parts of a time number; all parts 0 for a number that is no time.
void time_of(int32_t t, int& hour, int& minute, int& second, int& hundredths);
inline bool is_time(int32_t t) { return t >= 1 && t <= kLastTime; }
inline bool is_day(int32_t d) { return d >= kFirstDay && d <= kLastDay; }

// The system date and time as a day number and a time number.
int32_t today(const platform::DateTime& now);
int32_t now_time(const platform::DateTime& now);

}  // namespace kestrel::values
