// kestrel rebuild: BUILD of every key of a data file, with the duplicates
// report when a key that allows no duplicates holds some.
#include <fstream>
#include <sstream>

#include "runtime/files/file_names.h"
#include "runtime/files/file_statements.h"
#include "runtime/files/key_build.h"
#include "runtime/values/errors.h"
#include "tools/kestrel_commands.h"
#include "tools/kestrel_records.h"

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
  if (s.target().decl.keys.empty()) {
    out << in.args[0] << ": the file has no keys\n";
    return kExitOk;
  }
  if (!s.held().empty()) {
    err << "kestrel rebuild: " << in.args[0]
        << ": held by another program, or left so by one that did not finish: " << s.held() << "\n";
    return kExitUnreadable;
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
  return kExitOk;
}

}  // namespace kestrel::tool
