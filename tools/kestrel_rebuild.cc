// kestrel rebuild: replays what a crash left in the journal, mends the
// header's counts, the free chain and the memo chains (kestrel_repair.h), then BUILDs every key of the data file, with the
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
  // The companion store's statements that lie in its address file's
  // journal are replayed with it (at most one of the two journals holds
  // the store's pending writes: file_engine.h, join()).
  if (!s.joined_to().empty()) {
    files::Recovery replayed;
    const std::string primary = s.files().full_path(s.joined_to());
    if (s.files().exists(files::journal_path(primary)) && s.files().held_for_writing(files::journal_path(primary)))
      return "the address book is open in another program";
    if (int rc = files::recover_journal(s.files(), primary, &replayed); rc != 0)
      return "replaying the journal of " + s.joined_to() + ": " + error_words(rc);
    if (replayed.records > 0)
      out << s.joined_to() << ": replayed " << replayed.records << " statement(s) a crash left in the journal\n";
  }
  files::Recovery replayed;
  if (int rc = files::recover_journal(s.files(), path, &replayed); rc != 0) return "replaying the journal: " + error_words(rc);
  if (replayed.records > 0) out << name << ": replayed " << replayed.records << " statement(s) a crash left in the journal\n";
  const files::DataFileHeader& h = s.target().description.header;
  bool owner = h.attributes & files::kOwner;
  uint16_t key = owner ? files::cipher_key(s.password()) : 0;
  SlotSurvey survey;
  if (int rc = survey_slots(s.files(), path, owner, key, true, survey); rc != 0) return error_words(rc);
  if (h.attributes & files::kMemo) {
    const MemoLayout layout{h.memo_length, (h.attributes & files::kEncrypt) != 0, key};
    int rc = survey_memos(s.files(), files::with_extension(path, ".MEM"), path, layout, survey.memo_owners, true,
                          survey.findings);
    if (rc != 0) return "memo file: " + error_words(rc);
  }
  for (const std::string& line : survey.findings) out << name << ": mended: " << line << "\n";
  return "";
}

}  // namespace

int command_rebuild(const Invocation& in, std::ostream& out, std::ostream& err) {
  FileArgument file = split_file_argument(in.args[0]);
  Session s(file.directory);
  // Ctrl-C is taken between the steps and, during a key build, where the
  // build polls it: a key file is replaced only by its whole new tree.
  auto stopped = [&](const std::string& what) {
    err << "kestrel rebuild: " << in.args[0] << ": stopped by Ctrl-C; " << what << "\n";
    return kExitInterrupted;
  };
  if (in.interrupted() || s.stop_asked()) return stopped("nothing was changed");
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
  if (std::vector<std::string> held = s.engine().held_elsewhere(*s.target().file); !held.empty()) {
    std::string names;
    for (const std::string& h : held) names += (names.empty() ? "" : ", ") + h.substr(h.find_last_of('/') + 1);
    err << "kestrel rebuild: " << in.args[0] << ": the address book is open in another program, which holds "
        << names << "; close it, then rebuild: " << error_words(values::kAccessDenied) << "\n";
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
  size_t keys = 0;  // BUILD of the file builds its keys, not its indexes
  for (const files::KeyState& k : s.target().file->keys) keys += k.is_index ? 0 : 1;
  if (in.interrupted() || s.stop_asked()) return stopped("the key files were left as they were");
  size_t built = 0;
  files::KeyBuildLimits limits;
  limits.built = [&built](const std::string&) { ++built; };
  try {
    files::BUILD(s.engine(), s.target().decl.file, limits);
    code = s.machine().error_code;
    files::CLOSE(s.engine(), s.target().decl.file);
  } catch (const EngineFailure& failure) {
    err << "kestrel rebuild: " << failure.text() << "\n";
    return kExitUnreadable;
  } catch (const Interrupted&) {
    return stopped(std::to_string(built) + " of " + std::to_string(keys) +
                   " key file(s) rebuilt, the others left as they were");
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
    } catch (const Interrupted&) {
      // The key files are whole; the store's statements are each whole,
      // and the next rebuild takes up what this one did not reach.
      return stopped(std::to_string(keys) + " of " + std::to_string(keys) +
                     " key file(s) rebuilt; the companion store is finished by the next rebuild");
    }
  }
  return kExitOk;
}

}  // namespace kestrel::tool
