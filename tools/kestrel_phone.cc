#include "tools/kestrel_phone.h"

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
  size_t from = 0;
  if (g[0] == "1" && g.size() > 1) {
    from = 1;  // the country code as a group of its own
  } else if (g.size() == 1 && g[0].size() == 11 && g[0][0] == '1') {
    return g[0].substr(1);
  } else if (plus) {
    return "";  // a country code other than 1
  }
  if (!sizes_are(g, from, {10}) && !sizes_are(g, from, {3, 3, 4}) && !sizes_are(g, from, {3, 7})) return "";
  std::string digits;
  for (size_t i = from; i < g.size(); ++i) digits += g[i];
  return digits;
}

}  // namespace kestrel::tool
