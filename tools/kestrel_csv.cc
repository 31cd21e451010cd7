#include "tools/kestrel_csv.h"

namespace kestrel::tool {

std::string csv_field(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string csv_row(const CsvRow& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += csv_field(fields[i]);
  }
  return out + "\r\n";
}

namespace {

// A cursor over the text that knows its line.
struct CsvReader {
  const std::string& text;
  size_t at = 0;
  int line = 1;

  bool done() const { return at >= text.size(); }
  char peek() const { return text[at]; }
  bool at_record_end() const { return done() || peek() == '\n' || (peek() == '\r' && next_is('\n')); }
  bool next_is(char c) const { return at + 1 < text.size() && text[at + 1] == c; }
  void skip_record_end() {
    if (done()) return;
    at += peek() == '\r' ? 2 : 1;
    ++line;
  }

  // A quoted field from its opening quote; false with `error` set when it
  // is not closed or is followed by something other than a separator.
  bool quoted(std::string& out, std::string& error) {
    int start_line = line;
    ++at;
    while (true) {
      if (done()) {
        error = "line " + std::to_string(start_line) + ": a quoted field is not closed";
        return false;
      }
      char c = text[at++];
      if (c == '\n') ++line;
      if (c != '"') {
        out += c;
      } else if (!done() && peek() == '"') {
        out += '"';
        ++at;
      } else {
        break;
      }
    }
    if (at_record_end() || peek() == ',') return true;
    error = "line " + std::to_string(line) + ": text after the closing quote of a field";
    return false;
  }

  void plain(std::string& out) {
    while (!at_record_end() && peek() != ',') out += text[at++];
  }
};

}  // namespace

CsvParse parse_csv(const std::string& text) {
  CsvParse result;
  CsvReader r{text};
  while (!r.done()) {
    CsvRow row;
    while (true) {
      std::string field;
      if (!r.done() && r.peek() == '"') {
        if (!r.quoted(field, result.error)) return result;
      } else {
        r.plain(field);
      }
      row.push_back(std::move(field));
      if (r.done() || r.peek() != ',') break;
      ++r.at;
    }
    r.skip_record_end();
    result.rows.push_back(std::move(row));
  }
  return result;
}

}  // namespace kestrel::tool
