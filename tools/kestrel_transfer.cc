#include "tools/kestrel_transfer.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/cp437.h"
#include "runtime/files/file_keys.h"
#include "runtime/files/file_statements.h"
#include "runtime/values/assign.h"
#include "runtime/values/errors.h"
#include "runtime/values/resolve.h"
#include "tools/kestrel_records.h"

namespace kestrel::tool {

std::string memo_rows_to_lines(const std::string& memo) {
  std::vector<std::string> rows;
  for (size_t at = 0; at < memo.size(); at += kMemoRowWidth) rows.push_back(trimmed(memo.substr(at, kMemoRowWidth)));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) out += (i ? "\n" : "") + rows[i];
  return out;
}

namespace {

// Splits a line into rows, breaking after the last blank that fits.
std::vector<std::string> wrap(const std::string& line) {
  std::vector<std::string> rows;
  std::string rest = line;
  while (rest.size() > kMemoRowWidth) {
    size_t blank = rest.rfind(' ', kMemoRowWidth);
    if (blank == std::string::npos || blank == 0) {
      rows.push_back(rest.substr(0, kMemoRowWidth));
      rest.erase(0, kMemoRowWidth);
    } else {
      rows.push_back(rest.substr(0, blank));
      rest.erase(0, blank + 1);
    }
  }
  rows.push_back(rest);
  return rows;
}

}  // namespace

std::string memo_lines_to_rows(const std::string& lines, size_t length, bool& cut) {
  std::vector<std::string> rows;
  size_t start = 0;
  while (start <= lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    std::string line = lines.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (std::string& row : wrap(line)) rows.push_back(std::move(row));
    start = end + 1;
  }
  std::string out;
  for (const std::string& row : rows) out += row + std::string(kMemoRowWidth - row.size(), ' ');
  out = trimmed(out);
  cut = out.size() > length;
  out.resize(length, ' ');
  return out;
}

CsvRow column_names(const Target& t) {
  CsvRow names;
  for (const FieldLayout& f : t.fields) names.push_back(f.name);
  if (!t.memo_label.empty()) names.push_back(t.memo_label);
  return names;
}

namespace {

std::string raw_memo(Session& s) {
  const files::MemoState& memo = s.target().file->memo;
  return memo.buffer == nullptr ? "" : std::string(reinterpret_cast<const char*>(memo.buffer), memo.length);
}

std::string value_of(Session& s, const std::string& name) {
  for (const FieldLayout& f : s.target().fields)
    if (f.name == name) return field_value(s, f);
  return "";
}

std::string upper(std::string v) {
  for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return v;
}

}  // namespace

std::string memo_lines(Session& s) { return platform::cp437_to_utf8(memo_rows_to_lines(raw_memo(s))); }

CsvRow record_columns(Session& s) {
  CsvRow row;
  for (const FieldLayout& f : s.target().fields) row.push_back(field_value(s, f));
  if (!s.target().memo_label.empty()) row.push_back(memo_lines(s));
  return row;
}

bool is_address_file(const Target& t) {
  static const char* needed[] = {"ADD:FULL_NAME", "ADD:LAST_NAME", "ADD:ADDRESS1", "ADD:ADDRESS2", "ADD:CITY",
                                 "ADD:STATE",     "ADD:ZIP",       "ADD:HPHONE",   "ADD:WPHONE",   "ADD:CAT_ABBR1"};
  return std::all_of(std::begin(needed), std::end(needed), [&](const char* n) { return t.decl.fields.count(n); });
}

Contact record_contact(Session& s) {
  Contact c;
  c.full_name = value_of(s, "ADD:FULL_NAME");
  c.family = value_of(s, "ADD:LAST_NAME");
  std::string full = upper(c.full_name), last = upper(c.family);
  if (!last.empty() && full.size() > last.size() + 1 &&
      full.compare(full.size() - last.size(), last.size(), last) == 0 && full[full.size() - last.size() - 1] == ' ')
    c.given = trimmed(c.full_name.substr(0, c.full_name.size() - c.family.size() - 1));
  c.street = value_of(s, "ADD:ADDRESS1");
  c.extended = value_of(s, "ADD:ADDRESS2");
  c.locality = value_of(s, "ADD:CITY");
  c.region = value_of(s, "ADD:STATE");
  c.postal = value_of(s, "ADD:ZIP");
  c.home_phone = value_of(s, "ADD:HPHONE");
  c.work_phone = value_of(s, "ADD:WPHONE");
  for (int i = 1; i <= 5; ++i) {
    std::string cat = value_of(s, "ADD:CAT_ABBR" + std::to_string(i));
    if (!cat.empty()) c.categories.push_back(cat);
  }
  c.note = memo_lines(s);
  return c;
}

void RecordBuilder::start(const std::string& where) {
  where_ = where;
  const Target& t = s_.target();
  values::clear(s_.machine(), t.decl.record, 0);
  if (t.file->memo.buffer != nullptr) std::memset(t.file->memo.buffer, ' ', t.file->memo.length);
}

