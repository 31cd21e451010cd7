// Helpers for picture tests: format and deformat straight from a notation.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "runtime/values/picture.h"

namespace kestrel::values::test {

// A notation that compiles to nothing fails the test without ending it; the "s1" picture then
// stands in, so that callers do not pass on the pointer of an empty vector.
inline std::vector<uint8_t> must_compile(const std::string& notation) {
  auto r = compile_picture(notation);
  EXPECT_FALSE(r.empty()) << "notation " << notation;
  if (r.empty()) r = compile_picture("s1");
  return r;
}

inline std::string fmt(const std::string& notation, const std::string& value) {
  Locale locale;
  // The compiled picture is a temporary that lives until the end of this full expression, so its
  // pointer is good for the call and no longer.
  return picture_format(locale, must_compile(notation).data(), value);
}

inline std::string defmt(const std::string& notation, const std::string& shown) {
  Locale locale;
  return picture_deformat(locale, must_compile(notation).data(), shown);
}

// One row serves both directions: shown is the expected result in expect_formats and the input in
// expect_deformats.
struct FormatCase {
  std::string notation, value, shown;
};

inline void expect_formats(const std::vector<FormatCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(fmt(c.notation, c.value), c.shown) << c.notation << " <- \"" << c.value << "\"";
}

inline void expect_deformats(const std::vector<FormatCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(defmt(c.notation, c.shown), c.value) << c.notation << " <- \"" << c.shown << "\"";
}

}  // namespace kestrel::values::test
