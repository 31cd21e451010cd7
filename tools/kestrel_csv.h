// Comma-separated values as RFC 4180 writes them: records end with CR LF,
// fields are separated by commas, and a field that holds a comma, a double
// quote, a CR or an LF is enclosed in double quotes with its quotes doubled.
//
// The reader takes what the writer gives and what other programs commonly
// give: CR LF or a bare LF between records, a last record without a line
// break, quoted fields that span lines, and fields separated by semicolons
// or tabs instead of commas (the separator given, or found from the header
// row: the one of comma, semicolon and tab found most often outside quotes
// in the first record; a comma when none is). Text is taken as bytes; the
// caller converts code pages.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::tool {

using CsvRow = std::vector<std::string>;

// One field, quoted when it must be.
std::string csv_field(const std::string& value);
// The same appended to `out`.
void append_csv_field(std::string& out, const char* value, size_t length);
// One record with its CR LF.
std::string csv_row(const CsvRow& fields);

struct CsvParse {
  std::vector<CsvRow> rows;
  // Empty when the text was well formed; else what was wrong and on which
  // line (counted from 1), e.g. "line 3: a quoted field is not closed".
  std::string error;
};

// Every record of a text. An empty line is a record of one empty field only
// when it is not the end of the text.
CsvParse parse_csv(const std::string& text, char separator = ',');

// The separator a header row uses (the first record's text up to its line
// end, a CR or an LF outside quotes): ',', ';' or '\t'.
char header_separator(std::string_view header);

// The same records one at a time, from text that comes in pieces: the
// records and the error are those parse_csv() finds in the pieces put
// together.
class CsvStream {
 public:
  // Appends the next piece of text; false when there is no more (what it
  // appended then is still read).
  using Source = std::function<bool(std::string& more)>;
  // `separator` 0: found from the header row when the first record is read.
  explicit CsvStream(Source source, char separator = ',') : source_(std::move(source)), separator_(separator) {}
  // The next record into `row` (its strings reused); false at the end of
  // the text or at an error.
  bool next(CsvRow& row);
  const std::string& error() const { return error_; }
  // The separator in use (0 before a separator to be found is).
  char separator() const { return separator_; }

 private:
  void find_separator();
  bool fill();
  bool have(size_t n) { return buf_.size() - at_ >= n || (more_text(n)); }
  bool more_text(size_t n);
  bool at_record_end();
  bool quoted(std::string& out);
  void plain(std::string& out);

  Source source_;
  char separator_ = ',';
  std::string buf_;
  size_t at_ = 0;
  bool ended_ = false;
  int line_ = 1;
  std::string error_;
};

}  // namespace kestrel::tool
