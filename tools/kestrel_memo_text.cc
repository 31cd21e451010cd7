#include "tools/kestrel_memo_text.h"

namespace kestrel::tool {

namespace {

std::string without_trailing_blanks(const std::string& s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

}  // namespace

std::string memo_rows_to_lines(const std::string& memo) {
  std::string text = without_trailing_blanks(memo);
  std::string out;
  for (size_t at = 0; at < text.size(); at += kMemoRowWidth) {
    std::string row = text.substr(at, kMemoRowWidth);
    bool last = at + kMemoRowWidth >= text.size();
    if (last) {
      out += row;
    } else if (row.back() != ' ') {
      out += row;
      if (without_trailing_blanks(text.substr(at + kMemoRowWidth, kMemoRowWidth)).empty()) out += '\n';
    } else {
      out += without_trailing_blanks(row) + '\n';
    }
  }
  return out;
}

std::string memo_lines_to_rows(const std::string& lines, size_t length, bool& cut) {
  std::string out;
  bool row_just_filled = false;  // the last character filled a row to its end
  for (size_t i = 0; i < lines.size(); ++i) {
    char c = lines[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n') ++i;
      if (!row_just_filled) out.append(kMemoRowWidth - out.size() % kMemoRowWidth, ' ');
      row_just_filled = false;
      continue;
    }
    out += c;
    row_just_filled = out.size() % kMemoRowWidth == 0;
  }
  out = without_trailing_blanks(out);
  cut = out.size() > length;
  out.resize(length, ' ');
  return out;
}

}  // namespace kestrel::tool
