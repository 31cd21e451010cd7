// kestrel import: the records of a CSV or vCard file added to a data file,
// every change reported (kestrel_transfer.h).
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "runtime/files/file_statements.h"
#include "runtime/files/key_build.h"
#include "runtime/values/errors.h"
#include "tools/kestrel_commands.h"
#include "tools/kestrel_contact_columns.h"
#include "tools/kestrel_vcard.h"
#include "tools/kestrel_input.h"
#include "tools/kestrel_kept_store.h"
#include "tools/kestrel_records.h"
#include "tools/kestrel_transfer.h"
#include "tools/kestrel_vdir.h"

namespace kestrel::tool {

namespace {

constexpr int kDiskFull = 112;

std::string upper(std::string v) {
  for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return v;
}

// The field (or memo) a name gives: the full name, or the name without
// prefix, in any case. "" when none.
std::string field_named(const Target& t, const std::string& column) {
  std::string c = upper(trimmed(column));
  size_t start = c.find_first_not_of(' ');
  if (start != std::string::npos) c.erase(0, start);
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

// INPUT as the reports name it.
std::string input_name(const Invocation& in) { return in.args[1] == "-" ? "standard input" : in.args[1]; }

struct Counts {
  int read = 0, added = 0, skipped = 0, changed = 0;
};

// One run of an import: the open file, the builder, the counts, and the
// reports as they come.
struct Run {
  const Invocation& in;
  Session& s;
  RecordBuilder& r;
  std::ostream& err;
  Counts& n;
  bool quiet = false;
  bool stopped = false;
  bool reported = false;

  void line(const std::string& text) {
    reported = true;
    if (!quiet) err << text << "\n";
  }
  // A line that says how the input was read, no problem with it.
  void note(const std::string& text) {
    if (!quiet) err << text << "\n";
  }
  // Ends the record the builder holds; `add` false when it is skipped
  // before it was built whole.
  void finish(bool add) {
    ++n.read;
    bool added = add && r.add();
    if (added && r.updated()) {
      // The address of the card's UID: changed, or the same as the card.
      if (r.rewritten()) {
        ++n.changed;
      } else {
        ++n.skipped;
      }
    } else if (added) {
      ++n.added;
      if (r.changed()) ++n.changed;
    } else {
      ++n.skipped;
    }
    for (const std::string& l : r.lines()) line(l);
  }
  // False when Ctrl-C asks to stop before the next record.
  bool go_on() {
    if (in.interrupted() || s.stop_asked()) stopped = true;
    return !stopped;
  }
};

// What each CSV column is read into.
struct ColumnPlan {
  std::vector<std::string> fields;  // by column: a field, the memo label, or ""
  std::vector<ContactColumn> contact;
  size_t status = SIZE_MAX;  // the STATUS column of `dump --csv --deleted`
  std::vector<std::string> unread;
};

// A column that names no field: one of the contact programs' columns,
// the STATUS or RECORD column of a dump, or one that is not read (into the
// address file: kept beside the record).
void plan_other_column(const std::string& header, size_t index, bool address_file, ColumnPlan& plan) {
  std::string u = upper(trimmed(header));
  ContactColumn col;
  if (address_file && contact_column(header, col)) {
    col.index = index;
    plan.contact.push_back(col);
  } else if (u == "STATUS") {
    plan.status = index;
  } else if (u != "RECORD" && address_file) {
    plan.contact.push_back(other_column(header, index));
  } else if (u != "RECORD") {
    plan.unread.push_back("\"" + header + "\"");
  }
}

// "" or the complaint about a --map option.
std::string plan_columns(const Invocation& in, const Target& t, const CsvRow& header, ColumnPlan& plan) {
  std::map<std::string, std::string> mapped;  // upper-cased column -> field or "" for none
  for (const std::string& m : in.values("map")) {
    size_t eq = m.rfind('=');
    if (eq == std::string::npos) return "--map " + m + ": COLUMN=FIELD is needed";
    std::string field = trimmed(m.substr(eq + 1));
    std::string target = upper(field) == "NONE" ? "" : field_named(t, field);
    if (target.empty() && upper(field) != "NONE") return "--map " + m + ": the file has no field \"" + field + "\"";
    mapped[upper(trimmed(m.substr(0, eq)))] = target;
  }
  bool address = is_address_file(t);
  for (size_t i = 0; i < header.size(); ++i) {
    std::string u = upper(trimmed(header[i]));
    std::string field = field_named(t, header[i]);
    auto m = mapped.find(u);
    if (m != mapped.end()) {
      field = m->second;
      mapped.erase(m);
    } else if (field.empty()) {
      plan_other_column(header[i], i, address, plan);
    }
    plan.fields.push_back(field);
  }
  for (const auto& [column, field] : mapped) plan.unread.push_back("--map " + column + " (no such column)");
  return "";
}

// NUL characters of decoded text from `from` on become blanks (a record
// stores no NUL; a blank is what an empty place holds); returns how many.
size_t blank_nuls(std::string& text, size_t from = 0) {
  size_t count = 0;
  for (size_t at = text.find('\0', from); at != std::string::npos; at = text.find('\0', at + 1)) {
    text[at] = ' ';
    ++count;
  }
  return count;
}

// The line of the import report about NUL characters, "" when none.
std::string nuls_said(const std::string& input, size_t count) {
  if (count == 0) return "";
  return input + ": " + std::to_string(count) + " NUL character(s), stored as blanks";
}
// The separators --separator names: "comma" or ",", "semicolon" or ";",
// "tab" or a tab character.
bool separator_from_name(const std::string& name, char& out) {
  static const std::pair<const char*, char> kNames[] = {
      {"COMMA", ','}, {",", ','}, {"SEMICOLON", ';'}, {";", ';'}, {"TAB", '\t'}, {"\t", '\t'}};
  for (const auto& [known, separator] : kNames)
    if (upper(name) == known) {
      out = separator;
      return true;
    }
  return false;
}

std::string separator_name(char c) { return c == ';' ? "semicolons" : c == '\t' ? "tabs" : "commas"; }

// The CSV input as it is read: pieces of bytes, decoded, parsed into
// records one by one. A piece read ahead (to judge the encoding) comes
// first.
struct CsvInput {
  InputStream& input;
  TextDecoder decoder;
  std::string ahead;
  std::string piece;
  CsvStream csv;
  size_t nuls = 0;  // NUL characters made blanks

  // `separator` 0: found from the header row.
  CsvInput(InputStream& in, Encoding chosen, Encoding guess, char separator, std::string first = "")
      : input(in),
        decoder(chosen, guess),
        ahead(std::move(first)),
        csv([this](std::string& more) { return text(more); }, separator) {}
  bool text(std::string& more) {
    piece.clear();
    const size_t from = more.size();
    if (!ahead.empty()) {
      piece.swap(ahead);
    } else if (!input.read(piece)) {
      decoder.finish(more);
      nuls += blank_nuls(more, from);
      return false;
    }
    decoder.feed(piece, more);
    nuls += blank_nuls(more, from);
    return true;
  }
};

// The whole input decoded once without keeping the text: the decoder
// after it has what decode_text() would report of it.
TextDecoder decoding_survey(InputStream& input, Encoding chosen, Encoding guess) {
  TextDecoder d(chosen, guess);
  std::string piece, ignored;
  while (true) {
    piece.clear();
    ignored.clear();
    if (!input.read(piece)) break;
    d.feed(piece, ignored);
  }
  ignored.clear();
  d.finish(ignored);
  return d;
}

// What reading the whole input once finds: the encoding, the sequences it
// cannot decode, whether the CSV is well formed and has a header row.
struct Survey {
  Decoded decoded;
  bool invalid_utf8 = false;
  std::string error;  // of the CSV text, or "no header row"
  std::string read_error;
  bool interrupted = false;
};

Survey survey(InputStream& input, Encoding chosen, Encoding guess, char separator) {
  Survey s;
  CsvInput in(input, chosen, guess, separator);
  CsvRow row;
  size_t rows = 0;
  while (in.csv.next(row)) ++rows;
  s.decoded = in.decoder.state();
  s.invalid_utf8 = in.decoder.invalid_utf8();
  s.error = !in.csv.error().empty() ? in.csv.error() : rows == 0 ? "no header row" : "";
  s.read_error = input.error();
  s.interrupted = input.interrupted();
  return s;
}

int import_csv(Run& run, const std::string& input, CsvInput& source, const std::string& known_error) {
  CsvRow header;
  std::string error = known_error;
  if (error.empty() && !source.csv.next(header)) error = source.csv.error().empty() ? "no header row" : source.csv.error();
  if (!error.empty() && source.input.error().empty()) {
    run.err << "kestrel import: " << input << ": " << error << "\n";
    return kExitUnreadable;
  }
  if (error.empty() && !run.in.has_option("separator") && source.csv.separator() != ',')
    run.note(input + ": fields separated by " + separator_name(source.csv.separator()) + ", as the header row is");
  ColumnPlan plan;
  std::string complaint = error.empty() ? plan_columns(run.in, run.s.target(), header, plan) : "";
  if (!complaint.empty()) {
    run.err << "kestrel import: " << complaint << "\n";
    return kExitUsage;
  }
  if (!plan.unread.empty()) {
    std::string names;
    for (const std::string& u : plan.unread) names += (names.empty() ? "" : ", ") + u;
    run.line(input + ": columns not read (no field of the file; --map reads one): " + names);
  }
  const std::string& memo = run.s.target().memo_label;
  CsvRow row;
  for (size_t i = 1; error.empty() && source.csv.next(row) && run.go_on(); ++i) {
    // A blank line is no record.
    if (row.size() == 1 && row[0].empty()) continue;
    run.r.start(input + " record " + std::to_string(i));
    if (all_empty(row)) {
      run.r.report("not added", "no values", false);
      run.finish(false);
      continue;
    }
    if (plan.status < row.size() && upper(trimmed(row[plan.status])) == "DELETED") {
      run.r.report("not added", "a deleted slot (STATUS deleted)", false);
      run.finish(false);
      continue;
    }
    if (row.size() > plan.fields.size()) run.r.report("more values than columns, the extra ones not kept", "", true);
    // The contact lives until the record is added: its properties are kept.
    Contact contact;
    if (!plan.contact.empty()) {
      contact = row_contact(plan.contact, row);
      contact_to_record(contact, run.r);
    }
    for (size_t c = 0; c < row.size() && c < plan.fields.size(); ++c) {
      if (plan.fields[c].empty()) continue;
      if (plan.fields[c] == memo) {
        run.r.set_memo(row[c]);
      } else {
        run.r.set(plan.fields[c], row[c]);
      }
    }
    run.finish(true);
  }
  if (source.input.interrupted()) run.stopped = true;
  // Found only now when the input could not be surveyed first (a pipe).
  if (!source.input.error().empty()) {
    run.err << "kestrel import: " << source.input.error() << "\n";
    return kExitUnreadable;
  }
  if (!source.csv.error().empty()) {
    run.err << "kestrel import: " << input << ": " << source.csv.error() << "\n";
    return kExitUnreadable;
  }
  return kExitOk;
}

// The cards of one input laid in as they are read, only one held at a
// time; the problems of the text are said as they are found.
struct CardTaker {
  Run& run;
  const std::string& input;
  std::vector<std::string> problems;
  size_t said = 0, number = 0;

  void say() {
    for (; said < problems.size(); ++said) run.line(input + " " + problems[said]);
  }
  void take(Contact& card) {
    say();
    ++number;
    if (!run.go_on()) return;
    run.r.start(input + " vCard " + std::to_string(number));
    contact_to_record(card, run.r);
    run.finish(true);
  }
};

void import_vcards(Run& run, const std::string& input, const std::string& text) {
  CardTaker taker{run, input};
  read_vcards(text, [&](Contact& card) { taker.take(card); }, taker.problems);
  taker.say();
}

// The vCards of a file read piece by piece, decoded as they come, so that
// only a piece and the card being read are held; the NUL characters made
// blanks are counted in `nuls`.
void import_vcard_stream(Run& run, const std::string& input, InputStream& stream, Encoding chosen, Encoding guess,
                         size_t& nuls) {
  CardTaker taker{run, input};
  VcardReader reader([&](Contact& card) { taker.take(card); }, taker.problems);
  TextDecoder decoder(chosen, guess);
  std::string piece, text;
  while (!run.stopped) {
    piece.clear();
    text.clear();
    const bool more = stream.read(piece);
    if (more) {
      decoder.feed(piece, text);
    } else {
      decoder.finish(text);
    }
    nuls += blank_nuls(text);
    reader.feed(text);
    if (!more) break;
  }
  reader.finish();
  taker.say();
}

}  // namespace

NameTables name_tables(const std::string& directory) {
  NameTables t;
  auto read = [&](const char* file, const char* name, const char* abbr, std::map<std::string, std::string>& out,
                  std::set<std::string>& abbreviations, std::string& read_from) {
    Session s(directory, true);
    int code = 0;
    if (!s.declare_existing(file, code).empty() || !open_target(s, Access::Read).empty()) return;
    const FieldLayout *n = nullptr, *a = nullptr;
    for (const FieldLayout& f : s.target().fields) {
      if (f.name == name) n = &f;
      if (f.name == abbr) a = &f;
    }
    if (n == nullptr || a == nullptr) return;
    try {
      for_each_record(s, values::kNoOperand, [&](uint32_t) {
        out[upper(platform::utf8_to_cp437(field_value(s, *n), nullptr))] = field_value(s, *a);
        abbreviations.insert(upper(field_value(s, *a)));
      });
      read_from = file;
    } catch (const EngineFailure&) {
      out.clear();
      abbreviations.clear();
    }
  };
  read("ADDRST.DAT", "STA:STATE_NAME", "STA:STATE_ABBR", t.states, t.state_abbreviations, t.states_file);
  read("ADDRCAT.DAT", "CAT:CATEGORY", "CAT:CAT_ABBR", t.categories, t.category_abbreviations, t.categories_file);
  return t;
}

namespace {

std::string encoding_said(const Decoded& d) {
  std::string name = encoding_name(d.encoding);
  if (d.byte_order_mark) return name + " with a byte order mark";
  if (!d.detected) return name + ", as chosen";
  if (d.encoding == Encoding::Windows1252) return name + ", as the text is not valid UTF-8";
  return name;
}

// The live records of a file, counted in a session of their own; -1 when
// the file cannot be read.
int live_records(const std::string& directory, const std::string& name) {
  Session s(directory, true);
  int code = 0, count = 0;
  if (!s.declare_existing(name, code).empty() || !open_target(s, Access::Read).empty()) return -1;
  try {
    for_each_record(s, values::kNoOperand, [&](uint32_t) { ++count; });
  } catch (const EngineFailure&) {
    return -1;
  }
  return count;
}

// What a check of the file says after a failed import: "" when sound.
std::string soundness(const Invocation& in) {
  Invocation check;
  check.command = "check";
  check.args = {in.args[0]};
  std::ostringstream out, err;
  if (command_check(check, out, err) == kExitOk) return "";
  std::string first = out.str().empty() ? err.str() : out.str();
  return first.substr(0, first.find('\n'));
}

struct Outcome {
  int code = kExitOk;
  Counts n;
  bool stopped = false;
  bool reported = false;
  bool failed = false;  // an engine failure ended the import
  int failure_code = 0;
  int before = -1;
  bool bulk = false;  // added without the keys, built at the end
  bool break_at_end = false;  // Ctrl-C came after the last record (while the keys were built)
  bool store = false;  // the companion store was opened
};

// Declares and opens the file for an import: kExitOk, or the exit code
// after saying why not.
int open_for_import(const Invocation& in, const std::string& format, Session& s, std::ostream& err) {
  int code = 0;
  std::string why = s.declare_existing(split_file_argument(in.args[0]).name, code);
  if (why.empty() && s.target().application_name == "ADDRDEF") {
    err << "kestrel import: " << in.args[0] << " is the settings file, which holds exactly one record; import "
        << "adds none to it (\"kestrel create ADDRDEF\" writes it)\n";
    return kExitUsage;
  }
  if (why.empty() && (format == "vcard" || format == "vdir") && !is_address_file(s.target())) {
    err << "kestrel import: vCard is for the address file (ADDRESS.DAT)\n";
    return kExitUsage;
  }
  if (why.empty()) why = open_target(s, Access::Write);
  if (why.empty()) return kExitOk;
  err << "kestrel import: " << in.args[0] << ": " << why << "\n";
  return kExitUnreadable;
}

// Whether an import may add without the keys and build them at its end:
// into a file with no live record, whose keys all take equal forms (a key
// that refuses them must see every record as it is added).
bool adds_in_bulk(Session& s, int before) {
  if (before != 0) return false;
  for (const files::KeyState& k : s.target().file->keys)
    if (!k.is_index && !(k.declared_flags & files::kKeyDuplicates)) return false;
  return true;
}

// The sort area of a key build after a bulk add: runs beyond it go to a
// run file, so the memory stays the same however many records there are.
constexpr size_t kBuildSortBytes = size_t{2} << 20;

// Builds every key of the session's open file. The session finishes its
// work at a break (finish_at_break()): the build runs to its end however
// often Ctrl-C comes, so the records added are in the keys when the tool
// ends.
void build_keys(Session& s) {
  files::KeyBuildLimits limits;
  limits.sort_bytes = kBuildSortBytes;
  files::BUILD(s.engine(), s.target().decl.file, limits);
  if (int rc = s.machine().error_code; rc != 0) throw EngineFailure{rc, s.target().file->path};
}

// The input of add_records(): the CSV records or the vCard text.
struct ImportInput {
  CsvInput* csv = nullptr;
  std::string csv_error;  // found by the survey
  const std::string* vcards = nullptr;
  size_t vcard_nuls = 0;  // NUL characters of the vCards made blanks
  // Or a file of vCards read piece by piece, in the encoding found.
  InputStream* vcard_stream = nullptr;
  Encoding vcard_chosen = Encoding::Detect, vcard_guess = Encoding::Utf8;
  // A vdir: each file's path, its vCard text and the NULs made blanks.
  struct VdirFile {
    std::string path, text;
    size_t nuls = 0;
  };
  const std::vector<VdirFile>* vdir = nullptr;
};

Outcome add_records(const Invocation& in, const std::string& format, const ImportInput& input, std::ostream& err) {
  Outcome o;
  FileArgument file = split_file_argument(in.args[0]);
  Session s(file.directory);
  // Ctrl-C stops the adding between two records (Run::go_on); what the
  // engine takes of it never stops a statement or the key build.
  s.finish_at_break();
  try {
    o.code = open_for_import(in, format, s, err);
    if (o.code != kExitOk) return o;
    // The companion store beside the address file: what the record has no
    // field for, and the UID. Entries of addresses that no longer exist go.
    // It runs on the address file's session, so that each address and its
    // entry are one statement.
    std::unique_ptr<KeptStore> store;
    StoredRecords existing;
    if (is_address_file(s.target())) {
      store = std::make_unique<KeptStore>(s, false);
      if (std::string why = store->open(); !why.empty()) {
        err << "kestrel import: " << kKeptStoreName << ": " << why << "\n";
        o.code = kExitUnreadable;
        return o;
      }
      o.store = true;
    }
    std::vector<uint32_t> kept_for;
    if (store != nullptr)
      store->for_each(
          [&](const KeptEntry& e) {
            kept_for.push_back(e.address);
            if (!e.original.empty()) existing.set_extra(e.address, RecordBuilder::originals_image(e.original));
          },
          true);
    o.before = 0;
    std::vector<uint32_t> live;
    for_each_record(s, values::kNoOperand, [&](uint32_t n) {
      existing.add(s, n);
      live.push_back(n);
      ++o.before;
    });
    existing.seal();
    for (uint32_t n : kept_for)
      if (!std::binary_search(live.begin(), live.end(), n)) store->remove(n);
    NameTables names;
    RecordBuilder::Rules rules;
    if (is_address_file(s.target())) {
      names = name_tables(file.directory);
      rules.names = &names;
    }
    rules.existing = &existing;
    rules.allow_duplicates = in.flag("allow-duplicates");
    rules.store = store.get();
    RecordBuilder r(s, rules);
    Run run{in, s, r, err, o.n};
    run.quiet = in.flag("quiet");
    s.engine().set_write_through(false);
    o.bulk = adds_in_bulk(s, o.before);
    if (o.bulk) s.engine().begin_bulk_add(*s.target().file);
    // The store adds through its keys and its journal even into an empty
    // store: a bulk add's gathered writes slow down with every memo chain
    // of several blocks held, which its entries have. Joined to the store,
    // a bulk add of addresses journals its records with their entries
    // (file_engine.h).

    if (format == "csv") {
      o.code = import_csv(run, input_name(in), *input.csv, input.csv_error);
      if (std::string l = nuls_said(input_name(in), input.csv->nuls); !l.empty()) run.line(l);
    } else if (format == "vdir") {
      for (const ImportInput::VdirFile& f : *input.vdir) {
        if (run.stopped) break;
        import_vcards(run, f.path, f.text);
        if (std::string l = nuls_said(f.path, f.nuls); !l.empty()) run.line(l);
      }
    } else if (input.vcard_stream != nullptr) {
      size_t nuls = 0;
      import_vcard_stream(run, input_name(in), *input.vcard_stream, input.vcard_chosen, input.vcard_guess, nuls);
      if (std::string l = nuls_said(input_name(in), nuls); !l.empty()) run.line(l);
    } else {
      import_vcards(run, input_name(in), *input.vcards);
      if (std::string l = nuls_said(input_name(in), input.vcard_nuls); !l.empty()) run.line(l);
    }
    o.stopped = run.stopped;
    o.reported = run.reported;
    if (o.bulk) {
      // Also when stopped by Ctrl-C: the files are left sound.
      s.engine().end_bulk_add();
      if (o.n.added > 0) build_keys(s);
    }
    o.break_at_end = !o.stopped && s.stop_asked();
    s.engine().flush_all();
    files::CLOSE(s.engine(), s.target().decl.file);
    if (store != nullptr) store->close();
  } catch (const EngineFailure& failure) {
    o.failed = true;
    o.failure_code = failure.code;
    if (failure.code != kDiskFull) err << "kestrel import: " << failure.text() << "\n";
  }
  return o;
}

// After a failed bulk add: the keys built from what reached the file, in a
// session of its own; a build that fails too leaves them for the check to
// find.
void build_keys_after_failure(const Invocation& in) {
  FileArgument file = split_file_argument(in.args[0]);
  Session s(file.directory);
  s.finish_at_break();
  int code = 0;
  // BUILD opens the file itself: OPEN would refuse the keys it is to replace.
  if (!s.declare_existing(file.name, code).empty() || !s.held().empty()) return;
  try {
    build_keys(s);
    files::CLOSE(s.engine(), s.target().decl.file);
  } catch (const EngineFailure&) {
  }
}

// After an engine failure: what was added and whether the files are sound.
int report_failure(const Invocation& in, const Outcome& o, std::ostream& err) {
  FileArgument file = split_file_argument(in.args[0]);
  if (o.bulk) build_keys_after_failure(in);
  // The companion store mended and matched to what reached the address file.
  if (o.store) {
    std::ostringstream said;
    try {
      rebuild_kept_store(file.directory, said);
    } catch (const EngineFailure&) {
    }
  }
  int after = live_records(file.directory, file.name);
  std::string added = after >= 0 && o.before >= 0 ? std::to_string(after - o.before) : "an unknown number of";
  std::string why = soundness(in);
  err << "kestrel import: " << input_name(in) << ": read " << o.n.read << " record(s) before the failure\n";
  err << "kestrel import: " << (o.failure_code == kDiskFull ? "the disk is full; " : "stopped by that error; ")
      << added << " record(s) were added to " << in.args[0] << " before it, ";
  if (why.empty()) {
    err << "and the files are sound\n";
  } else {
    err << "and \"kestrel check\" finds the files damaged (" << why << "); \"kestrel rebuild " << in.args[0]
        << "\" builds the key files anew\n";
  }
  return kExitUnreadable;
}

}  // namespace

int command_import(const Invocation& in, std::ostream& out, std::ostream& err) {
  (void)out;  // an import writes no data, only reports
  std::string format = transfer_format(in, err);
  if (format.empty()) return kExitUsage;
  Encoding chosen = Encoding::Detect;
  if (in.has_option("encoding") && !encoding_from_name(in.option("encoding"), chosen)) {
    err << "kestrel import: --encoding " << in.option("encoding")
        << ": utf-8, utf-16le, utf-16be, windows-1252 or latin1 is needed\n";
    return kExitUsage;
  }
  char separator = 0;  // found from the header row
  if (in.has_option("separator") && !separator_from_name(in.option("separator"), separator)) {
    err << "kestrel import: --separator " << in.option("separator") << ": comma, semicolon or tab is needed\n";
    return kExitUsage;
  }
  std::string input = input_name(in);
  auto interrupted = [&] {
    err << "kestrel import: stopped by Ctrl-C while reading " << input << "; nothing was added\n";
    return kExitInterrupted;
  };
  auto unreadable = [&](const std::string& why) {
    err << "kestrel import: " << why << "\n";
    return kExitUnreadable;
  };
  auto say_undecodable = [&](const Decoded& d) {
    if (d.undecodable > 0 && !in.flag("quiet"))
      err << input << ": " << d.undecodable << " byte sequence(s) that are not " << encoding_name(d.encoding)
          << ", read as U+FFFD (stored as \"?\")\n";
  };
  Decoded text;
  Outcome o;
  std::optional<InputStream> vcard_input;
  if (format == "vcard") vcard_input.emplace(in.args[1], in.interrupt);
  if (vcard_input && vcard_input->error().empty() && vcard_input->rewind()) {
    InputStream& vcard_file = *vcard_input;
    // A file is read twice, piece by piece: first to judge its encoding on
    // all of it (as a whole read would), then to add its cards.
    Encoding guess = Encoding::Utf8;
    TextDecoder seen = decoding_survey(vcard_file, chosen, guess);
    if (vcard_file.interrupted()) return interrupted();
    if (!vcard_file.error().empty()) return unreadable(vcard_file.error());
    if (chosen == Encoding::Detect && !seen.state().byte_order_mark && seen.invalid_utf8()) {
      guess = Encoding::Windows1252;
      if (!vcard_file.rewind()) return unreadable(input + ": cannot be read again");
      seen = decoding_survey(vcard_file, chosen, guess);
    }
    if (!vcard_file.rewind()) return unreadable(input + ": cannot be read again");
    text = seen.state();
    say_undecodable(text);
    ImportInput vcards;
    vcards.vcard_stream = &vcard_file;
    vcards.vcard_chosen = chosen;
    vcards.vcard_guess = guess;
    o = add_records(in, format, vcards, err);
  } else if (format == "vcard") {
    InputRead read = read_input(in.args[1], in.interrupt);
    if (read.interrupted) return interrupted();
    if (!read.error.empty()) return unreadable(read.error);
    text = decode_text(read.bytes, chosen);
    std::string().swap(read.bytes);  // its memory too
    say_undecodable(text);
    ImportInput vcards;
    vcards.vcard_nuls = blank_nuls(text.utf8);
    vcards.vcards = &text.utf8;
    o = add_records(in, format, vcards, err);
  } else if (format == "vdir") {
    // Every file read before anything is added; the summary names the
    // encoding of the first (with a count of what could not be decoded
    // in all of them).
    std::string why;
    std::vector<std::string> names = vdir_files(in.args[1], why);
    if (!why.empty()) return unreadable(why);
    std::vector<ImportInput::VdirFile> files;
    bool first = true;
    for (const std::string& name : names) {
      ImportInput::VdirFile f;
      f.path = (std::filesystem::path(in.args[1]) / name).string();
      InputRead read = read_input(f.path, in.interrupt);
      if (read.interrupted) return interrupted();
      if (!read.error.empty()) return unreadable(read.error);
      Decoded d = decode_text(read.bytes, chosen);
      if (d.undecodable > 0 && !in.flag("quiet"))
        err << f.path << ": " << d.undecodable << " byte sequence(s) that are not " << encoding_name(d.encoding)
            << ", read as U+FFFD (stored as \"?\")\n";
      int undecodable = text.undecodable + d.undecodable;
      f.text = std::move(d.utf8);
      if (first) text = std::move(d);
      text.undecodable = undecodable;
      first = false;
      f.nuls = blank_nuls(f.text);
      files.push_back(std::move(f));
    }
    if (names.empty()) text.detected = chosen == Encoding::Detect;
    ImportInput vdir;
    vdir.vdir = &files;
    o = add_records(in, format, vdir, err);
  } else {
    InputStream stream(in.args[1], in.interrupt);
    if (!stream.error().empty()) return unreadable(stream.error());
    // A file is read once before anything is added, so that its encoding
    // is judged on all of it and a fault in it adds nothing; a pipe is
    // judged on its first piece and read once only.
    Survey first;
    bool surveyed = stream.rewind();
    std::string ahead;
    Encoding guess = Encoding::Utf8;
    if (surveyed) {
      first = survey(stream, chosen, guess, separator);
      if (first.interrupted) return interrupted();
      if (!first.read_error.empty()) return unreadable(first.read_error);
      if (chosen == Encoding::Detect && !first.decoded.byte_order_mark && first.invalid_utf8) {
        guess = Encoding::Windows1252;
        if (!stream.rewind()) return unreadable(input + ": cannot be read again");
        first = survey(stream, chosen, guess, separator);
      }
      if (!stream.rewind()) return unreadable(input + ": cannot be read again");
      say_undecodable(first.decoded);
    } else {
      stream.read(ahead);
      if (stream.interrupted()) return interrupted();
      if (!stream.error().empty()) return unreadable(stream.error());
      TextDecoder probe(Encoding::Utf8);
      std::string ignored;
      probe.feed(ahead, ignored);
      if (probe.invalid_utf8()) guess = Encoding::Windows1252;
    }
    CsvInput csv(stream, chosen, guess, separator, std::move(ahead));
    ImportInput records;
    records.csv = &csv;
    records.csv_error = first.error;
    o = add_records(in, format, records, err);
    text = surveyed ? first.decoded : csv.decoder.state();
    if (!surveyed) say_undecodable(text);
  }
  if (o.failed) return report_failure(in, o, err);
  if (o.code != kExitOk) return o.code;
  err << "kestrel import: " << input << ": read " << o.n.read << " record(s) (" << encoding_said(text) << "), added "
      << o.n.added << ", skipped " << o.n.skipped << ", changed " << o.n.changed << "; into " << in.args[0] << "\n";
  if (o.stopped) {
    err << "kestrel import: stopped by Ctrl-C between two records; the files are sound\n";
    return kExitInterrupted;
  }
  if (o.break_at_end) {
    err << "kestrel import: Ctrl-C came after the last record; the import was finished (keys and all) and the "
           "files are sound\n";
    return kExitInterrupted;
  }
  return o.reported || text.undecodable > 0 ? kExitProblems : kExitOk;
}

}  // namespace kestrel::tool