std::string RecordBuilder::inside(const std::string& name, const std::string& utf8, size_t length) {
  int replaced = 0;
  std::string text = platform::utf8_to_cp437(utf8, &replaced);
  if (replaced > 0)
    report(name + ": " + std::to_string(replaced) + " character(s) that code page 437 lacks, stored as \"?\"");
  if (text.size() > length) {
    report(name + ": \"" + utf8 + "\" is longer than " + std::to_string(length) + " characters, cut");
    text.resize(length);
  }
  return text;
}

namespace {

// Ten digits (or eleven with the country code 1) of a telephone number.
bool phone_digits(const std::string& v, double& number) {
  std::string digits;
  for (char c : v)
    if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
  if (digits.size() == 11 && digits[0] == '1') digits.erase(0, 1);
  if (digits.size() != 10) return false;
  number = std::stod(digits);
  return true;
}

}  // namespace

bool RecordBuilder::set(const std::string& field, const std::string& given) {
  auto it = s_.target().decl.fields.find(field);
  if (it == s_.target().decl.fields.end()) return false;
  // A field is one line: line breaks and tabs become blanks.
  std::string utf8 = given;
  if (utf8.find_first_of("\r\n\t") != std::string::npos) {
    for (size_t at = utf8.find("\r\n"); at != std::string::npos; at = utf8.find("\r\n", at)) utf8.erase(at, 1);
    std::replace_if(utf8.begin(), utf8.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
    report(field + ": line breaks and tabs stored as blanks");
  }
  values::Machine& m = s_.machine();
  values::OperandDesc dst = values::resolve(m, it->second, values::Access::Write);
  double number = 0;
  values::OperandDesc src;
  if (dst.kind == values::OperandKind::PicturedRef && phone_digits(utf8, number)) {
    src = values::held_float64(number);  // shown through the field's picture
  } else {
    src = values::held_text(values::is_text_kind(dst.kind) ? inside(field, utf8, dst.length) : utf8);
  }
  values::assign_desc(m, src, dst);
  return true;
}

void RecordBuilder::set_memo(const std::string& utf8) {
  files::MemoState& memo = s_.target().file->memo;
  if (memo.buffer == nullptr) return;
  bool cut = false;
  std::string rows = memo_lines_to_rows(inside(s_.target().memo_label, utf8, SIZE_MAX), memo.length, cut);
  if (cut)
    report(s_.target().memo_label + ": longer than " + std::to_string(memo.length) + " characters in rows of " +
           std::to_string(kMemoRowWidth) + ", cut");
  std::memcpy(memo.buffer, rows.data(), memo.length);
}

namespace {

// Whether the record in the buffer would be in none of the file's keys:
// every key skips a record whose components are all blank.
bool in_no_key(const files::OpenFile& f) {
  if (f.keys.empty()) return false;
  for (const files::KeyState& k : f.keys)
    if ((k.declared_flags & files::kKeyBlanks) || !files::key_blank(k, f.record)) return false;
  return true;
}

}  // namespace

bool RecordBuilder::add() {
  if (in_no_key(*s_.target().file)) {
    report("not added: the fields of every key are blank, so no list would show the record");
    return false;
  }
  files::ADD(s_.engine(), s_.target().decl.file);
  int rc = s_.machine().error_code;
  if (rc == 0) return true;
  report("not added: " + error_words(rc));
  return false;
}

void contact_to_record(const Contact& c, RecordBuilder& r) {
  std::string full = c.full_name;
  if (full.empty()) full = trimmed(c.given + " " + c.family);
  std::string last = c.family;
  if (last.empty()) {
    std::string f = trimmed(full);
    size_t space = f.rfind(' ');
    last = space == std::string::npos ? f : f.substr(space + 1);
  }
  r.set("ADD:FULL_NAME", full);
  r.set("ADD:LAST_NAME", last);
  std::string street = c.street;
  if (!c.po_box.empty()) {
    if (street.empty()) {
      street = c.po_box;
    } else {
      r.report("ADR: the post office box \"" + c.po_box + "\" has no place, not kept");
    }
  }
  if (!c.country.empty()) r.report("ADR: the country \"" + c.country + "\" has no place, not kept");
  r.set("ADD:ADDRESS1", street);
  r.set("ADD:ADDRESS2", c.extended);
  r.set("ADD:CITY", c.locality);
  r.set("ADD:STATE", c.region);
  r.set("ADD:ZIP", c.postal);
  r.set("ADD:HPHONE", c.home_phone);
  r.set("ADD:WPHONE", c.work_phone);
  for (size_t i = 0; i < c.categories.size(); ++i) {
    if (i < 5) {
      r.set("ADD:CAT_ABBR" + std::to_string(i + 1), c.categories[i]);
    } else {
      r.report("CATEGORIES: \"" + c.categories[i] + "\" is more than five categories, not kept");
    }
  }
  r.set_memo(c.note);
  for (const std::string& p : c.ignored) r.report(p + ": has no place, not kept");
}

}  // namespace kestrel::tool
