/*
 * Turns the record in the open file's buffer into CSV or a Contact, and turns a Contact into a
 * record that is added or written over an older one. Both directions work on the session's one
 * record buffer and memo buffer, so whatever reads another record has to put those bytes back. For
 * each record, start() clears the buffers, set(), set_memo() and keep_in_notes() collect the data,
 * and add() lays out the memo, looks for the same UID or an equal record, and writes. With a
 * companion store, add() also saves what was stored beside what was given, and whole_contact()
 * later uses the two to tell edited fields from untouched ones.
 */
#include "tools/kestrel_transfer.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/cp437.h"
#include "platform/transliteration.h"
#include "runtime/files/data_file_format.h"
#include "runtime/files/file_keys.h"
#include "runtime/files/file_statements.h"
#include "runtime/files/memo_file.h"
#include "runtime/values/assign.h"
#include "runtime/values/conversions.h"
#include "runtime/values/errors.h"
#include "runtime/values/picture.h"
#include "runtime/values/resolve.h"
#include "tools/kestrel_phone.h"
#include "tools/kestrel_records.h"

namespace kestrel::tool {

// The order here is the order of the values in record_columns() and append_record_csv(): the
// fields as laid out, then the memo if it has a label. All three must change together or headings
// and values part ways.
CsvRow column_names(const Target& t) {
  CsvRow names;
  for (const FieldLayout& f : t.fields) names.push_back(f.name);
  if (!t.memo_label.empty()) names.push_back(t.memo_label);
  return names;
}

namespace {

// The memo buffer at its full length, padding included. A file without a memo gives an empty
// string, so callers need no test of their own.
std::string raw_memo(Session& s) {
  const files::MemoState& memo = s.target().file->memo;
  return memo.buffer == nullptr ? "" : std::string(reinterpret_cast<const char*>(memo.buffer), memo.length);
}

// A field the file does not declare reads as blank. record_contact() counts on this for
// ADD:CAT_ABBR2 to ADD:CAT_ABBR5, which is_address_file() does not ask for.
std::string value_of(Session& s, const std::string& name) {
  for (const FieldLayout& f : s.target().fields)
    if (f.name == name) return field_value(s, f);
  return "";
}

std::string upper(std::string v) {
  for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return v;
}

std::string both_trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// Text in code page 437, a character it lacks as its transliteration
// (transliteration.h): ASCII is the same in both.
platform::Cp437Text to_cp437(const std::string& utf8) {
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return {utf8, false};
  return platform::to_cp437_text(utf8);
}

// Stores text in a field's storage, padded with blanks, as assign_desc does.
void store(uint8_t* storage, size_t length, const std::string& text) {
  // Text longer than the storage is cut without a word, so callers that must report a cut pass it
  // through inside() first. "AB" in a field of 5 becomes "AB" and three blanks.
  size_t n = std::min(length, text.size());
  std::memcpy(storage, text.data(), n);
  std::memset(storage + n, ' ', length - n);
}

std::string crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    // Expects lines that end in a bare line feed; a CR LF passed in would come out as CR CR LF.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Code page 437 text as UTF-8, appended: ASCII is the same in both.
void append_cp437(std::string& out, const uint8_t* text, size_t length) {
  if (std::all_of(text, text + length, [](uint8_t c) { return c < 0x80; })) {
    out.append(reinterpret_cast<const char*>(text), length);
    return;
  }
  out += platform::cp437_to_utf8(std::string(reinterpret_cast<const char*>(text), length));
}

// How a phone field is named in the memo.
std::string phone_label(const std::string& field) {
  if (field == "ADD:HPHONE") return "Home phone";
  if (field == "ADD:WPHONE") return "Work phone";
  return field;
}

}  // namespace

std::string memo_lines(Session& s) {
  std::string lines = memo_rows_to_lines(raw_memo(s));
  std::string out;
  append_cp437(out, reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
  return out;
}

CsvRow record_columns(Session& s) {
  CsvRow row;
  for (const FieldLayout& f : s.target().fields) row.push_back(field_value(s, f));
  if (!s.target().memo_label.empty()) row.push_back(crlf(memo_lines(s)));
  return row;
}

// Gives the same row as record_columns(), but appends it straight to `out` and reuses one buffer
// for the values, so that no row of strings is built for each record. Text fields are read from
// the record bytes directly; other kinds go through field_value().
void append_record_csv(Session& s, std::string& out) {
  const Target& t = s.target();
  const uint8_t* record = t.file->record;
  std::string value;
  bool first = true;
  for (const FieldLayout& f : t.fields) {
    if (!first) out += ',';
    first = false;
    value.clear();
    if (f.text) {
      // field_value(): the bytes without their trailing blanks, in UTF-8.
      size_t length = f.length;
      while (length > 0 && record[f.offset + length - 1] == ' ') --length;
      append_cp437(value, record + f.offset, length);
    } else {
      value = field_value(s, f);
    }
    append_csv_field(out, value.data(), value.size());
  }
  if (!t.memo_label.empty()) {
    if (!first) out += ',';
    value = crlf(memo_lines(s));
    append_csv_field(out, value.data(), value.size());
  }
  out += "\r\n";
}

bool is_address_file(const Target& t) {
  static const char* needed[] = {"ADD:FULL_NAME", "ADD:LAST_NAME", "ADD:ADDRESS1", "ADD:ADDRESS2", "ADD:CITY",
                                 "ADD:STATE",     "ADD:ZIP",       "ADD:HPHONE",   "ADD:WPHONE",   "ADD:CAT_ABBR1"};
  return std::all_of(std::begin(needed), std::end(needed), [&](const char* n) { return t.decl.fields.count(n); });
}

// The bytes two records are compared by: the whole record buffer, then the whole memo.
// stored_image() must build exactly this layout for a record on disk, or equal records would no
// longer be found equal.
std::string record_image(Session& s) {
  const files::OpenFile& f = *s.target().file;
  return std::string(reinterpret_cast<const char*>(f.record), f.record_buffer_length) + raw_memo(s);
}

Contact record_contact(Session& s) {
  Contact c;
  c.full_name = value_of(s, "ADD:FULL_NAME");
  c.family = value_of(s, "ADD:LAST_NAME");
  // Says the last name is known, even when it is blank, so contact_to_record() does not take one
  // from the full name.
  c.has_name = true;
  std::string full = upper(c.full_name), last = upper(c.family);
  // The given name is what stands before the last name, compared without regard to case. For "Ann
  // Lee" and "LEE" the last three characters match and a blank precedes them, so the first 7 - 3 -
  // 1 = 3 characters, "Ann", remain. The size test asks for at least one character before that
  // blank; when the names do not fit together, the given name is not set.
  if (!last.empty() && full.size() > last.size() + 1 &&
      full.compare(full.size() - last.size(), last.size(), last) == 0 && full[full.size() - last.size() - 1] == ' ')
    c.given = trimmed(c.full_name.substr(0, c.full_name.size() - c.family.size() - 1));
  c.street = value_of(s, "ADD:ADDRESS1");
  c.extended = value_of(s, "ADD:ADDRESS2");
  c.locality = value_of(s, "ADD:CITY");
  c.region = value_of(s, "ADD:STATE");
  c.postal = value_of(s, "ADD:ZIP");
  // A phone field without a digit but 0 ("(000) 000-0000") is no number.
  for (auto [field, phone] : {std::pair{"ADD:HPHONE", &c.home_phone}, std::pair{"ADD:WPHONE", &c.work_phone}})
    if (std::string value = value_of(s, field); holds_phone_number(value)) *phone = value;
  // Blank categories before the last one keep their places.
  for (int i = 1; i <= 5; ++i) c.categories.push_back(value_of(s, "ADD:CAT_ABBR" + std::to_string(i)));
  while (!c.categories.empty() && c.categories.back().empty()) c.categories.pop_back();
  c.note = memo_lines(s);
  return c;
}

const std::vector<std::string>& part_fields(CardPart part) {
  // Indexed by CardPart, so the rows must stay in the order of its values. ADD:FULL_NAME stands in
  // two rows: a change to it means that both parts are written anew. "NOTES" is a fixed name for
  // the memo, which fill_whole() translates to the file's own label.
  static const std::vector<std::string> fields[kCardParts] = {
      {"ADD:FULL_NAME"},
      {"ADD:LAST_NAME", "ADD:FULL_NAME"},
      {"ADD:ADDRESS1", "ADD:ADDRESS2", "ADD:CITY", "ADD:STATE", "ADD:ZIP"},
      {"ADD:HPHONE"},
      {"ADD:WPHONE"},
      {"ADD:CAT_ABBR1", "ADD:CAT_ABBR2", "ADD:CAT_ABBR3", "ADD:CAT_ABBR4", "ADD:CAT_ABBR5"},
      {"NOTES"},
  };
  return fields[static_cast<size_t>(part)];
}

namespace {

// The note to write: the memo without the lines the import added to it.
std::string note_without_added(std::string note, const std::vector<std::string>& added) {
  // The lines were appended in order, so they are peeled off the end in reverse. From "Met in May"
  // and "State: Ontario" on the next line, 25 characters, the 14 of the added line and its
  // separator go, leaving 10. A line that no longer ends the note, because text was written after
  // it, stays. A blank is accepted as separator as well as a line break.
  for (auto it = added.rbegin(); it != added.rend(); ++it) {
    const std::string& line = *it;
    if (note == line) {
      note.clear();
    } else if (note.size() > line.size() && note.compare(note.size() - line.size(), line.size(), line) == 0 &&
               (note[note.size() - line.size() - 1] == '\n' || note[note.size() - line.size() - 1] == ' ')) {
      note.resize(note.size() - line.size() - 1);
    }
  }
  return note;
}

}  // namespace

namespace {

// whole_contact() with c.kept already holding the entry's properties.
void fill_whole(Session& s, const KeptEntry* entry, Contact& c) {
  c.uid = entry->uid;
  c.source = entry->source;
  // The record as it reads now, to be held against what keep_entry() saved right after the import.
  // Both sides come from field_value() and memo_lines(), so a difference means the record was
  // changed since, not that the import converted something.
  std::map<std::string, std::string> now;
  for (const FieldLayout& f : s.target().fields) now[f.name] = field_value(s, f);
  const std::string& memo = s.target().memo_label;
  std::string memo_now = memo.empty() ? "" : memo_lines(s);
  if (!memo.empty()) now["NOTES"] = memo_now;
  // Static because the lambda below returns a reference to it; a field the entry does not mention
  // counts as stored blank.
  static const std::string none;
  auto stored = [&](const std::string& field) -> const std::string& {
    auto it = entry->stored.find(field == "NOTES" ? memo : field);
    return it == entry->stored.end() ? none : it->second;
  };
  // A field this file lacks is blank on both sides and so counts as unchanged; a missing category
  // field does not force the categories to be rewritten.
  auto unchanged = [&](const std::string& field) { return now[field] == stored(field); };
  for (size_t k = 0; k < kCardParts; ++k) {
    const std::vector<std::string>& fields = part_fields(static_cast<CardPart>(k));
    // A part goes out as its kept property only while all its fields are untouched. A new city
    // alone makes the whole address a part to write anew.
    c.as_kept[k] = std::all_of(fields.begin(), fields.end(), unchanged);
  }
  // Where a field still holds what the import stored, the text given for it.
  auto given = [&](const std::string& field, std::string& value) {
    // Undoes the import's losses field by field: if "Ontario" was stored as "ON" and the field
    // still says "ON", "Ontario" is given back. Once the field is edited, the value in the record
    // wins, even if other fields of the same part still have their originals.
    auto it = entry->original.find(field == "NOTES" ? memo : field);
    if (it != entry->original.end() && unchanged(field)) value = it->second;
  };
  given("ADD:FULL_NAME", c.full_name);
  given("ADD:LAST_NAME", c.family);
  given("ADD:ADDRESS1", c.street);
  given("ADD:ADDRESS2", c.extended);
  given("ADD:CITY", c.locality);
  given("ADD:STATE", c.region);
  given("ADD:ZIP", c.postal);
  given("ADD:HPHONE", c.home_phone);
  given("ADD:WPHONE", c.work_phone);
  if (!memo.empty()) {
    // The added lines are taken off first, then the original note replaces the result if there is
    // one. The test for unchanged looks at the memo with its added lines, since that is how
    // keep_entry() saved it.
    c.note = note_without_added(memo_now, entry->added);
    given("NOTES", c.note);
  }
  // An address written anew keeps the parts of its card's address that
  // have no field.
  int adr = entry->source[static_cast<size_t>(CardPart::Address)];
  // `source` holds the index of the property in `kept` that the address came from, negative when
  // there was none. An address that is still as kept needs nothing here.
  if (adr >= 0 && static_cast<size_t>(adr) < c.kept.size() && !c.as_kept[static_cast<size_t>(CardPart::Address)]) {
    // A single property is not a card, so the line is wrapped in a minimal one for parse_vcards()
    // to read.
    VcardParse card = parse_vcards("BEGIN:VCARD\r\n" + kept_line(c.kept[static_cast<size_t>(adr)]) + "\r\nEND:VCARD\r\n");
    if (card.contacts.size() == 1) {
      c.country = card.contacts[0].country;
      // contact_to_record() puts the post office box in the street field when the card has no
      // street. If the street still equals the box, it is already in the address and would
      // otherwise appear twice.
      if (card.contacts[0].po_box != c.street) c.po_box = card.contacts[0].po_box;
    }
  }
}

}  // namespace

Contact whole_contact(Session& s, const KeptEntry* entry) {
  Contact c = record_contact(s);
  if (entry == nullptr) return c;
  c.kept = entry->properties;
  fill_whole(s, entry, c);
  return c;
}

// The same result as whole_contact(), but the properties are moved out of the entry instead of
// copied. The entry must not be used for them again; its other members are left as they were.
Contact whole_contact_taking(Session& s, KeptEntry* entry) {
  Contact c = record_contact(s);
  if (entry == nullptr) return c;
  // This has to come before fill_whole(), which looks up the address line in c.kept.
  c.kept = std::move(entry->properties);
  entry->properties.clear();
  fill_whole(s, entry, c);
  return c;
}

// Must run before the first set() of each record: it drops the notes, originals, reports and card
// of the record before and blanks both buffers. The cleared record in blank_ is meant to outlast
// it and serves all later records.
void RecordBuilder::start(const std::string& where) {
  where_ = where;
  note_.clear();
  note_given_.clear();
  card_ = nullptr;
  originals_.clear();
  added_.clear();
  updated_ = false;
  rewritten_ = false;
  extra_notes_.clear();
  reports_.clear();
  const Target& t = s_.target();
  uint8_t* record = t.file->record;
  const size_t length = t.file->record_buffer_length;
  if (!blank_known_) {
    // A clear that sets every byte of the record gives the same bytes each
    // time: they are found once and copied afterwards. Bytes it leaves as
    // they were keep every record cleared on its own.
    std::vector<uint8_t> held(record, record + length);
    // Clearing over 00 bytes and again over FF bytes shows what the clear leaves alone: such a
    // byte would read 00 the first time and FF the second. Only when both results agree is the
    // image complete enough to be copied.
    std::memset(record, 0x00, length);
    values::clear(s_.machine(), t.decl.record, 0);
    std::vector<uint8_t> from_zeros(record, record + length);
    std::memset(record, 0xFF, length);
    values::clear(s_.machine(), t.decl.record, 0);
    blank_known_ = true;
    if (std::equal(from_zeros.begin(), from_zeros.end(), record)) blank_ = std::move(from_zeros);
    // The trial overwrote the buffer. Its former bytes are put back because, without a blank
    // image, the clear below runs on them and keeps those it does not set.
    std::memcpy(record, held.data(), length);
  }
  if (blank_.empty()) {
    values::clear(s_.machine(), t.decl.record, 0);
  } else {
    std::memcpy(record, blank_.data(), length);
  }
  if (t.file->memo.buffer != nullptr) std::memset(t.file->memo.buffer, ' ', t.file->memo.length);
}

void RecordBuilder::report(const std::string& kind, const std::string& detail, bool changed) {
  // Reports of one kind share a single entry and only add their detail to it. The `changed` flag
  // of the first one stands, so a kind should be reported with the same flag each time.
  for (RecordReport& r : reports_)
    if (r.kind == kind) {
      if (!detail.empty()) r.details.push_back(detail);
      return;
    }
  reports_.push_back({kind, detail.empty() ? std::vector<std::string>{} : std::vector<std::string>{detail}, changed});
}

std::vector<std::string> RecordBuilder::lines() const {
  std::vector<std::string> out;
  for (const RecordReport& r : reports_) {
    std::string line = where_ + ": " + r.kind;
    // Gives, for instance, "row 3: upper-cased: ADD:STATE "ny" as "NY"; ADD:CAT_ABBR1 "fr" as
    // "FR"": a colon before the first detail, semicolons between the others.
    for (size_t i = 0; i < r.details.size(); ++i) line += (i ? "; " : ": ") + r.details[i];
    out.push_back(line);
  }
  return out;
}

bool RecordBuilder::changed() const {
  return std::any_of(reports_.begin(), reports_.end(), [](const RecordReport& r) { return r.changed; });
}

// Gives the text as it will be stored, in code page 437 and at most `length` bytes, and reports
// what was lost on the way. SIZE_MAX means no limit and leaves trailing blanks alone; set_memo()
// uses it, as the memo is cut later by rows.
std::string RecordBuilder::inside(const std::string& name, const std::string& utf8, size_t length) {
  platform::Cp437Text cp437 = to_cp437(utf8);
  std::string& text = cp437.bytes;
  // Blanks at the end are what a text field is padded with anyway.
  if (length != SIZE_MAX) text.resize(text.find_last_not_of(' ') + 1);  // npos + 1 is 0: all blanks
  if (cp437.changed)
    report("transliterated", name + " " + quoted(utf8) + " as " + quoted(platform::cp437_to_utf8(text)));
  // Measured after the conversion, where a character is one byte, so a cut cannot split one and
  // the limit is the field's real width.
  if (text.size() > length) {
    report(keeps_whole() ? "longer than the field, cut (the whole text kept beside the address)"
                         : "longer than the field, cut",
           name + " " + quoted(utf8) + " to " + std::to_string(length) + " characters");
    text.resize(length);
    // The full UTF-8 text goes into originals_ whether or not there is a store, because add() also
    // uses it to tell apart two records that were cut to the same bytes.
    originals_[name] = utf8;
  }
  if (cp437.changed) originals_[name] = utf8;
  return text;
}

void RecordBuilder::keep_in_notes(const std::string& label, const std::string& value, const std::string& detail) {
  // Only queued here: lay_memo() decides whether the line fits and reports `detail` with the
  // outcome.
  extra_notes_.emplace_back(to_cp437(label + ": " + value).bytes, detail);
}

// A state or category of two letters: upper-cased, and reported when the
// table has entries but not this one (it is stored all the same).
void RecordBuilder::checked_abbreviation(const std::string& field, bool state, std::string& utf8) {
  // Needs rules_.names, which looked_up() has tested. Blanks around the letters go too, so " ny "
  // becomes "NY" and is reported as upper-cased; anything but two letters, such as "N1", is left
  // as given. An empty table checks nothing.
  std::string given = both_trimmed(utf8);
  auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  if (given.size() != 2 || !std::all_of(given.begin(), given.end(), letter)) return;
  std::string abbreviation = upper(given);
  if (abbreviation != utf8) report("upper-cased", field + " " + quoted(utf8) + " as " + quoted(abbreviation));
  utf8 = abbreviation;
  const auto& on_file = state ? rules_.names->state_abbreviations : rules_.names->category_abbreviations;
  if (!on_file.empty() && on_file.count(abbreviation) == 0)
    report("not on file, stored as given",
           field + " " + quoted(abbreviation) + " (not in " +
               (state ? rules_.names->states_file : rules_.names->categories_file) + ")");
}

// A state or category longer than its field: its abbreviation from the
// table, or kept in the memo; one of two letters is checked against the
// table. True when `utf8` holds what to store.
bool RecordBuilder::looked_up(const std::string& field, std::string& utf8) {
  // Without tables there is nothing to look up, and a long name is simply cut to the field by
  // inside().
  if (rules_.names == nullptr) return true;
  bool state = field == "ADD:STATE";
  if (!state && field.rfind("ADD:CAT_ABBR", 0) != 0) return true;
  // Counted in code page 437, since an accented letter takes two bytes in UTF-8 and would make a
  // two-letter text look longer.
  if (both_trimmed(to_cp437(utf8).bytes).size() <= 2) {
    checked_abbreviation(field, state, utf8);
    return true;
  }
  const auto& table = state ? rules_.names->states : rules_.names->categories;
  const std::string& file = state ? rules_.names->states_file : rules_.names->categories_file;
  // The key is the trimmed name in code page 437 and upper case, so the tables must hold their
  // names in that form.
  auto it = table.find(upper(both_trimmed(to_cp437(utf8).bytes)));
  if (it != table.end()) {
    report("looked up by name", field + " " + quoted(utf8) + " as " + quoted(it->second));
    originals_[field] = utf8;
    utf8 = it->second;
    return true;
  }
  std::string why = file.empty() ? "no table to look it up in" : "not a name in " + file;
  originals_[field] = utf8;
  keep_in_notes(state ? "State" : "Category", both_trimmed(utf8), field + " " + quoted(utf8) + " (" + why + ")");
  // The field then stays blank as start() left it, and the value is queued for the notes, for
  // instance as "State: Ontario".
  return false;
}

bool RecordBuilder::set(const std::string& field, const std::string& given) {
  // False means only that the file has no such field. A value that went to the notes or was left
  // blank for want of a number still returns true, with a report.
  auto it = s_.target().decl.fields.find(field);
  if (it == s_.target().decl.fields.end()) return false;
  // A field is one line: line breaks and tabs become blanks.
  std::string& utf8 = value_;
  utf8 = given;
  if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; })) {
    // The CR of each CR LF is removed first so that the pair becomes one blank, not two: "a" CR LF
    // "b" is stored as "a b".
    for (size_t at = utf8.find("\r\n"); at != std::string::npos; at = utf8.find("\r\n", at)) utf8.erase(at, 1);
    std::replace_if(utf8.begin(), utf8.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
    report("line breaks and tabs stored as blanks", field);
  }
  if (!looked_up(field, utf8)) return true;
  values::Machine& m = s_.machine();
  values::OperandDesc dst = values::resolve(m, it->second, values::Access::Write);
  values::OperandDesc src;
  if (dst.kind == values::OperandKind::PicturedRef) {
    if (!holds_phone_number(utf8)) {  // left blank
      if (!both_trimmed(utf8).empty()) report("no number, stored blank", field + " " + quoted(utf8));
      return true;
    }
    // No digits come back for a number that does not fit the pattern. It is then kept in the notes
    // and in originals_, and the field stays blank.
    std::string digits = pattern_phone_digits(utf8);
    if (digits.empty()) {
      originals_[field] = both_trimmed(utf8);
      keep_in_notes(phone_label(field), both_trimmed(utf8),
                    field + " " + quoted(utf8) + " (not a North American number for (###) ###-####)");
      return true;
    }
    long long number = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (dst.picture != nullptr) {
      // The number shown through the field's picture, as assign_desc shows
      // it: a whole number of ten digits at most is its digits.
      store(dst.storage, dst.length, values::picture_format(m.locale, dst.picture, std::to_string(number)));
      return true;
    }
    // Without a picture at hand the number goes through the general assignment below as a float64,
    // which holds ten digits exactly.
    src = values::held_float64(static_cast<double>(number));
  } else if (dst.kind == values::OperandKind::TextRef && dst.length <= values::kTextValueLimit) {
    store(dst.storage, dst.length, inside(field, utf8, dst.length));
    return true;
  } else {
    // What is left are texts above kTextValueLimit and fields that are neither text nor pictured.
    // Only text is fitted to a width; for the others assign_desc() converts the text as it stands.
    src = values::held_text(values::is_text_kind(dst.kind) ? inside(field, utf8, dst.length) : utf8);
  }
  values::assign_desc(m, src, dst);
  return true;
}

