/*
 * Pins the message table that the reports draw on. error_message gives an empty text for codes
 * outside 1 to 72 and for the gap at 28, while error_text agrees with it inside the table but
 * names codes above 72 as unknown.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runtime/values/errors.h"

namespace kestrel::values {
namespace {

TEST(ErrorTable, MessagesSitAtTheirCodes) {
  struct Case { int code; const char* message; };
  const Case cases[] = {{0, ""},
                        {1, "INVALID FUNCTION NUMBER"},
                        {14, "UNKNOWN DOS ERROR"},
                        {18, "NO MORE FILES"},
                        {19, "MODULE NOT FOUND"},
                        {27, "DATA FILE DOES NOT MATCH PROGRAM"},
                        {28, ""},
                        {29, "RETURN LOCATION WOULD BE OVERLAID"},
                        {46, "KEY FILE MUST BE REBUILT"},
                        {52, " HAS COMPILE ERRORS"},
                        {67, "FILE OPENED READ-ONLY"},
                        {72, "RUN TIME HALT"},
                        {73, ""},
                        {1000, ""},
                        {-1, ""}};
  // Compares characters, not pointers, and takes the blank at the start of message 52 as part of
  // it.
  for (const Case& c : cases) EXPECT_STREQ(error_message(c.code), c.message) << c.code;
}

TEST(ErrorTable, EveryCodeUpTo72ButTheEmptyOneHasItsOwnMessage) {
  std::set<std::string> seen;
  for (int code = 1; code <= 72; ++code) {
    if (code == 28) continue;
    const std::string message = error_message(code);
    EXPECT_FALSE(message.empty()) << code;
    // insert reports false for a text that is already in the set, so a message entered twice fails
    // at its second code.
    EXPECT_TRUE(seen.insert(message).second) << code << " repeats " << message;
  }
}

TEST(ErrorTable, ErrorTextIsUnknownAbove72) {
  struct Case { int code; const char* text; };
  // 72 and 73 stand on either side of the table's end.
  const Case cases[] = {{0, ""}, {28, ""}, {40, "CREATES DUPLICATE KEY"}, {72, "RUN TIME HALT"},
                        {73, "UNKNOWN ERROR"}, {1014, "UNKNOWN ERROR"}};
  for (const Case& c : cases) EXPECT_EQ(error_text(c.code), c.text) << c.code;
}

}  // namespace
}  // namespace kestrel::values
