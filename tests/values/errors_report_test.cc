/*
 * Checks the text that fatal_report builds, without raising anything. Its four lines hold version
 * with date and time, the detail, the error code and the system error, and each case sets the
 * clock or the last system error on a fresh rig before picking out one line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/values/errors.h"
#include "runtime/values/machine.h"
#include "tests/values/errors_rig.h"

namespace kestrel::values {
namespace {

std::vector<std::string> lines_of(const std::string& report) {
  std::vector<std::string> lines;
  size_t at = 0;
  // Text after the last CR LF is not collected as a line; it leaves the position short of the end,
  // which the check below reports.
  for (size_t end; (end = report.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(report.substr(at, end - at));
  EXPECT_EQ(at, report.size()) << "report does not end with CR LF";
  return lines;
}

TEST(FatalReport, FourLinesEndedByCrLf) {
  test::ErrorsRig rig;
  rig.files.set_last_error(36, 36);
  EXPECT_EQ(fatal_report(rig.m, "ERROR IN OPEN C:\\ADDRESS.DAT", kInvalidDataFile),
            "KESTREL 1.0 12/22/26  2:30 PM\r\n"
            "ERROR IN OPEN C:\\ADDRESS.DAT\r\n"
            "ERROR CODE:36 INVALID DATA FILE\r\n"
            "DOS ERROR :0 \r\n");
}

TEST(FatalReport, DateAndTimeOfTheFirstLine) {
  struct Case { platform::DateTime t; const char* first; };
  // The hour turns to twelve-hour form but midnight stays 0. Month and hour are padded with a
  // blank, day and minute with a zero, and 2000 shortens to 00.
  const Case cases[] = {
      {{2026, 12, 22, 0, 5}, "KESTREL 1.0 12/22/26  0:05 AM"},
      {{2026, 12, 22, 9, 30}, "KESTREL 1.0 12/22/26  9:30 AM"},
      {{2026, 12, 22, 12, 0}, "KESTREL 1.0 12/22/26 12:00 PM"},
      {{2026, 12, 22, 13, 7}, "KESTREL 1.0 12/22/26  1:07 PM"},
      {{2026, 12, 22, 23, 59}, "KESTREL 1.0 12/22/26 11:59 PM"},
      {{2000, 1, 5, 11, 59}, "KESTREL 1.0  1/05/00 11:59 AM"},
  };
  for (const Case& c : cases) {
    test::ErrorsRig rig;
    rig.tp.clock.time = c.t;
    EXPECT_EQ(lines_of(fatal_report(rig.m, "", kInvalidData)).at(0), c.first);
  }
}

TEST(FatalReport, TheOperatingSystemLine) {
  struct Case { int code, os, extended; const char* line; };
  // A system error equal to the code on the line above shows as 0, and the extended number is the
  // one printed, 32 rather than 5. Numbers from 19 up must not pick up the run-time's own
  // messages: 19 would otherwise read "MODULE NOT FOUND".
  const Case cases[] = {
      {kSharingViolation, 5, 32, "DOS ERROR :32 SHARING VIOLATION"},
      {kAccessDenied, 5, 32, "DOS ERROR :32 SHARING VIOLATION"},
      {kAccessDenied, 5, 5, "DOS ERROR :0 "},
      {kFileNotFound, 2, 2, "DOS ERROR :0 "},
      {kInvalidDataFile, 3, 3, "DOS ERROR :3 PATH NOT FOUND"},
      {kInvalidDataFile, 18, 18, "DOS ERROR :18 NO MORE FILES"},
      {kInvalidDataFile, 19, 19, "DOS ERROR :19 UNKNOWN DOS ERROR"},
      {kInvalidDataFile, 87, 87, "DOS ERROR :87 UNKNOWN DOS ERROR"},
      {kInvalidDataFile, 0, 0, "DOS ERROR :0 "},
  };
  for (const Case& c : cases) {
    test::ErrorsRig rig;
    rig.files.set_last_error(c.os, c.extended);
    EXPECT_EQ(lines_of(fatal_report(rig.m, "", c.code)).at(3), c.line) << c.code << " " << c.os;
  }
}

TEST(FatalReport, TheErrorCodeLine) {
  struct Case { int code; const char* line; };
  // Code 28 belongs to the table with an empty message, so nothing follows its number, while 0 and
  // codes above 72 count as internal errors.
  const Case cases[] = {
      {kKeyFileMustBeRebuilt, "ERROR CODE:46 KEY FILE MUST BE REBUILT"},
      {28, "ERROR CODE:28 "},
      {kRunTimeHalt, "ERROR CODE:72 RUN TIME HALT"},
      {73, "ERROR CODE:73 ** INTERNAL ERROR **"},
      {kFileEngineInconsistency, "ERROR CODE:1014 ** INTERNAL ERROR **"},
      {0, "ERROR CODE:0 ** INTERNAL ERROR **"},
  };
  for (const Case& c : cases) {
    test::ErrorsRig rig;
    EXPECT_EQ(lines_of(fatal_report(rig.m, "PARAMETER 2", c.code)).at(2), c.line);
  }
}

}  // namespace
}  // namespace kestrel::values
