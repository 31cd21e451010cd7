// kestrel query: the addresses that hold a text, one line per e-mail
// address, for the query command of terminal mail programs: a first line
// of comment, then "e-mail<TAB>name<TAB>city" (an empty first column for
// an address without e-mail); exit code 0 with matches, 1 without.
#include <set>

#include "app/search_file.h"
#include "platform/posix_file_system.h"
#include "runtime/files/file_statements.h"
#include "tools/kestrel_commands.h"
#include "tools/kestrel_description.h"
#include "tools/kestrel_mail_contact.h"
#include "tools/kestrel_records.h"
#include "tools/kestrel_rooted_files.h"
#include "tools/kestrel_transfer.h"

namespace kestrel::tool {

namespace {

// A column holds no tab or line break.
std::string column(std::string v) {
  for (char& c : v)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return v;
}

// The records that may hold the needle, from the search file beside the
// book (app/search_file.h), built first when it is not current; false when
// it cannot be had (the records are then searched one by one). The file is
// derived, so this read-only command may write it.
bool search_candidates(Session& s, const std::string& directory, KeptStore& store, const app::SearchNeedle& needle,
                       std::vector<uint32_t>& candidates) {
  const Target& t = s.target();
  if (t.file->encrypted()) return false;
  platform::PosixFileSystem posix;
  RootedFileSystem fs(posix, directory);
  const std::string path = fs.full_path(app::kSearchFileName);
  const app::SearchStamps now = app::search_stamps(*t.file, &store);
  app::SearchScan scan = app::scan_search_file(fs, path, now, needle);
  if (!scan.current || app::search_file_worth_rebuilding(scan)) {
    std::vector<app::TextSpan> spans;
    for (const FieldLayout& f : t.fields)
      if (f.text) spans.push_back({f.offset, f.length});
    if (!app::build_search_file(s.engine(), t.decl.file, spans, &store, fs, path)) return false;
    scan = app::scan_search_file(fs, path, now, needle);
    if (!scan.current) return false;
  }
  candidates = std::move(scan.candidates);
  return true;
}

}  // namespace

int command_query(const Invocation& in, std::ostream& out, std::ostream& err) {
  app::SearchNeedle needle = needle_from_utf8(in.args[1]);
  if (needle.empty()) {
    err << "kestrel query: the text to look for is empty\n";
    return kExitUsage;
  }
  FileArgument file = split_file_argument(in.args[0]);
  Session s(file.directory, true);
  try {
    int code = 0;
    std::string why = s.declare_existing(file.name, code);
    if (why.empty()) why = open_target(s, Access::Read);
    if (!why.empty()) {
      err << "kestrel query: " << in.args[0] << ": " << why << "\n";
      return kExitUnreadable;
    }
    if (!is_address_file(s.target())) {
      err << "kestrel query: the address file (ADDRESS.DAT) is needed\n";
      return kExitUsage;
    }
    KeptStore store(file.directory, true);
    if (std::string bad = store.open(); !bad.empty()) {
      err << "kestrel query: " << kKeptStoreName << ": " << bad << "\n";
      return kExitUnreadable;
    }
    std::string lines;
    size_t found = 0;
    KeptEntry entry;
    // The record in the buffer, number n, when it holds the text; its
    // entry is asked only when the record itself does not and the entry
    // may (`kept_may_hold`).
    auto take = [&](uint32_t n, bool kept_may_hold) {
      bool by_record = record_holds(s, needle);
      if (!by_record && !kept_may_hold) return;
      bool kept = false;
      MailContact m = mail_contact(s, store, n, entry, kept);
      if (!by_record && !(kept && entry_holds(entry, needle))) return;
      ++found;
      std::string rest = "\t" + column(m.card.full_name) + "\t" + column(m.card.locality) + "\n";
      if (m.emails.empty()) lines += rest;
      for (const std::string& e : m.emails) lines += column(e) + rest;
    };
    std::vector<uint32_t> candidates;
    if (search_candidates(s, file.directory, store, needle, candidates)) {
      // Each candidate in record order, which is the file's order.
      files::FileEngine& e = s.engine();
      for (uint32_t n : candidates) {
        s.machine().int32_stack.push(static_cast<int32_t>(n));
        files::GET(e, s.target().decl.file, values::kInt32Top);
        if (s.machine().error_code != 0) continue;
        take(n, true);
      }
      s.machine().error_code = 0;
    } else {
      // The addresses whose kept values hold the text, from one pass over
      // the store; whether an entry still belongs to its address is asked
      // when the address is read.
      std::set<uint32_t> kept_match;
      store.for_each([&](const KeptEntry& e) {
        if (e.address != 0 && entry_holds(e, needle)) kept_match.insert(e.address);
      });
      for_each_record(s, values::kNoOperand, [&](uint32_t n) {
        take(n, kept_match.count(n) != 0);
      });
    }
    store.close();
    if (found == 0) {
      out << "kestrel: no address holds \"" << in.args[1] << "\"\n";
      return kExitProblems;
    }
    out << "kestrel: " << found << (found == 1 ? " address holds \"" : " addresses hold \"") << in.args[1]
        << "\"\n"
        << lines;
  } catch (const EngineFailure& failure) {
    err << "kestrel query: " << failure.text() << "\n";
    return kExitUnreadable;
  }
  return kExitOk;
}

}  // namespace kestrel::tool
