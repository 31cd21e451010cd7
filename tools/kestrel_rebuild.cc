// kestrel rebuild: replays what a crash left in the journal, mends the
// header's counts, the free chain and the memo file's orphan blocks
// (kestrel_repair.h), then BUILDs every key of the data file, with the
// duplicates report when a key that allows no duplicates holds some.
#include <fstream>
#include <sstream>

#include "runtime/files/data_file_format.h"
#include "runtime/files/file_names.h"
#include "runtime/files/file_statements.h"
#include "runtime/files/key_build.h"
#include "runtime/files/redo_journal.h"
#include "runtime/values/errors.h"
#include "tools/kestrel_commands.h"
#include "tools/kestrel_kept_store.h"
#include "tools/kestrel_records.h"
#include "tools/kestrel_repair.h"

namespace kestrel::tool {

namespace {

// The duplicates report BUILD left beside the data file.
std::string duplicates_report(Session& s) {
  std::string path = files::with_extension(s.files().full_path(s.target().dos_name), ".BLD");
  platform::Handle h = platform::kNoHandle;
  if (s.files().open(path, platform::OpenMode::ReadOnly, h) != 0) return "";
  uint32_t size = 0;
  s.files().size(h, size);
  std::string text(size, '\0');
  uint32_t got = 0;
  s.files().read(h, 0, text.data(), size, got);
  s.files().close(h);
  text.resize(got);
  return text;
}

// Everything but the keys; one line per thing mended. Returns "" or why the
// files could not be mended.
std::string mend(Session& s, std::ostream& out, const std::string& name) {
  std::string path = s.files().full_path(s.target().dos_name);
  files::Recovery replayed;
  if (int rc = files::recover_journal(s.files(), path, &replayed); rc != 0) return "replaying the journal: " + error_words(rc);
  if (replayed.records > 0) out << name << ": replayed " << replayed.records << " statement(s) a crash left in the journal\n";
  const files::DataFileHeader& h = s.target().description.header;
  bool owner = h.attributes & files::kOwner;
  uint16_t key = owner ? files::cipher_key(s.password()) : 0;
  SlotSurvey survey;
  if (int rc = survey_slots(s.files(), path, owner, key, true, survey); rc != 0) return error_words(rc);
  if (h.attributes & files::kMemo) {
    int rc = survey_memos(s.files(), files::with_extension(path, ".MEM"), survey.memo_links, true, survey.findings);
    if (rc != 0) return "memo file: " + error_words(rc);
  }
  for (const std::string& line : survey.findings) out << name << ": mended: " << line << "\n";
  return "";
}

}  // namespace

int command_rebuild(const Invocation& in, std::ostream& out, std::ostream& err) {
  FileArgument file = split_file_argument(in.args[0]);
  Session s(file.directory);
  int code = 0;
  std::string why = s.declare_existing(file.name, code);
  if (!why.empty()) {
    err << "kestrel rebuild: " << in.args[0] << ": " << why << "\n";
    return kExitUnreadable;
  }
  if (!s.held().empty()) {
    err << "kestrel rebuild: " << in.args[0]
        << ": held by another program, or left so by one that did not finish: " << s.held() << "\n";
    return kExitUnreadable;
  }
  if (std::string why = mend(s, out, in.args[0]); !why.empty()) {
    err << "kestrel rebuild: " << in.args[0] << ": " << why << "\n";
    return kExitUnreadable;
  }
  if (s.target().decl.keys.empty()) {
    out << in.args[0] << ": the file has no keys\n";
    return kExitOk;
  }
  try {
    files::BUILD(s.engine(), s.target().decl.file);
    code = s.machine().error_code;
    files::CLOSE(s.engine(), s.target().decl.file);
  } catch (const EngineFailure& failure) {
    err << "kestrel rebuild: " << failure.text() << "\n";
    return kExitUnreadable;
  }
  if (code == values::kDuplicateKey) {
    out << duplicates_report(s);
    out << in.args[0] << ": rebuilt; a key that allows no duplicates holds some: " << error_words(code) << "\n";
    return kExitProblems;
  }
  if (code != 0) {
    err << "kestrel rebuild: " << in.args[0] << ": " << error_words(code) << "\n";
    return kExitUnreadable;
  }
  out << in.args[0] << ": " << s.target().decl.keys.size() << " key file(s) rebuilt\n";
  if (s.target().application_name == "ADDRESS") {
    try {
      if (std::string why = rebuild_kept_store(file.directory, out); !why.empty()) {
        err << "kestrel rebuild: " << kKeptStoreName << ": " << why << "\n";
        return kExitUnreadable;
      }
    } catch (const EngineFailure& failure) {
      err << "kestrel rebuild: " << failure.text() << "\n";
      return kExitUnreadable;
    }
  }
  return kExitOk;
}

}  // namespace kestrel::tool
