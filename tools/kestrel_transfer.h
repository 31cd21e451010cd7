// Moving records between a data file and the outside: the record in the
// buffer as CSV columns or as a vCard contact (export), and a record built
// from outside values and added with ADD (import).
//
// Text is code page 437 inside and UTF-8 outside; the memo is written and
// read as kestrel_memo_text.h describes. The address file maps to vCard as
// FN FULL_NAME; N LAST_NAME and the given name (FULL_NAME without the last
// name); ADR ;ADDRESS2;ADDRESS1;CITY;STATE;ZIP; TEL;TYPE=HOME HPHONE;
// TEL;TYPE=WORK WPHONE; CATEGORIES CAT_ABBR1..5; NOTE the memo.
//
// Import changes nothing without a word. Every value that is stored other
// than given is reported, one line per kind of problem and record:
// characters that code page 437 lacks (transliterated, transliteration.h),
// values longer than their field (cut), line breaks in one-line fields
// (blanks), a state or
// category longer than its two-character field (looked up by name in
// ADDRST.DAT or ADDRCAT.DAT beside the file and stored as its
// abbreviation), a telephone number that is no number of the phone
// picture (kestrel_phone.h) and a state or category that is not in its
// table (both kept in the memo as a line "Home phone: ...", "State: ..."),
// a state or category of two letters (upper-cased; one whose abbreviation
// is not on file, when the table has entries, is stored and reported),
// values that have no place (not kept).
#pragma once

#include <functional>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/kestrel_cli.h"
#include "tools/kestrel_csv.h"
#include "tools/kestrel_kept_store.h"
#include "tools/kestrel_memo_text.h"
#include "tools/kestrel_session.h"
#include "tools/kestrel_vcard.h"

namespace kestrel::tool {

// The --format of export and import in lower case ("csv", "vcard"); ""
// after saying so on `err` when it is neither.
std::string transfer_format(const Invocation& in, std::ostream& err);

// The memo buffer of the record in the buffer as UTF-8 text.
std::string memo_lines(Session& s);

// CSV: the field names, then the memo label when there is a memo; the
// memo's line breaks are CR LF like the rows'.
CsvRow column_names(const Target& t);
CsvRow record_columns(Session& s);
// csv_row(record_columns(s)) appended to `out`, without the copies.
void append_record_csv(Session& s, std::string& out);
// vCard: the address file's record in the buffer.
Contact record_contact(Session& s);
// The record in the buffer with what its entry in the companion store
// keeps: the UID, the card's properties, and for every field that still
// holds what the import stored, the text that was given for it (so export
// gives back what came in). Without an entry, record_contact().
Contact whole_contact(Session& s, const KeptEntry* entry);
// The same, the entry's properties moved into the card instead of copied
// (for a caller that reads the entry again before its next use).
Contact whole_contact_taking(Session& s, KeptEntry* entry);
// The fields each part of a card fills.
const std::vector<std::string>& part_fields(CardPart part);
// Whether the file is the address book's address file (vCard needs it).
bool is_address_file(const Target& t);

// The record buffer and memo of the record in the buffer, as bytes: two
// records are equal when these are.
std::string record_image(Session& s);

// State and category names to their abbreviations, upper-cased names as
// keys, and the abbreviations on file, upper-cased; `*_file` names the
// table ("" when it could not be read).
struct NameTables {
  std::map<std::string, std::string> states, categories;
  std::set<std::string> state_abbreviations, category_abbreviations;
  std::string states_file, categories_file;
};
// The state and category tables beside the address file (ADDRST.DAT,
// ADDRCAT.DAT in `directory`), each left empty when it cannot be read.
NameTables name_tables(const std::string& directory);

// One report line's parts: what happened to which values of one record.
struct RecordReport {
  std::string kind;
  std::vector<std::string> details;
  bool changed = true;  // the record is added with this change
};

// The records a file held before an import, to find one equal to a new
// record: a 64-bit fingerprint of each record_image() with its record
// number, sorted. A matching fingerprint is confirmed by reading the record
// back from the file, so two records that only share a fingerprint are
// never taken as equal.
class StoredRecords {
 public:
  // The record in the buffer, number n (in any order; sorted by seal()).
  void add(Session& s, uint32_t n);
  void seal();
  size_t size() const { return stored_.size(); }
  // Whether a stored record's image is `image`; the buffer and the memo
  // are left as they were.
  bool holds(Session& s, const std::string& image) const;
  // What the companion store keeps of record n that counts in the
  // comparison (the original text of its fields), added to its image.
  void set_extra(uint32_t n, std::string extra) { extra_[n] = std::move(extra); }