bool RecordBuilder::field_is_blank(const std::string& field) {
  for (const FieldLayout& f : s_.target().fields)
    if (f.name == field) return field_value(s_, f).empty();
  return true;
}

void RecordBuilder::set_memo(const std::string& utf8) {
  if (s_.target().file->memo.buffer == nullptr) return;
  // The untouched text is kept apart from the converted one, because lay_memo() must save it as
  // the original if the memo turns out too long. Nothing is written to the memo buffer yet: the
  // extra lines may still grow.
  note_given_ = utf8;
  std::string text = inside(s_.target().memo_label, utf8, SIZE_MAX);
  if (text.find('\t') != std::string::npos) {
    std::replace(text.begin(), text.end(), '\t', ' ');
    report("line breaks and tabs stored as blanks", s_.target().memo_label + " (tabs)");
  }
  note_ = text;
}

void RecordBuilder::lay_memo() {
  files::MemoState& memo = s_.target().file->memo;
  // The note goes first, then the queued lines one by one, each taken only if everything so far
  // still fits with it. A line without room is reported and skipped, and a shorter one after it
  // can still get in.
  std::string text = note_;
  bool cut = false;
  for (const auto& [line, detail] : extra_notes_) {
    if (memo.buffer == nullptr) {
      report("has no place, not kept", detail);
      continue;
    }
    // A line the notes already hold (a card exported and read again) is
    // not added twice.
    std::string framed = "\n" + text + "\n";
    if (framed.find("\n" + line + "\n") != std::string::npos) continue;
    std::string wider = text.empty() ? line : text + "\n" + line;
    // The rows are thrown away here; only `cut` is wanted.
    memo_lines_to_rows(wider, memo.length, cut);
    if (cut) {
      report(keeps_whole() ? "no room in the notes (kept beside the address)" : "no room in the notes, not kept",
             detail);
    } else {
      report("kept in the notes", detail);
      text = wider;
      // Remembered in UTF-8, as memo_lines() gives the memo, so that note_without_added() can find
      // the line again at export.
      added_.push_back(platform::cp437_to_utf8(line));
    }
  }
  if (memo.buffer == nullptr) return;
  std::string rows = memo_lines_to_rows(text, memo.length, cut);
  if (cut && keeps_whole()) originals_[s_.target().memo_label] = note_given_;
  if (cut)
    report(keeps_whole() ? "longer than the field, cut (the whole text kept beside the address)"
                         : "longer than the field, cut",
           s_.target().memo_label + " to " + std::to_string(memo.length) + " characters in rows of " +
               std::to_string(kMemoRowWidth));
  // Copies memo.length bytes however short the text is, so it relies on memo_lines_to_rows()
  // giving rows of that full length.
  std::memcpy(memo.buffer, rows.data(), memo.length);
}

