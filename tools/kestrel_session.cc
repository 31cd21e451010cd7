/*
 * Builds the engine one tool command works with and describes the single file it works on. The
 * constructor stacks a rooted file system, a platform, a value machine and the record engine, each
 * using the one before it. The declare functions then fill the target's declaration and end in
 * finish_target(), which asks the engine for the file and derives the field layout, key names and
 * memo label. Fatal errors and breaks leave the engine as C++ exceptions through the machine's
 * hooks, so callers must be ready to catch them.
 */
#include "tools/kestrel_session.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/file_declarations.h"
#include "app/kept_store.h"
#include "app/search_file.h"
#include "platform/make_platform.h"
#include "platform/posix_environment.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/errors.h"
#include "runtime/values/module_scope.h"
#include "runtime/values/resolve.h"

namespace kestrel::tool {

std::string error_words(int code) {
  std::string text = values::error_text(code);
  // A code without a text of its own still shows its number: if 200 has none, the result is "ERROR
  // (200)".
  if (text.empty() || text == "UNKNOWN ERROR") text = "ERROR";
  return text + " (" + std::to_string(code) + ")";
}

std::string EngineFailure::text() const { return (detail.empty() ? "" : detail + ": ") + error_words(code); }

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The pointer leads into `all`, so the caller must copy the declaration before that struct goes
// away. Null for any name but these four, which must already be in upper case without ".DAT".
const files::FileDeclaration* pick(const app::AddressBookFiles& all, const std::string& name) {
  if (name == "ADDRESS") return &all.address;
  if (name == "ADDRST") return &all.states;
  if (name == "ADDRCAT") return &all.categories;
  if (name == "ADDRDEF") return &all.settings;
  return nullptr;
}

}  // namespace

std::string Session::application_file(const std::string& dos_name) {
  std::string n = upper(dos_name);
  // "address.dat" becomes "ADDRESS" here. A bare ".DAT" is not longer than four characters, stays
  // as it is and matches nothing.
  if (n.size() > 4 && n.substr(n.size() - 4) == ".DAT") n.resize(n.size() - 4);
  return (n == "ADDRESS" || n == "ADDRST" || n == "ADDRCAT" || n == "ADDRDEF") ? n : "";
}

Session::Session(const std::string& directory, bool read_only) {
  platform::PosixEnvironment process_env;
  std::string why;
  set_ = platform::make_headless_platform("", process_env.get("KESTREL_CLOCK"), "", &why);
  // A null set means the platform could not be made with the KESTREL_CLOCK value; the second try
  // leaves that value out, so a bad setting does not end the command.
  if (!set_) set_ = platform::make_headless_platform("", "", "", &why);
  platform::Platform& p = set_->platform();
  files_ = std::make_unique<RootedFileSystem>(p.files, directory, read_only);
  // The same devices as the platform underneath, with only the file system replaced, so that the
  // engine's file names pass through the rooted one.
  platform_ = std::make_unique<platform::Platform>(
      platform::Platform{p.console, p.keyboard, p.clock, *files_, p.signals, p.env, p.devices});
  machine_ = std::make_unique<values::Machine>(*platform_);
  machine_->fatal_hook = [](int code, const std::string& detail) { throw EngineFailure{code, detail}; };
  machine_->break_hook = [] { throw Interrupted{}; };
  engine_ = std::make_unique<files::FileEngine>(*machine_);
  // A command reports a failed write (exit code 2) and the files are mended
  // by "kestrel rebuild" (an import mends them at once): the statements the
  // failure cut short are not kept for the next OPEN. A failed flush keeps
  // the journal all the same.
  engine_->set_keep_failed(false);
  password_ = app::owner_password(platform_->env);
  // A session that may change the book's files takes the search file beside
  // them away: it is derived from them, and the next search builds it again
  // (app/search_file.h).
  if (!read_only) {
    const std::string search = files_->full_path(app::kSearchFileName);
    if (files_->exists(search)) files_->remove(search);
  }
}

void Session::finish_at_break() {
  // Replaces the throwing hook set in the constructor; there is no way back to it within the
  // session.
  machine_->break_hook = [this] { break_seen_ = true; };
}

Session::~Session() {
  try {
    engine_->close_all();
  } catch (const EngineFailure&) {
    // Closing after a fatal error: the files are released with the engine.
  }
}

bool Session::declare_application(const std::string& name) {
  std::string n = application_file(name);
  if (n.empty()) return false;
  values::Module& module = machine_->add_module("KESTREL");
  values::DeclarationBuilder b(module, true);
  app::AddressBookFiles all = app::declare_address_book_files(b, password_);
  b.finish();
  target_.application = true;
  target_.application_name = n;
  target_.dos_name = n + ".DAT";
  // Copied out of `all`, which lives only until this function returns.
  target_.decl = *pick(all, n);
  finish_target();
  return true;
}

