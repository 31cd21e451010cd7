/*
 * Converts a memo between its fixed rows and text with line breaks. Both functions measure
 * everything from the start of the memo in steps of kMemoRowWidth, so a row's place follows from
 * the character count alone. The writer leaves out a break where a full row runs on, and the
 * reader relies on the same rule, which is what makes the round trip exact.
 */
#include "tools/kestrel_memo_text.h"

#include <algorithm>
#include <string_view>

namespace kestrel::tool {

namespace {

std::string_view without_trailing_blanks(std::string_view s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

}  // namespace

std::string memo_rows_to_lines(const std::string& memo) {
  std::string_view text = without_trailing_blanks(std::string_view(memo));
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t at = 0; at < text.size(); at += kMemoRowWidth) {
    std::string_view row = text.substr(at, kMemoRowWidth);
    // The text has lost its trailing blanks, so the last row ends in a character and gets no
    // break. An all-blank memo never enters the loop and gives "".
    bool last = at + kMemoRowWidth >= text.size();
    if (last) {
      out += row;
    } else if (row.back() != ' ') {
      out += row;
      // Forty "A", a blank row and "B" become the A's, two breaks and "B". On reading, the first
      // break only ends the full row and the second makes the blank one.
      if (without_trailing_blanks(text.substr(at + kMemoRowWidth, kMemoRowWidth)).empty()) out += '\n';
    } else {
      out += without_trailing_blanks(row);
      out += '\n';
    }
  }
  return out;
}

std::string memo_lines_to_rows(const std::string& lines, size_t length, bool& cut) {
  std::string out;
  out.reserve(std::max(length, lines.size() + kMemoRowWidth));
  bool row_just_filled = false;  // the last character filled a row to its end
  for (size_t i = 0; i < lines.size(); ++i) {
    char c = lines[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n') ++i;
      // After 45 characters this adds 35 blanks. At a row's start the remainder is 0, so an empty
      // line adds a whole row of 40.
      if (!row_just_filled) out.append(kMemoRowWidth - out.size() % kMemoRowWidth, ' ');
      row_just_filled = false;
      continue;
    }
    out += c;
    row_just_filled = out.size() % kMemoRowWidth == 0;
  }
  // Trailing blanks and breaks go before the length is compared, so that they alone do not count
  // as cut text.
  out.resize(without_trailing_blanks(out).size());
  cut = out.size() > length;
  out.resize(length, ' ');
  return out;
}

}  // namespace kestrel::tool