namespace {

// Whether the record in the buffer would be in none of the file's keys:
// every key skips a record whose components are all blank.
bool in_no_key(const files::OpenFile& f) {
  // A file without keys can hide no record, so the answer is no. Otherwise one key is enough to
  // show it: one that takes blanks or one with a component filled in.
  if (f.keys.empty()) return false;
  for (const files::KeyState& k : f.keys)
    if ((k.declared_flags & files::kKeyBlanks) || !files::key_blank(k, f.record)) return false;
  return true;
}

}  // namespace

namespace {

// A quick first test only: different images can share a value, so holds() compares the images
// themselves. The value is good for this run of the program and not for storing.
uint64_t fingerprint(const std::string& image) { return std::hash<std::string>{}(image); }

// The image of stored record n as record_image() gives it with the record
// in the buffer; "" when it cannot be read.
std::string stored_image(Session& s, uint32_t n) {
  files::OpenFile& f = *s.target().file;
  std::vector<uint8_t> slot;
  if (!s.engine().read_slot(f, n, slot) || slot.size() < files::kPrefixSize + f.record_buffer_length) return "";
  std::string image(reinterpret_cast<const char*>(slot.data() + files::kPrefixSize), f.record_buffer_length);
  files::MemoState& memo = f.memo;
  if (memo.buffer == nullptr) return image;
  // read_memo() reads into the same memo buffer that holds the record being built. Its bytes and
  // as_read are saved here and put back below, or the new record would be compared and added with
  // another record's memo.
  std::string kept(reinterpret_cast<const char*>(memo.buffer), memo.length);
  std::vector<uint8_t> as_read = memo.as_read;
  files::read_memo(s.engine(), memo, files::read_prefix(slot.data()).link, false);
  image.append(reinterpret_cast<const char*>(memo.buffer), memo.length);
  std::memcpy(memo.buffer, kept.data(), memo.length);
  memo.as_read = std::move(as_read);
  return image;
}

}  // namespace

