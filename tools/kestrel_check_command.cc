// kestrel check: reads everything, changes nothing, one line per problem.
// One pass reads the files once; the command repeats passes until two
// agree on a file that did not change meanwhile (kestrel_check.h).
#include <sstream>

#include "runtime/files/data_file_format.h"
#include "runtime/files/file_names.h"
#include "runtime/files/file_statements.h"
#include "runtime/files/redo_journal.h"
#include "runtime/values/errors.h"
#include "tools/kestrel_check.h"
#include "tools/kestrel_commands.h"
#include "tools/kestrel_kept_store.h"
#include "tools/kestrel_records.h"
#include "tools/kestrel_repair.h"

namespace kestrel::tool {

namespace {

bool names_key_file(const std::string& detail) {
  size_t dot = detail.rfind('.');
  return dot != std::string::npos && detail.size() - dot == 4 && (detail[dot + 1] == 'K' || detail[dot + 1] == 'I');
}

// Key files that OPEN could not open: one line each.
void missing_keys(Session& s, int code, Problems& p) {
  files::OpenFile& f = *s.target().file;
  for (size_t i = 0; i < f.keys.size(); ++i)
    if (!f.keys[i].is_index && !s.files().exists(f.keys[i].path))
      p.push_back("key " + s.target().key_names[i] + " (" + f.keys[i].path + "): " + error_words(code));
  // Present but with a length its header does not account for.
  if (p.empty()) p.push_back("key files: " + error_words(code) + "; \"kestrel rebuild\" builds them anew");
}

// An error code that OPEN returned for a key file rather than for the data
// file: 38 always; 27 when the data file's header does not carry the
// refused bit (the key file's entry size does not fit the key). The key
// files are opened in order, so the one that failed is the last one named.
bool key_file_refused(Session& s, int code, Problems& p) {
  bool refused = s.target().description.header.attributes & files::kRefused;
  if (code != values::kInvalidKeyFile && (code != values::kFileDoesNotMatch || refused)) return false;
  files::OpenFile& f = *s.target().file;
  for (size_t i = f.keys.size(); i-- > 0;) {
    if (f.keys[i].is_index || f.keys[i].path.empty()) continue;
    p.push_back("key " + s.target().key_names[i] + " (" + f.keys[i].path + "): " + error_words(code) +
                "; \"kestrel rebuild\" builds it anew");
    return true;
  }
  return false;
}

int report(std::ostream& out, const std::string& file, const Problems& p) {
  size_t faults = 0;
  for (const std::string& line : p) {
    out << file << ": " << line << "\n";
    if (!is_warning(line)) ++faults;
  }
  if (faults == 0) out << file << ": sound\n";
  return faults == 0 ? kExitOk : kExitProblems;
}

// Statements a crash left in the journal, not yet replayed (this check opens
// nothing for writing, so it cannot replay them). A journal that a living
// writer holds is no crash's: OPEN reads the files with its records laid
// over them.
// The companion store's statements may lie in its address file's journal
// too (Session::joined_to()).
bool journal_left(Session& s, Problems& p) {
  bool left = false;
  for (const std::string& name : {s.joined_to(), s.target().dos_name}) {
    if (name.empty()) continue;
    std::string path = files::journal_path(s.files().full_path(name));
    if (!s.files().exists(path) || s.files().held_for_writing(path)) continue;
    p.push_back("journal: " + path +
                " holds statements a crash left; the next OPEN for writing (the program, or \"kestrel rebuild\") "
                "replays them");
    left = true;
  }
  return left;
}

// A header whose counts OPEN refuses: what the slots say instead.
bool header_refused(Session& s, const EngineFailure& failure, Problems& p) {
  if (failure.code != values::kInvalidDataFile) return false;
  const files::DataFileHeader& h = s.target().description.header;
  bool owner = h.attributes & files::kOwner;
  SlotSurvey survey;
  std::string path = s.files().full_path(s.target().dos_name);
  if (survey_slots(s.files(), path, owner, owner ? files::cipher_key(s.password()) : 0, false, survey) != 0 ||
      survey.findings.empty())
    return false;
  for (const std::string& line : survey.findings) p.push_back(line + "; \"kestrel rebuild\" mends it");
  return true;
}

int check_files(const Invocation& in, std::ostream& out, std::ostream& err, bool& held);

}  // namespace

CheckPass check_pass(const Invocation& in) {
  CheckPass pass;
  std::ostringstream out, err;
  pass.code = check_files(in, out, err, pass.held);
  pass.out = out.str();
  pass.err = err.str();
  return pass;
}

namespace {

int check_files(const Invocation& in, std::ostream& out, std::ostream& err, bool& held) {
  FileArgument file = split_file_argument(in.args[0]);
  Session s(file.directory, true);
  int code = 0;
  std::string why = s.declare_existing(file.name, code);
  if (!why.empty()) {
    err << "kestrel check: " << in.args[0] << ": " << why << "\n";
    return kExitUnreadable;
  }
  Problems p;
  if (!s.held().empty()) {
    held = true;
    p.push_back("header: " + s.held() + " (another program holds the file, or one left it so); not opened");
    return report(out, in.args[0], p);
  }
  if (journal_left(s, p)) return report(out, in.args[0], p);
  try {
    // Every key entry is compared with the records below, which names what
    // OPEN's count check would only refuse.
    s.engine().set_key_counts_checked(false);
    files::OPEN(s.engine(), s.target().decl.file);
    code = s.machine().error_code;
  } catch (const EngineFailure& failure) {
    if (header_refused(s, failure, p)) return report(out, in.args[0], p);
    if (!names_key_file(failure.detail)) {
      err << "kestrel check: " << failure.text() << "\n";
      return kExitUnreadable;
    }
    p.push_back(failure.text());
    return report(out, in.args[0], p);
  }
  if (code == values::kKeyFileMustBeRebuilt) {
    missing_keys(s, code, p);
    return report(out, in.args[0], p);
  }
  if (key_file_refused(s, code, p)) return report(out, in.args[0], p);
  if (code != 0 && code != values::kFileOpenedReadOnly) {
    err << "kestrel check: " << in.args[0] << ": " << error_words(code) << "\n";
    return kExitUnreadable;
  }
  try {
    SlotScan scan = check_slots(s, p);
    check_keys(s, scan, p);
    check_memos(s, scan, p);
    check_kept_store(s, file.directory, p);
    // The settings file holds exactly one record, which the address book
    // reads and writes as record 1.
    if (s.target().application_name == "ADDRDEF" && scan.live.size() != 1)
      p.push_back("the settings file holds " + std::to_string(scan.live.size()) +
                  " live records; the address book reads exactly one");
  } catch (const EngineFailure& failure) {
    p.push_back(failure.text());
  }
  return report(out, in.args[0], p);
}

}  // namespace

}  // namespace kestrel::tool