 private:
  std::vector<std::pair<uint64_t, uint32_t>> stored_;
  std::map<uint32_t, std::string> extra_;
};

// Builds one record in the buffer from outside values and ADDs it.
class RecordBuilder {
 public:
  struct Rules {
    const NameTables* names = nullptr;           // for the address file's STATE and CAT_ABBRn
    const StoredRecords* existing = nullptr;     // the records stored before
    bool allow_duplicates = false;
    KeptStore* store = nullptr;  // the address book's companion store
  };
  RecordBuilder(Session& s, Rules rules) : s_(s), rules_(rules) {}
  // Clears the record buffer, the memo and the reports; `where` names the
  // input record.
  void start(const std::string& where);
  // A field by its full name; false when the file has no such field.
  bool set(const std::string& field, const std::string& utf8);
  bool field_is_blank(const std::string& field);
  // The memo's text.
  void set_memo(const std::string& utf8);
  // A line "label: value" for the memo, kept when there is room.
  void keep_in_notes(const std::string& label, const std::string& value, const std::string& detail);
  void report(const std::string& kind, const std::string& detail, bool changed = true);
  // Lays the memo and ADDs; false (and reported) when the record is
  // skipped: its key fields are blank, it equals a record stored before,
  // or a key refuses it. With a store, the address's ADD (or the PUT of
  // the address of its UID) and its entry are one statement.
  bool add();

  // The card the record is built from: its UID and properties are kept
  // beside the address (not copied: it must live until add()).
  void keep(const Contact& c) { card_ = &c; }
  // Whether what has no field is kept beside the address.
  bool keeps_whole() const { return rules_.store != nullptr; }

  // The report lines of the record (one per kind), and whether it was
  // added with changes; updated() when add() changed the address of the
  // same UID instead of adding one.
  std::vector<std::string> lines() const;
  bool changed() const;
  bool updated() const { return updated_; }
  // After updated(): whether the address differed and was written.
  bool rewritten() const { return rewritten_; }

  // The original text of the fields that were not stored as given, as the
  // comparison of records counts it.
  static std::string originals_image(const std::map<std::string, std::string>& originals);

 private:
  std::string inside(const std::string& name, const std::string& utf8, size_t length);
  bool looked_up(const std::string& field, std::string& utf8);
  void checked_abbreviation(const std::string& field, bool state, std::string& utf8);
  void lay_memo();
  bool put_over(uint32_t address);
  void keep_entry(const KeptEntry* before, bool fresh = false);
  // The address's statement and its entry's as one (KeptStore::one_statement()).
  void in_one_statement(const std::function<void()>& body);
  Session& s_;
  Rules rules_;
  std::string where_;
  std::string note_;  // code page 437
  std::vector<std::pair<std::string, std::string>> extra_notes_;  // line (cp437), what it is
  std::vector<RecordReport> reports_;
  std::string value_;  // set()'s value as it is stored, kept for its room
  bool blank_known_ = false;
  std::vector<uint8_t> blank_;  // the record as clear() leaves it, when that sets every byte
  const Contact* card_ = nullptr;
  std::string note_given_;  // the note as given (UTF-8)
  std::map<std::string, std::string> originals_;  // field -> the text given, when not stored so
  std::vector<std::string> added_;                // lines added to the notes (UTF-8)
  bool updated_ = false, rewritten_ = false;
};

// Lays a contact into the address record; what has no place is reported.
void contact_to_record(const Contact& c, RecordBuilder& r);

}  // namespace kestrel::tool