void StoredRecords::add(Session& s, uint32_t n) {
  // Record n must be in the buffer with its memo. The text in extra_ is part of the fingerprint,
  // so it must be there before this call and have the form of originals_image().
  auto extra = extra_.find(n);
  stored_.emplace_back(fingerprint(record_image(s) + (extra == extra_.end() ? "" : extra->second)), n);
}

// Needed after the last add() and before the first holds(), whose binary search expects sorted
// pairs.
void StoredRecords::seal() { std::sort(stored_.begin(), stored_.end()); }

bool StoredRecords::holds(Session& s, const std::string& image) const {
  uint64_t print = fingerprint(image);
  // Paired with 0 this is the smallest entry the fingerprint can have, so the loop starts at its
  // first record and goes through all that share it.
  auto it = std::lower_bound(stored_.begin(), stored_.end(), std::make_pair(print, uint32_t{0}));
  for (; it != stored_.end() && it->first == print; ++it) {
    auto extra = extra_.find(it->second);
    if (stored_image(s, it->second) + (extra == extra_.end() ? "" : extra->second) == image) return true;
  }
  return false;
}

std::string RecordBuilder::originals_image(const std::map<std::string, std::string>& originals) {
  std::string out;
  // The map is sorted by field, so equal originals give equal bytes in whatever order they were
  // set. The zero byte marks where each field begins.
  for (const auto& [field, text] : originals) out += '\0' + field + '=' + text;
  return out;
}

