/*
 * Checks date and time pictures in both directions: day or time numbers are formatted to text, and
 * text is read back to numbers. Most cases are tables of a notation, a value and a shown text,
 * handed to the shared helpers that do the comparing. Day numbers run from 4 to 109211 and time
 * numbers from 1 to 8640000; zero stands for no date or no time. The round-trip tests then join
 * the two directions, with values limited to what the format's text can carry.
 */
#include <gtest/gtest.h>

#include "runtime/values/dates.h"
#include "runtime/values/picture.h"
#include "tests/values/picture_test_support.h"

namespace kestrel::values {
namespace {

using test::defmt;
using test::expect_deformats;
using test::expect_formats;
using test::fmt;

// Values travel as decimal text, so the numbers from day_number and time_number are converted
// before they enter a table.
std::string n(int32_t v) { return std::to_string(v); }
std::string t(int h, int m, int s = 0) { return n(time_number(h, m, s, 0)); }

// 4 is 1 January 1801 and 109211 is 31 December 2099. Numbers outside that range, and text that is
// no number, show the bare separators; a fraction is dropped.
TEST(DatePicture, FormatOneShowsMonthWithoutLeadingZero) {
  expect_formats({
      {"d1/", "69039", " 1/05/90"},
      {"d1/", "72747", " 3/01/00"},
      {"d1/", "4", " 1/01/01"},
      {"d1/", "109211", "12/31/99"},
      {"d1/", "0", "  /  /  "},
      {"d1/", "3", "  /  /  "},
      {"d1/", "109212", "  /  /  "},
      {"d1/", "-69039", "  /  /  "},
      {"d1/", "junk", "  /  /  "},
      {"d1/b", "0", "        "},
      {"d1/b", "3", "  /  /  "},  // not zero: no date, so the template
      {"d1/", "69039.75", " 1/05/90"},
  });
}

// A leading zero turns blank for a numeric month or day at the start of the field, but a year
// there keeps it, as in 05/01/05. In d4 the text closes up after a short month name and the blanks
// go to the end, keeping 18 characters.
TEST(DatePicture, EveryFormat) {
  std::string jan5 = "69039";
  std::string may5 = n(day_number(1990, 5, 5));
  std::string sep9 = n(day_number(2001, 9, 30));
  expect_formats({
      {"d2", jan5, " 1/05/1990"},
      {"d3", jan5, "JAN 05,1990"},
      {"d4", jan5, "January 05, 1990  "},
      {"d4", may5, "May 05, 1990      "},
      {"d4", sep9, "September 30, 2001"},
      {"d4", n(day_number(1990, 11, 1)), "Novenber 01, 1990 "},
      {"d5", jan5, " 5/01/90"},
      {"d6.", jan5, " 5.01.1990"},
      {"d7", jan5, " 5-JAN-90"},
      {"d8", sep9, "30-SEP-2001"},
      {"d9", jan5, "90/01/05"},
      {"d9", n(day_number(2005, 1, 5)), "05/01/05"},
      {"d10", jan5, "1990/01/05"},
      {"d11", jan5, "900105"},
      {"d11", n(day_number(2005, 1, 5)), "050105"},
      {"d12", jan5, "19900105"},
      {"d3", "0", "      ,    "},
  });
}

// The picture sets the order of the parts, not the exact punctuation: d1/ also takes 1-5-90.
// Two-digit years mean 19xx. Month names match in either case but must be complete for the format,
// so "Janu" gives 0, as do a missing year and a year past 2099.
TEST(DatePicture, DeformatReadsEachFormatsOrder) {
  expect_deformats({
      {"d1/", "69039", " 1/05/90"},
      {"d1/", "69039", "1/5/1990"},
      {"d1/", "69039", " \t\r\n1-5-90"},
      {"d1/", "0", "13/45/90"},
      {"d1/", "0", "2/29/00x"},   // 1900 is no leap year
      {"d1/", "0", "  /  /  "},
      {"d1/", "0", "1/5"},
      {"d1/", "0", "1/5/2100"},
      {"d2", "72746", " 2/29/2000"},
      {"d5", "69039", " 5/01/90"},
      {"d6.", "69039", "5.1.1990"},
      {"d9", "69039", "90/01/05"},
      {"d10", "69039", "1990/01/05"},
      {"d11", "69039", "900105"},
      {"d12", "69039", "19900105"},
      {"d3", "69039", "JAN 05,1990"},
      {"d3", "69039", "jan 5 90"},
      {"d3", "0", "JUX 05,1990"},
      {"d4", "69039", "january 05, 1990"},
      {"d4", "0", "Janu 05, 1990"},
      {"d7", "69039", " 5-Jan-90"},
      {"d8", "69039", "5 jan 1990"},
  });
}

// Every format reads back what it shows, for dates its years can carry.
TEST(DatePicture, EveryFormatRoundTrips) {
  // 36221 and 36222 are 28 February and 1 March 1900, neighbours because 1900 has no 29 February.
  const int32_t long_years[] = {4, 36221, 36222, 69039, 72747, day_number(2099, 1, 1), 109211};
  // Two-digit years read back as 19xx, so these days stay between 1900 and 1999; 36163 is 1
  // January 1900.
  const int32_t short_years[] = {36163, 36221, 36222, 69039, day_number(1999, 12, 31)};
  for (int format = 1; format <= 12; ++format) {
    bool two_digit = format == 1 || format == 5 || format == 7 || format == 9 || format == 11;
    std::string notation = "d" + std::to_string(format);
    for (int32_t day : two_digit ? std::vector<int32_t>(std::begin(short_years), std::end(short_years))
                                 : std::vector<int32_t>(std::begin(long_years), std::end(long_years)))
      EXPECT_EQ(defmt(notation, fmt(notation, n(day))), n(day)) << notation << " " << fmt(notation, n(day));
  }
}

// Time number 1 is midnight and shows as 24:00. Without seconds, 0:00:30 also shows as 24:00,
// while t4 can tell the two apart.
TEST(TimePicture, FormatsAndMidnight) {
  expect_formats({
      {"t1", "1", "24:00"},
      {"t1", t(0, 0, 30), "24:00"},
      {"t1", t(0, 5), " 0:05"},
      {"t1", t(9, 30), " 9:30"},
      {"t1", t(13, 5), "13:05"},
      {"t1", t(23, 59, 59), "23:59"},
      {"t1", "0", "  :  "},
      {"t1", "8640001", "  :  "},
      {"t1b", "0", "     "},
      {"t2", "1", "2400"},
      {"t2", t(9, 5), "0905"},
      {"t3", "1", "12:00AM"},
      {"t3", t(0, 5), "12:05AM"},
      {"t3", t(9, 0), " 9:00AM"},
      {"t3", t(12, 30), "12:30PM"},
      {"t3", t(13, 5), " 1:05PM"},
      {"t3", "0", "  :    "},
      {"t4", "1", "24:00:00"},
      {"t4", t(0, 0, 30), " 0:00:30"},
      {"t4", t(23, 59, 59), "23:59:59"},
      {"t4.", t(7, 8, 9), " 7.08.09"},
  });
}

// Midnight has to be written 24:00 in t1; " 0:00" gives 0, no time. In t3 a missing AM or PM
// counts as AM, so 12:30 alone is half past midnight.
TEST(TimePicture, Deformat) {
  expect_deformats({
      {"t1", "1", "24:00"},
      {"t1", "0", "  :  "},
      {"t1", "0", " 0:00"},
      {"t1", t(0, 5), " 0:05"},
      {"t1", t(13, 5), "13:05"},
      {"t1", "0", "25:00"},
      {"t1", "0", "12:60"},
      {"t2", t(9, 5), "0905"},
      {"t2", "1", "2400"},
      {"t3", "1", "12:00AM"},
      {"t3", t(12, 30), "12:30PM"},
      {"t3", t(13, 5), " 1:05pm"},
      {"t3", t(1, 5), " 1:05"},
      {"t3", t(0, 30), "12:30"},
      {"t4", t(13, 5, 30), "13:05:30"},
      {"t4", "1", "24:00:00"},
      {"t4", "0", "10:00:61"},
  });
}

// Whole minutes are used because t1 to t3 drop the seconds. The hours lie on both sides of
// midnight and noon, where the 12-hour form changes its suffix.
TEST(TimePicture, EveryFormatRoundTripsWholeMinutes) {
  for (const char* notation : {"t1", "t2", "t3", "t4"})
    for (auto [h, m] : {std::pair{0, 0}, {0, 1}, {9, 59}, {11, 59}, {12, 0}, {12, 1}, {13, 0}, {23, 59}})
      EXPECT_EQ(defmt(notation, fmt(notation, t(h, m))), t(h, m)) << notation << " " << h << ":" << m;
}

}  // namespace
}  // namespace kestrel::values
