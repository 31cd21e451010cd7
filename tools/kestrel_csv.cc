/*
 * Writes CSV fields and rows, and reads CSV either from a whole string (parse_csv with CsvReader)
 * or piece by piece (CsvStream). Both readers follow the same rules: a record ends at LF or CR LF,
 * a lone CR is text, and a quoted field must be followed by a separator or the record's end. In
 * CsvStream, at_ is the read position in buf_, and any call that asks for more text may refill the
 * buffer and move it, so positions are taken afresh after such calls.
 */
#include "tools/kestrel_csv.h"

#include <algorithm>

namespace kestrel::tool {

void append_csv_field(std::string& out, const char* value, size_t length) {
  const char* end = value + length;
  // Only comma, quote, CR and LF force quoting. A semicolon or tab goes out bare, as csv_row
  // always separates with commas.
  bool plain = std::none_of(value, end, [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
  if (plain) {
    out.append(value, length);
    return;
  }
  out += '"';
  // Copies up to each quote and doubles it: a"b becomes "a""b".
  for (const char* at = value; at < end;) {
    const char* quote = std::find(at, end, '"');
    out.append(at, quote);
    if (quote == end) break;
    out += "\"\"";
    at = quote + 1;
  }
  out += '"';
}

std::string csv_field(const std::string& value) {
  std::string out;
  append_csv_field(out, value.data(), value.size());
  return out;
}

std::string csv_row(const CsvRow& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    append_csv_field(out, fields[i].data(), fields[i].size());
  }
  return out + "\r\n";
}

namespace {

// A cursor over the text that knows its line.
struct CsvReader {
  const std::string& text;
  char separator = ',';
  size_t at = 0;
  int line = 1;

  bool done() const { return at >= text.size(); }
  char peek() const { return text[at]; }
  // A CR counts only when an LF follows; skip_record_end depends on this when it steps over two
  // characters for a CR.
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
    // An unclosed field can swallow the rest of the text, so the error names the line where it
    // opened.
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
    if (at_record_end() || peek() == separator) return true;
    error = "line " + std::to_string(line) + ": text after the closing quote of a field";
    return false;
  }

  void plain(std::string& out) {
    while (!at_record_end() && peek() != separator) out += text[at++];
  }
};

}  // namespace

char header_separator(std::string_view header) {
  int counts[3] = {0, 0, 0};
  static constexpr char kSeparators[3] = {',', ';', '\t'};
  bool quoted = false;
  for (char c : header) {
    // A doubled quote switches twice and so leaves the state as it was.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    for (int i = 0; i < 3; ++i)
      if (c == kSeparators[i]) ++counts[i];
  }
  int best = 0;
  // The strict comparison makes ties go to the earlier separator; a header with none at all gives
  // a comma.
  for (int i = 1; i < 3; ++i)
    if (counts[i] > counts[best]) best = i;
  return kSeparators[best];
}

// On an error the rows completed before it stay in the result and the broken one is left out. An
// empty line gives a row of one empty field, while a line end at the end of the text adds no row.
CsvParse parse_csv(const std::string& text, char separator) {
  CsvParse result;
  CsvReader r{text, separator};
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
      if (r.done() || r.peek() != separator) break;
      ++r.at;
    }
    r.skip_record_end();
    result.rows.push_back(std::move(row));
  }
  return result;
}

// Drops the text already read, which shifts every position in buf_; offsets from at_ stay right.
// It returns false once no more text comes.
bool CsvStream::fill() {
  if (ended_) return false;
  buf_.erase(0, at_);
  at_ = 0;
  size_t before = buf_.size();
  // The source may return true without adding anything, so it is asked again until text arrives or
  // it ends.
  while (!ended_ && buf_.size() == before)
    if (!source_(buf_)) ended_ = true;
  return buf_.size() > before;
}

bool CsvStream::more_text(size_t n) {
  while (buf_.size() - at_ < n)
    if (!fill()) return false;
  return true;
}