// The address `address` takes the record in the buffer (PUT): false when
// it cannot be read or written (reported).
bool RecordBuilder::put_over(uint32_t address) {
  files::OpenFile& f = *s_.target().file;
  files::FileEngine& e = s_.engine();
  // GET fills the buffers with the stored record, so the new record and memo are copied out first.
  // GET cannot be left out: PUT writes back to the record it fetched.
  std::vector<uint8_t> record(f.record, f.record + f.record_buffer_length);
  std::vector<uint8_t> memo;
  if (f.memo.buffer != nullptr) memo.assign(f.memo.buffer, f.memo.buffer + f.memo.length);
  std::string image = record_image(s_);
  s_.machine().int32_stack.push(static_cast<int32_t>(address));
  files::GET(e, s_.target().decl.file, values::kInt32Top);
  if (int rc = s_.machine().error_code; rc != 0) {
    report("not added", "the address of the same UID (record " + std::to_string(address) + "): " + error_words(rc),
           false);
    return false;
  }
  // The buffer holds the stored record at this point and `image` the new one. If they are equal,
  // nothing is written and the report does not count as a change.
  bool same = record_image(s_) == image;
  rewritten_ = !same;
  std::memcpy(f.record, record.data(), record.size());
  if (!memo.empty()) std::memcpy(f.memo.buffer, memo.data(), memo.size());
  if (!same) {
    files::PUT(e, s_.target().decl.file);
    if (int rc = s_.machine().error_code; rc != 0) {
      report("not added", error_words(rc), false);
      return false;
    }
  }
  report(same ? "the same as the address of its UID" : "changed the address of the same UID",
         "record " + std::to_string(address), !same);
  return true;
}