std::string Session::declare_existing(const std::string& name, int& code) {
  code = read_description(*files_, name, password_, target_.description);
  if (code == values::kInvalidDataFile)
    return error_words(code) + ": the header is damaged, or the owner password does not match";
  if (code != 0) return open_failure(name, code);
  held_ = held_mark(target_.description);
  // The application's own declaration is preferred even when the file carries descriptors. When
  // the name is not one of its files, the call returns before adding a module, so "KESTREL" is
  // added only once on either path.
  if (declare_application(name)) return "";
  if (!target_.description.has_descriptors)
    return "the file carries no descriptors and is not one of the address book's files";
  values::Module& module = machine_->add_module("KESTREL");
  values::DeclarationBuilder b(module, true);
  std::string why = declare_described(b, target_.description, name, password_, target_.decl);
  if (!why.empty()) return why;
  b.finish();
  target_.dos_name = name;
  finish_target();
  return "";
}

std::string Session::open_failure(const std::string& name, int code) {
  namespace fs = std::filesystem;
  // With an error_code these queries do not throw; a path that cannot be examined counts as no
  // directory.
  std::error_code ec;
  const fs::path path = files_->full_path(name);
  const fs::path folder = files_->current_directory();
  const std::string words = " (" + error_words(code) + ")";
  if (fs::is_directory(path, ec)) return "Is a directory; name a data file (.DAT) in it" + words;
  if (code != values::kFileNotFound && code != values::kPathNotFound) return error_words(code);
  if (!fs::is_directory(folder, ec)) return "No such file or directory: the folder " + folder.string() + " is missing" + words;
  std::string text = "No such file or directory" + words;
  const std::string app = application_file(name);
  if (!app.empty()) {
    // If the comparison fails, `here` is false and the folder is spelled out. For address.dat
    // missing in /data/book, run from elsewhere, the hint reads "kestrel create ADDRESS --dir
    // /data/book".
    const bool here = fs::equivalent(folder, fs::current_path(ec), ec);
    text += "; \"kestrel create " + app + (here ? "" : " --dir " + folder.string()) + "\" creates it";
  }
  return text;
}

void Session::declare_own(const std::string& dos_name,
                          const std::function<files::FileDeclaration(values::DeclarationBuilder&)>& declare) {
  values::Module& module = machine_->add_module("KESTREL");
  values::DeclarationBuilder b(module, true);
  target_.decl = declare(b);
  b.finish();
  target_.dos_name = dos_name;
  finish_target();
}

// Runs once per session, after the builder has finished: the fields are appended, so a second call
// would list them twice.
void Session::finish_target() {
  Target& t = target_;
  // Must come first, since the offsets below are measured from this file's record buffer.
  t.file = &engine_->file(t.decl.file, "ERROR IN OPEN");
  for (const auto& [name, op] : t.decl.fields) {
    values::OperandDesc d = values::resolve(*machine_, op, values::Access::Read);
    // The offset is the distance of the field's storage from the start of the record: storage 40
    // bytes past it gives 40.
    FieldLayout f{name, op, values::is_text_kind(d.kind), static_cast<uint16_t>(d.storage - t.file->record), d.length};
    t.fields.push_back(f);
  }
  std::sort(t.fields.begin(), t.fields.end(),
            [](const FieldLayout& a, const FieldLayout& b) { return a.offset < b.offset; });
  if (t.file->has_memo()) t.memo_label = trimmed(std::string(reinterpret_cast<const char*>(t.file->image + 31), 12));
  t.key_names.resize(t.decl.keys.size());
  // Names are matched to keys by operand, as the two lists need not share an order. A key without
  // a name keeps "".
  for (const auto& [name, op] : t.decl.key_names)
    for (size_t k = 0; k < t.decl.keys.size(); ++k)
      if (t.decl.keys[k] == op) t.key_names[k] = name;
  // Comes last because the join needs target_.file.
  if (upper(t.dos_name) == app::kKeptStoreName) join_store_to_address();
}

// The address file declared in a module of its own (its operands local,
// the session's global ones untouched), only to be joined to.
void Session::join_store_to_address() {
  values::Module& module = machine_->add_module("ADDRESS");
  values::DeclarationBuilder b(module, false);
  const app::AddressBookFiles book = app::declare_address_book_files(b, password_);
  b.finish();
  // Makes the new module the current one while its local operands are used, until the function
  // returns.
  values::ModuleScope scope(*machine_, &module);
  engine_->join(engine_->file(book.address.file, "ERROR IN OPEN"), *target_.file);
  joined_to_ = "ADDRESS.DAT";
}

}  // namespace kestrel::tool
