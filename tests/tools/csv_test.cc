#include <gtest/gtest.h>

#include "tools/kestrel_csv.h"

namespace kestrel::tool {
namespace {

TEST(Csv, QuotesOnlyFieldsThatNeedIt) {
  struct Case {
    std::string value, written;
  } cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"line\nfeed", "\"line\nfeed\""},
  };
  for (const Case& c : cases) EXPECT_EQ(csv_field(c.value), c.written) << c.value;
  EXPECT_EQ(csv_row({"a", "b,c", ""}), "a,\"b,c\",\r\n");
}

// The row of two empty fields is written as a lone comma and must come back as a row, not be
// skipped as a blank line.
TEST(Csv, ReadsBackWhatItWrites) {
  std::vector<CsvRow> rows = {{"NAME", "NOTE"}, {"Ann \"Nan\" Lee", "first, second\r\nthird"}, {"", ""}, {"x", "y"}};
  std::string text;
  for (const CsvRow& r : rows) text += csv_row(r);
  CsvParse p = parse_csv(text);
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.rows, rows);
}

TEST(Csv, TakesBareLineFeedsAndAMissingLastLineBreak) {
  CsvParse p = parse_csv("a,b\nc,\"d\ne\"\nf,g");
  EXPECT_EQ(p.error, "");
  std::vector<CsvRow> want = {{"a", "b"}, {"c", "d\ne"}, {"f", "g"}};
  EXPECT_EQ(p.rows, want);
}

TEST(Csv, TheHeaderRowGivesTheSeparator) {
  struct Case {
    std::string header;
    char separator;
  } cases[] = {
      {"First Name,Last Name,E-mail", ','},   {"First Name;Last Name;E-mail", ';'},
      {"First Name\tLast Name\tE-mail", '\t'}, {"Name", ','},
      {"\"Name, full\";\"Town, region\";Zip", ';'},  // commas inside quotes do not count
      {"a;b,c;d", ';'},                       {"a,b;c\td", ','},  // a tie goes to the comma
  };
  for (const Case& c : cases) EXPECT_EQ(header_separator(c.header), c.separator) << c.header;
  CsvParse p = parse_csv("a;\"b;c\"\r\nd;e,f\r\n", ';');
  std::vector<CsvRow> want = {{"a", "b;c"}, {"d", "e,f"}};
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.rows, want);
}

TEST(Csv, NamesTheLineOfABrokenQuote) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {"a,b\r\nc,\"open\r\nstill open", "line 2: a quoted field is not closed"},
      {"a\n\"closed\"x,b\n", "line 2: text after the closing quote of a field"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_csv(c.text).error, c.error) << c.text;
}

}  // namespace
}  // namespace kestrel::tool