// The address's entry in the companion store, after ADD or PUT: `before`
// is the entry it had (its sync state stays); `fresh`: the address was
// just added and no sync record holds its UID, so there is nothing to
// replace.
void RecordBuilder::keep_entry(const KeptEntry* before, bool fresh) {
  KeptEntry e;
  if (before != nullptr) {
    e.href = before->href;
    e.etag = before->etag;
    e.hash = before->hash;
    e.token = before->token;
  }
  e.address = static_cast<uint32_t>(files::POINTER(s_.engine(), s_.target().decl.file));
  // The card's own UID comes first, then the one the address already had, and only without either
  // is a new one made, so an address keeps its identity when it is updated.
  e.uid = card_ != nullptr && !card_->uid.empty() ? card_->uid : before != nullptr ? before->uid : rules_.store->new_uid();
  if (card_ != nullptr) {
    e.properties = card_->kept;
    e.source = card_->source;
  }
  // Read back from the record, after any cut, conversion or look-up, and not taken from the card:
  // fill_whole() compares these values with later reads of the same fields.
  for (const FieldLayout& f : s_.target().fields) e.stored[f.name] = field_value(s_, f);
  if (!s_.target().memo_label.empty()) e.stored[s_.target().memo_label] = memo_lines(s_);
  e.original = originals_;
  e.added = added_;
  if (fresh) {
    rules_.store->put_new(e);
  } else {
    rules_.store->put(e);
  }
}

