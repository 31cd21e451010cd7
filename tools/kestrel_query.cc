// kestrel query: the addresses that hold a text, one line per e-mail
// address, for the query command of terminal mail programs: a first line
// of comment, then "e-mail<TAB>name<TAB>city" (an empty first column for
// an address without e-mail); exit code 0 with matches, 1 without.
#include <set>

#include "tools/kestrel_commands.h"
#include "tools/kestrel_description.h"
#include "tools/kestrel_mail_contact.h"
#include "tools/kestrel_records.h"
#include "tools/kestrel_transfer.h"

namespace kestrel::tool {

namespace {

// A column holds no tab or line break.
std::string column(std::string v) {
  for (char& c : v)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return v;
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
    // The addresses whose kept values hold the text, from one pass over the
    // store; whether an entry still belongs to its address is asked when
    // the address is read.
    std::set<uint32_t> kept_match;
    store.for_each([&](const KeptEntry& e) {
      if (e.address != 0 && entry_holds(e, needle)) kept_match.insert(e.address);
    });
    std::string lines;
    size_t found = 0;
    KeptEntry entry;
    for_each_record(s, values::kNoOperand, [&](uint32_t n) {
      bool by_record = record_holds(s, needle);
      if (!by_record && kept_match.count(n) == 0) return;
      bool kept = false;
      MailContact m = mail_contact(s, store, n, entry, kept);
      if (!by_record && !(kept && entry_holds(entry, needle))) return;
      ++found;
      std::string rest = "\t" + column(m.card.full_name) + "\t" + column(m.card.locality) + "\n";
      if (m.emails.empty()) lines += rest;
      for (const std::string& e : m.emails) lines += column(e) + rest;
    });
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
