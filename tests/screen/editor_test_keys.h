// Key scripts for the editors' tests: a list of key codes, the keys that
// type a text, and scripts joined with +.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::screen::test_keys {

using Keys = std::vector<uint16_t>;

inline Keys typed(const std::string& s) {
  Keys keys;
  for (char c : s) keys.push_back(static_cast<uint8_t>(c));
  return keys;
}

inline Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace kestrel::screen::test_keys