bool RecordBuilder::add() {
  // Comes before all the checks because the memo is part of the image compared for duplicates and
  // of what is written.
  lay_memo();
  if (in_no_key(*s_.target().file)) {
    report("not added", "the fields of every key are blank, so no list would show the record", false);
    return false;
  }
  KeptEntry before;
  bool known_uid = rules_.store != nullptr && card_ != nullptr && !card_->uid.empty() &&
                   rules_.store->find_uid(card_->uid, before, true);
  // A UID can be known to the store without an address, as a sync record alone; its address is
  // then 0 and the record is added as a new one.
  bool has_uid = known_uid && before.address != 0;
  if (has_uid) {
    bool put = false;
    // The record and its entry are written within one statement of the store. The entry is touched
    // only if put_over() succeeded.
    in_one_statement([&] {
      if ((put = put_over(before.address))) keep_entry(&before);
    });
    if (!put) return false;
    updated_ = true;
    return true;
  }
  // Two records are the same only when the text given for them is: two
  // names stored alike are still two people.
  if (!rules_.allow_duplicates && rules_.existing != nullptr &&
      rules_.existing->holds(s_, record_image(s_) + originals_image(originals_))) {
    report("not added", "the same as a record already in the file (--allow-duplicates adds it)", false);
    return false;
  }
  int rc = 0;
  in_one_statement([&] {
    files::ADD(s_.engine(), s_.target().decl.file);
    // Taken at once, since keep_entry() calls the engine again and may leave another code.
    rc = s_.machine().error_code;
    // Entries of addresses that are gone were removed before the import
    // began, so the slot ADD took has none; a sync record of the card's
    // UID must give way.
    if (rc == 0 && rules_.store != nullptr) keep_entry(nullptr, !known_uid);
  });
  if (rc != 0) {
    report("not added", error_words(rc), false);
    return false;
  }
  return true;
}

