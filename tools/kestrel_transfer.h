// Moving records between a data file and the outside: the record in the
// buffer as CSV columns or as a vCard contact (export), and a record built
// from outside values and added with ADD (import).
//
// Text is code page 437 inside and UTF-8 outside. The memo is held in rows
// of 40 characters (the address form edits it that way and the address list
// prints it as NOTE_LINES): outside, each row is a line without its
// trailing blanks, trailing empty rows left out; inside, each line starts a
// new row. The address file maps to vCard as FN FULL_NAME; N LAST_NAME and
// the given name (FULL_NAME without the last name); ADR ;ADDRESS2;ADDRESS1;
// CITY;STATE;ZIP; TEL;TYPE=HOME HPHONE; TEL;TYPE=WORK WPHONE; CATEGORIES
// CAT_ABBR1..5; NOTE the memo.
#pragma once

#include <string>
#include <vector>

#include "tools/kestrel_csv.h"
#include "tools/kestrel_session.h"
#include "tools/kestrel_vcard.h"

namespace kestrel::tool {

constexpr size_t kMemoRowWidth = 40;

// The memo's rows as lines, and lines laid into rows (code page 437 both);
// `cut` is set when the lines did not fit into `length` characters.
std::string memo_rows_to_lines(const std::string& memo);
std::string memo_lines_to_rows(const std::string& lines, size_t length, bool& cut);

// The memo buffer of the record in the buffer as UTF-8 lines.
std::string memo_lines(Session& s);

// CSV: the field names, then the memo label when there is a memo.
CsvRow column_names(const Target& t);
CsvRow record_columns(Session& s);
// vCard: the address file's record in the buffer.
Contact record_contact(Session& s);
// Whether the file is the address book's address file (vCard needs it).
bool is_address_file(const Target& t);

// Builds one record in the buffer from outside values and ADDs it. Every
// value that cannot be stored as given is reported under `where`.
class RecordBuilder {
 public:
  RecordBuilder(Session& s, std::vector<std::string>& reports) : s_(s), reports_(reports) {}
  // Clears the record buffer and the memo; `where` names the input record.
  void start(const std::string& where);
  // A field by its full name; false when the file has no such field.
  bool set(const std::string& field, const std::string& utf8);
  void set_memo(const std::string& utf8);
  void report(const std::string& what) { reports_.push_back(where_ + ": " + what); }
  // ADD; false (and reported) when a key refuses the record.
  bool add();

 private:
  std::string inside(const std::string& name, const std::string& utf8, size_t length);
  Session& s_;
  std::vector<std::string>& reports_;
  std::string where_;
};

// Lays a contact into the address record; what has no place is reported.
void contact_to_record(const Contact& c, RecordBuilder& r);

}  // namespace kestrel::tool
