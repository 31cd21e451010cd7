// kestrel export and kestrel import: CSV and vCard to and from a data file.
#include <fstream>
#include <sstream>

#include "runtime/files/file_statements.h"
#include "tools/kestrel_commands.h"
#include "tools/kestrel_records.h"
#include "tools/kestrel_transfer.h"

namespace kestrel::tool {

namespace {

// Declares and opens the FILE argument; "" or the complaint.
std::string open_file(const Invocation& in, Session& s, Access access) {
  int code = 0;
  std::string why = s.declare_existing(split_file_argument(in.args[0]).name, code);
  if (why.empty()) why = open_target(s, access);
  return why.empty() ? "" : in.args[0] + ": " + why;
}

std::string format_of(const Invocation& in, std::ostream& err) {
  std::string f = in.option("format");
  if (f == "csv" || f == "vcard") return f;
  err << "kestrel " << in.command << ": --format csv or --format vcard is needed\n";
  return "";
}

std::string upper(std::string v) {
  for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return v;
}

// The field (or memo) a CSV column names: the full name, or the name
// without prefix, in any case. "" when none.
std::string column_target(const Target& t, const std::string& column) {
  std::string c = upper(trimmed(column));
  for (const std::string& name : column_names(t)) {
    std::string n = upper(name);
    size_t colon = n.find(':');
    if (c == n || (colon != std::string::npos && c == n.substr(colon + 1))) return name;
  }
  return "";
}

bool all_empty(const CsvRow& row) {
  for (const std::string& v : row)
    if (!trimmed(v).empty()) return false;
  return true;
}

void import_csv(Session& s, const std::string& input, const CsvParse& csv, RecordBuilder& r, int& added,
                int& given) {
  std::vector<std::string> targets;
  size_t status = SIZE_MAX;  // the STATUS column of `dump --csv --deleted`
  r.start(input + " header");
  for (const std::string& column : csv.rows[0]) {
    std::string t = column_target(s.target(), column);
    std::string u = upper(trimmed(column));
    if (t.empty() && u == "STATUS") status = targets.size();
    if (t.empty() && u != "RECORD" && u != "STATUS")
      r.report("column \"" + column + "\" is no field of the file, ignored");
    targets.push_back(t);
  }
  for (size_t i = 1; i < csv.rows.size(); ++i) {
    const CsvRow& row = csv.rows[i];
    // A blank line is no record; a row of empty values would be a record
    // that no key lists.
    if (row.size() == 1 && row[0].empty()) continue;
    ++given;
    r.start(input + " record " + std::to_string(i));
    if (all_empty(row)) {
      r.report("no values, not added");
      continue;
    }
    if (status < row.size() && upper(trimmed(row[status])) == "DELETED") {
      r.report("a deleted slot (STATUS deleted), not added");
      continue;
    }
    if (row.size() > targets.size()) r.report("more values than columns; the extra ones are ignored");
    for (size_t c = 0; c < row.size() && c < targets.size(); ++c) {
      if (targets[c].empty()) continue;
      if (targets[c] == s.target().memo_label) {
        r.set_memo(row[c]);
      } else {
        r.set(targets[c], row[c]);
      }
    }
    if (r.add()) ++added;
  }
}

bool read_input(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream o;
  o << in.rdbuf();
  text = o.str();
  // The byte order mark some programs put in front of UTF-8 text.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return true;
}

}  // namespace

int command_export(const Invocation& in, std::ostream& out, std::ostream& err) {
  std::string format = format_of(in, err);
  if (format.empty()) return kExitUsage;
  Session s(split_file_argument(in.args[0]).directory, true);
  try {
    std::string why = open_file(in, s, Access::Read);
    if (!why.empty()) {
      err << "kestrel export: " << why << "\n";
      return kExitUnreadable;
    }
    if (format == "vcard" && !is_address_file(s.target())) {
      err << "kestrel export: vCard is for the address file (ADDRESS.DAT)\n";
      return kExitUsage;
    }
    if (format == "csv") out << csv_row(column_names(s.target()));
    for_each_record(s, values::kNoOperand, [&](uint32_t) {
      out << (format == "csv" ? csv_row(record_columns(s)) : write_vcard(record_contact(s)));
    });
  } catch (const EngineFailure& failure) {
    err << "kestrel export: " << failure.text() << "\n";
    return kExitUnreadable;
  }
  return kExitOk;
}

int command_import(const Invocation& in, std::ostream& out, std::ostream& err) {
  std::string format = format_of(in, err);
  if (format.empty()) return kExitUsage;
  const std::string& input = in.args[1];
  std::string text;
  if (!read_input(input, text)) {
    err << "kestrel import: cannot read " << input << "\n";
    return kExitUnreadable;
  }
  Session s(split_file_argument(in.args[0]).directory);
  std::vector<std::string> reports;
  int added = 0, given = 0;
  try {
    std::string why = open_file(in, s, Access::Write);
    if (!why.empty()) {
      err << "kestrel import: " << why << "\n";
      return kExitUnreadable;
    }
    RecordBuilder r(s, reports);
    s.engine().set_write_through(false);
    if (format == "csv") {
      CsvParse csv = parse_csv(text);
      if (!csv.error.empty() || csv.rows.empty()) {
        err << "kestrel import: " << input << ": " << (csv.error.empty() ? "no header row" : csv.error) << "\n";
        return kExitUnreadable;
      }
      import_csv(s, input, csv, r, added, given);
    } else {
      if (!is_address_file(s.target())) {
        err << "kestrel import: vCard is for the address file (ADDRESS.DAT)\n";
        return kExitUsage;
      }
      VcardParse cards = parse_vcards(text);
      for (const std::string& p : cards.problems) reports.push_back(input + " " + p);
      given = static_cast<int>(cards.contacts.size());
      for (size_t i = 0; i < cards.contacts.size(); ++i) {
        r.start(input + " vCard " + std::to_string(i + 1));
        contact_to_record(cards.contacts[i], r);
        if (r.add()) ++added;
      }
    }
    s.engine().flush_all();
    files::CLOSE(s.engine(), s.target().decl.file);
  } catch (const EngineFailure& failure) {
    err << "kestrel import: " << failure.text() << "\n";
    return kExitUnreadable;
  }
  for (const std::string& line : reports) out << line << "\n";
  out << "added " << added << " of " << given << " records to " << in.args[0] << "\n";
  return reports.empty() ? kExitOk : kExitProblems;
}

}  // namespace kestrel::tool
