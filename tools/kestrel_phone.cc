#include "tools/kestrel_phone.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace kestrel::tool {

namespace {

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The runs of digits; false when a character is neither a digit nor one
// the groups may be separated by.
bool digit_groups(const std::string& text, std::vector<std::string>& groups) {
  bool in_group = false;
  for (char c : text) {
    if (digit(c)) {
      if (!in_group) groups.emplace_back();
      groups.back() += c;
      in_group = true;
      continue;
    }
    in_group = false;
    if (c != ' ' && c != '-' && c != '.' && c != '/' && c != '(' && c != ')') return false;
  }
  return true;
}

bool sizes_are(const std::vector<std::string>& g, size_t from, std::initializer_list<size_t> sizes) {
  if (g.size() - from != sizes.size()) return false;
  size_t i = from;
  for (size_t n : sizes)
    if (g[i++].size() != n) return false;
  return true;
}

}  // namespace

std::string pattern_phone_digits(const std::string& given) {
  size_t a = given.find_first_not_of(" \t"), b = given.find_last_not_of(" \t");
  if (a == std::string::npos) return "";
  std::string text = given.substr(a, b - a + 1);
  bool plus = text[0] == '+';
  if (plus) text.erase(0, 1);
  std::vector<std::string> g;
  if (!digit_groups(text, g) || g.empty()) return "";
  std::string digits;
  if (g[0] == "1" && g.size() > 1) {
    // The country code as a group of its own: the number in any grouping.
    if (!sizes_are(g, 1, {10}) && !sizes_are(g, 1, {3, 3, 4}) && !sizes_are(g, 1, {3, 7})) return "";
    for (size_t i = 1; i < g.size(); ++i) digits += g[i];
  } else if (g.size() == 1 && g[0].size() == 11 && g[0][0] == '1') {
    digits = g[0].substr(1);
  } else if (plus || !sizes_are(g, 0, {3, 3, 4})) {
    return "";  // a country code other than 1, or not grouped as a North American number
  } else {
    for (const std::string& group : g) digits += group;
  }
  if (digits[0] == '0' || digits[0] == '1') return "";  // no North American area code
  return digits;
}

bool holds_phone_number(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return digit(c) && c != '0'; });
}

}  // namespace kestrel::tool
