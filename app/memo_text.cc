#include "app/memo_text.h"

#include <algorithm>
#include <string_view>

namespace kestrel::app {

namespace {

std::string_view without_trailing_blanks(std::string_view s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

// Whether the wrap ended a row of `used` characters (without trailing
// blanks) before `next`: the next row starts with a word that would have
// reached the last column after a blank.
bool ended_by_wrap(size_t used, std::string_view next) {
  if (next.empty() || next[0] == ' ') return false;
  size_t word = std::min(next.find(' '), next.size());
  return used + 1 + word >= kMemoRowWidth;
}

}  // namespace

std::string memo_rows_to_lines(const std::string& memo) {
  std::string_view text = without_trailing_blanks(std::string_view(memo));
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t at = 0; at < text.size(); at += kMemoRowWidth) {
    std::string_view row = text.substr(at, kMemoRowWidth);
    if (at + kMemoRowWidth >= text.size()) {
      out += row;
      break;
    }
    std::string_view next = text.substr(at + kMemoRowWidth, kMemoRowWidth);
    if (row.back() != ' ') {
      out += row;
      if (without_trailing_blanks(next).empty()) out += '\n';
      continue;
    }
    std::string_view used = without_trailing_blanks(row);
    out += used;
    out += ended_by_wrap(used.size(), next) ? ' ' : '\n';
  }
  return out;
}

std::string memo_lines_to_rows(const std::string& lines, size_t length, bool& cut) {
  std::string out;
  out.reserve(std::max(length, lines.size() + kMemoRowWidth));
  bool row_just_filled = false;  // the last character filled a row to its end
  for (size_t i = 0; i < lines.size();) {
    char c = lines[i];
    if (c == '\r' || c == '\n') {
      i += (c == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n') ? 2 : 1;
      if (!row_just_filled) out.append(kMemoRowWidth - out.size() % kMemoRowWidth, ' ');
      row_just_filled = false;
      continue;
    }
    size_t end = i + 1;
    if (c != ' ')
      while (end < lines.size() && lines[end] != ' ' && lines[end] != '\r' && lines[end] != '\n') ++end;
    size_t word = end - i, column = out.size() % kMemoRowWidth;
    // A word that would reach the last column moves on to the next row.
    if (c != ' ' && column > 0 && column + word >= kMemoRowWidth) out.append(kMemoRowWidth - column, ' ');
    out.append(lines, i, word);
    i = end;
    row_just_filled = out.size() % kMemoRowWidth == 0;
  }
  out.resize(without_trailing_blanks(out).size());
  cut = out.size() > length;
  out.resize(length, ' ');
  return out;
}

}  // namespace kestrel::app
