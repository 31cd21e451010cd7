// kestrel dump: every live record (and on request every deleted slot) with
// its record number, its fields by name and its memo.
#include <iomanip>
#include <map>
#include <sstream>

#include "tools/kestrel_commands.h"
#include "tools/kestrel_csv.h"
#include "tools/kestrel_output.h"
#include "tools/kestrel_records.h"
#include "tools/kestrel_transfer.h"

namespace kestrel::tool {

namespace {

// Writes one record at a time, as a CSV row or as lines of text. The values come from the record
// the session stands on; the number passed to record() is only printed, so call it from inside the
// walk over the records.
struct Dumper {
  Session& s;
  std::ostream& out;
  bool csv, with_status;

  // The columns must keep the order record() uses: number, status if asked for, fields, memo. The
  // text form names its fields in each record and needs no heading.
  void heading() {
    if (!csv) return;
    CsvRow row = {"RECORD"};
    if (with_status) row.push_back("STATUS");
    for (const FieldLayout& f : s.target().fields) row.push_back(f.name);
    if (!s.target().memo_label.empty()) row.push_back(s.target().memo_label);
    out << csv_row(row);
  }

  void record(uint32_t n, bool deleted) {
    const Target& t = s.target();
    if (csv) {
      CsvRow row = {std::to_string(n)};
      if (with_status) row.push_back(deleted ? "deleted" : "live");
      for (const FieldLayout& f : t.fields) row.push_back(field_value(s, f));
      // In CSV the memo column is written for deleted slots too, so that each row has as many
      // cells as the heading. The text form leaves the memo out for them.
      if (!t.memo_label.empty()) row.push_back(record_columns(s).back());
      out << csv_row(row);
      return;
    }
    out << "RECORD " << n << (deleted ? " (deleted)" : "") << "\n";
    for (const FieldLayout& f : t.fields)
      out << "  " << std::left << std::setw(18) << f.name << field_value(s, f) << "\n";
    if (t.memo_label.empty() || deleted) return;
    std::string lines = memo_lines(s);
    out << "  " << std::left << std::setw(18) << t.memo_label;
    // Further memo lines are indented by 20 blanks, the 2 in front of a name plus the 18 of the
    // name column, so they line up under the first.
    for (char c : lines) out << (c == '\n' ? std::string("\n") + std::string(20, ' ') : std::string(1, c));
    out << "\n";
  }
};

void dump_records(const Invocation& in, Session& s, values::OperandNumber key, std::ostream& out) {
  Dumper d{s, out, in.flag("csv"), in.flag("deleted")};
  d.heading();
  if (key == values::kNoOperand && in.flag("deleted")) {
    // File order: the deleted slots in their places among the live ones.
    std::map<uint32_t, std::string> slots;
    // Live and deleted records come from two separate walks. Each record is drawn into this stream
    // and kept under its number, and the map gives them back in ascending order: live 1 and 3 with
    // deleted 2 come out as 1, 2, 3. The whole dump is held in memory until both walks are done.
    std::ostringstream one;
    Dumper each{s, one, d.csv, d.with_status};
    auto keep = [&](uint32_t n, bool deleted) {
      one.str("");
      each.record(n, deleted);
      slots[n] = one.str();
    };
    for_each_record(s, key, [&](uint32_t n) { keep(n, false); });
    for_each_deleted(s, [&](uint32_t n) { keep(n, true); });
    for (const auto& [n, text] : slots) out << text;
  } else {
    // Once the output has failed, the walk goes on but writes no more live records.
    for_each_record(s, key, [&](uint32_t n) {
      if (out) d.record(n, false);
    });
    // A key gives deleted slots no place in its order, so they follow after the live records.
    if (in.flag("deleted")) for_each_deleted(s, [&](uint32_t n) { d.record(n, true); });
  }
}

}  // namespace

int command_dump(const Invocation& in, std::ostream& out, std::ostream& err) {
  FileArgument file = split_file_argument(in.args[0]);
  Session s(file.directory, true);
  int code = 0;
  std::string why = s.declare_existing(file.name, code);
  if (!why.empty()) {
    err << "kestrel dump: " << in.args[0] << ": " << why << "\n";
    return kExitUnreadable;
  }
  values::OperandNumber key = values::kNoOperand;
  // The key can be looked up only after declare_existing() has made the file's keys known. Without
  // the option, kNoOperand stands for file order.
  if (in.has_option("order")) {
    key = find_key(s, in.option("order"));
    if (key == values::kNoOperand) {
      err << "kestrel dump: the file has no key \"" << in.option("order") << "\"\n";
      return kExitUsage;
    }
  }
  try {
    // In file order no key is read: one that does not fit its records (a
    // killed import's) stops only a dump in its order.
    if (key == values::kNoOperand) s.engine().set_key_counts_checked(false);
    why = open_target(s, Access::Read);
    if (!why.empty()) {
      err << "kestrel dump: " << in.args[0] << ": " << why << "\n";
      return kExitUnreadable;
    }
    // The output is set up after the data file has opened, so a file that cannot be opened returns
    // before the output is touched.
    OutputTarget target(out, in.option("output"));
    if (!target.open_error().empty()) {
      err << "kestrel dump: " << target.open_error() << "\n";
      return kExitUnreadable;
    }
    dump_records(in, s, key, target.stream());
    // Reached only when all records were written; an EngineFailure thrown during the dump skips
    // the commit.
    why = target.commit();
    if (!why.empty()) {
      err << "kestrel dump: " << why << "\n";
      return kExitUnreadable;
    }
  } catch (const EngineFailure& failure) {
    err << "kestrel dump: " << failure.text() << "\n";
    return kExitUnreadable;
  }
  return kExitOk;
}

}  // namespace kestrel::tool