void RecordBuilder::in_one_statement(const std::function<void()>& body) {
  if (rules_.store == nullptr) body();
  else rules_.store->one_statement(body);
}

void contact_to_record(const Contact& c, RecordBuilder& r) {
  r.keep(c);
  // A card's properties are all kept beside the address; what a CSV row
  // has no field for is kept only when it is among `kept`.
  bool whole = r.keeps_whole() && !c.kept.empty();
  std::string full = both_trimmed(c.full_name);
  // Trimming the joined name takes care of a missing half: no given name and "Lee" gives "Lee",
  // and two blanks give an empty name.
  if (full.empty()) full = both_trimmed(c.given + " " + c.family);
  std::string last = c.family;
  if (!c.has_name && last.empty()) {
    // "Ann Lee" gives "Lee"; a name of one word is taken whole as the last name.
    size_t space = full.rfind(' ');
    last = space == std::string::npos ? full : full.substr(space + 1);
    if (!last.empty()) r.report("last name taken from the last word of the full name", quoted(last));
  }
  r.set("ADD:FULL_NAME", full);
  r.set("ADD:LAST_NAME", last);
  std::string street = c.street;
  if (!c.po_box.empty()) {
    // The box takes the free street line. fill_whole() knows this case by the street being equal
    // to the box.
    if (street.empty()) {
      street = c.po_box;
    } else if (!whole) {
      r.report("has no place, not kept", "the post office box " + quoted(c.po_box));
    }
  }
  if (!c.country.empty() && !whole) r.report("has no place, not kept", "the country " + quoted(c.country));
  r.set("ADD:ADDRESS1", street);
  r.set("ADD:ADDRESS2", c.extended);
  r.set("ADD:CITY", c.locality);
  r.set("ADD:STATE", c.region);
  r.set("ADD:ZIP", c.postal);
  r.set("ADD:HPHONE", c.home_phone);
  if (!c.home_taken_from.empty())
    r.report("no home number: the first other voice number taken as the home number",
             c.home_taken_from + " " + quoted(c.home_phone));
  r.set("ADD:WPHONE", c.work_phone);
  size_t slot = 0;
  for (const std::string& category : c.categories) {
    if (slot < 5) {
      // A category that is kept in the notes leaves its field free.
      std::string field = "ADD:CAT_ABBR" + std::to_string(slot + 1);
      r.set(field, category);
      // A blank category uses up its field and so keeps its place. One that went to the notes
      // leaves the field blank, and the next tries the same field: after an unknown "Gardening",
      // "FR" still lands in ADD:CAT_ABBR1.
      if (category.empty() || !r.field_is_blank(field)) ++slot;
    } else if (!whole) {
      r.report("has no place, not kept", "the category " + quoted(category) + " (more than five)");
    }
  }
  r.set_memo(c.note);
  for (size_t i = 0; i < c.emails.size(); ++i) {
    // Only the first e-mail address gets a line in the notes. It is queued after any state or
    // category lines, so those come before it in the memo.
    if (i == 0) {
      r.keep_in_notes("E-mail", c.emails[i], "the e-mail address " + quoted(c.emails[i]));
    } else if (!whole) {
      r.report("has no place, not kept", "the e-mail address " + quoted(c.emails[i]));
    }
  }
  if (!whole)
    for (const std::string& p : c.ignored) r.report("has no place, not kept", p);
}

}  // namespace kestrel::tool