bool CsvStream::at_record_end() {
  if (!have(1)) return true;
  char c = buf_[at_];
  // A CR at the end of a piece needs the next piece to tell CR LF from a lone CR.
  return c == '\n' || (c == '\r' && have(2) && buf_[at_ + 1] == '\n');
}

void CsvStream::plain(std::string& out) {
  while (true) {
    size_t stop = at_;
    const char* b = buf_.data();
    while (stop < buf_.size() && b[stop] != separator_ && b[stop] != '\n' && b[stop] != '\r') ++stop;
    out.append(buf_, at_, stop - at_);
    at_ = stop;
    // Must be worked out before have(1), which may refill buf_ and change its size.
    bool cut = stop == buf_.size();  // the piece ended inside the field
    if (!have(1)) return;
    if (cut) continue;
    if (buf_[at_] != '\r' || at_record_end()) return;
    out += '\r';  // a CR alone is text
    ++at_;
  }
}

bool CsvStream::quoted(std::string& out) {
  int start_line = line_;
  ++at_;
  while (true) {
    size_t quote = buf_.find('"', at_);
    size_t stop = quote == std::string::npos ? buf_.size() : quote;
    line_ += static_cast<int>(std::count(buf_.begin() + static_cast<std::ptrdiff_t>(at_),
                                         buf_.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
    out.append(buf_, at_, stop - at_);
    at_ = stop;
    bool cut = quote == std::string::npos;  // the piece ended inside the field
    if (!have(1)) {
      error_ = "line " + std::to_string(start_line) + ": a quoted field is not closed";
      return false;
    }
    if (cut) continue;
    ++at_;  // the quote
    // The second quote of a doubled pair may be the first character of the next piece, hence the
    // check before reading it.
    if (!have(1) || buf_[at_] != '"') break;
    out += '"';
    ++at_;
  }
  // at_record_end is also true at the end of the text, so buf_ is not read past its end.
  if (at_record_end() || buf_[at_] == separator_) return true;
  error_ = "line " + std::to_string(line_) + ": text after the closing quote of a field";
  return false;
}

// The header row, read ahead up to its line end outside quotes (a CR or an
// LF, or the end of the text), gives the separator.
void CsvStream::find_separator() {
  size_t length = 0;  // from at_, which a fill moves
  bool quoted = false;
  for (;;) {
    for (; at_ + length < buf_.size(); ++length) {
      char c = buf_[at_ + length];
      if (c == '"') quoted = !quoted;
      if (!quoted && (c == '\n' || c == '\r')) break;
    }
    // The inner loop stopped either at the line end or for want of text. In the second case one
    // more character is requested, and the scan resumes with length and the quote state kept.
    if (at_ + length < buf_.size() || !more_text(length + 1)) break;
  }
  separator_ = header_separator(std::string_view(buf_).substr(at_, length));
}

// Returns false both at the end of the text and on an error; error_ tells them apart and, once
// set, makes every later call fail. row may then hold part of a record.
bool CsvStream::next(CsvRow& row) {
  if (!error_.empty() || !have(1)) return false;
  if (separator_ == 0) find_separator();
  size_t fields = 0;
  while (true) {
    // The row's strings are cleared and reused from call to call, which spares allocations;
    // surplus ones are cut off at the end.
    if (fields == row.size()) row.emplace_back();
    std::string& field = row[fields++];
    field.clear();
    if (have(1) && buf_[at_] == '"') {
      if (!quoted(field)) return false;
    } else {
      plain(field);
    }
    if (!have(1) || buf_[at_] != separator_) break;
    ++at_;
  }
  row.resize(fields);
  if (have(1)) {
    // A CR here is always followed by LF, since plain takes a lone CR as text and quoted rejects
    // one after its closing quote.
    at_ += buf_[at_] == '\r' ? 2 : 1;
    ++line_;
  }
  return true;
}

}  // namespace kestrel::tool
