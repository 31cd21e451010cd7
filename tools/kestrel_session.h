// One run of the tool on one data file: a headless platform (no terminal:
// memory console and keyboard, the POSIX files rooted at the file's folder,
// the environment and the clock, fixed by KESTREL_CLOCK when set), a value
// machine, the record-file engine, and the file declared either by the
// application's declarations (the four files of the address book, known by
// their DOS names) or by its own descriptors.
//
// The engine's fatal errors end nothing here: the machine's fatal hook
// turns them into EngineFailure, which the commands catch and report with
// the system's error text. Ctrl-C never shows the Program Stop screen: the
// machine's break hook throws Interrupted where the engine polls, unless
// the command asked to finish its work first (finish_at_break()). The owner password comes from the application's
// setting and is never printed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/file_engine.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/machine.h"
#include "tools/kestrel_description.h"
#include "tools/kestrel_rooted_files.h"

namespace kestrel::tool {

// A fatal error of the engine: its code and the file or statement named.
struct EngineFailure {
  int code = 0;
  std::string detail;
  // "INVALID DATA FILE (36)", with the detail in front when there is one.
  std::string text() const;
};

// Ctrl-C taken by the engine in the middle of its work (a key build, the
// records read one by one): thrown by the session's break hook, so the work
// stops there; each command says what was done and ends with exit code 130.
struct Interrupted {};

// "FILE NOT FOUND (2)": the system's text of an error code.
std::string error_words(int code);

// A field of the record as the tool handles it.
struct FieldLayout {
  std::string name;
  values::OperandNumber op = values::kNoOperand;
  bool text = true;  // Text or PicturedText storage: its bytes are its value
  uint16_t offset = 0, length = 0;
};

// The declared file of a session.
struct Target {
  std::string dos_name;          // as declared, e.g. "ADDRESS.DAT"
  bool application = false;      // declared by the address book's declarations
  std::string application_name;  // ADDRESS, ADDRST, ADDRCAT or ADDRDEF
  FileDescription description;   // what the file says about itself
  files::FileDeclaration decl;
  files::OpenFile* file = nullptr;
  std::vector<FieldLayout> fields;     // in record order
  std::string memo_label;              // "" without memo
  std::vector<std::string> key_names;  // key number k at [k - 1]
};

class Session {
 public:
  // Files are named relative to `directory`. A read-only session cannot
  // change any file (RootedFileSystem): the engine opens them read-only.
  explicit Session(const std::string& directory, bool read_only = false);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  values::Machine& machine() { return *machine_; }
  files::FileEngine& engine() { return *engine_; }
  platform::FileSystem& files() { return *files_; }
  platform::Environment& env() { return platform_->env; }
  platform::Clock& clock() { return platform_->clock; }
  const std::string& password() const { return password_; }
  // Ctrl-C while the session lives: its platform takes SIGINT as the break
  // key and only sets its flag.
  bool break_pending() { return platform_->signals.break_pending(); }
  // From now on a break the engine takes is only noted (break_seen()), and
  // the work goes on: for work that must not stop half way, such as the
  // key build that ends an import.
  void finish_at_break();
  bool break_seen() const { return break_seen_; }
  // Ctrl-C, taken by the engine or still pending.
  bool stop_asked() { return break_seen_ || break_pending(); }

  // Declares the existing data file `name` (a DOS name in the directory):
  // "" on success, else the reason (the file cannot be read, carries no
  // descriptors and is not one of the application's files, ...). `code`
  // receives the error code when there is one (2 not found, 36, ...).
  std::string declare_existing(const std::string& name, int& code);
  // Why `name` could not be opened (code 2, 3 or 5 from the engine), in the
  // system's words first: a missing file or folder, a directory; for a
  // missing file of the address book, the command that creates it. The
  // run-time's error text and code follow in parentheses.
  std::string open_failure(const std::string& name, int code);
  // Declares one of the application's files by its name (ADDRESS, ADDRST,
  // ADDRCAT, ADDRDEF; any case, ".DAT" optional); false when it is none.
  bool declare_application(const std::string& name);

  // Declares a file of the tools' own by `declare` (a DOS name in the
  // directory), whether it exists or not.
  void declare_own(const std::string& dos_name,
                   const std::function<files::FileDeclaration(values::DeclarationBuilder&)>& declare);

  Target& target() { return target_; }
  // The companion store (app/kept_store.h), however it is declared, is
  // joined to the address file beside it (files::FileEngine::join()), which
  // the session declares for that but does not open: "ADDRESS.DAT", the
  // data file whose journal may hold the target's writes; "" for any other
  // target.
  const std::string& joined_to() const { return joined_to_; }
  // "" or why the engine would wait for the file (held_mark()).
  const std::string& held() const { return held_; }

  // The application's file name for a DOS name ("ADDRESS.DAT" -> "ADDRESS"),
  // or "" when it is not one of them.
  static std::string application_file(const std::string& dos_name);

 private:
  void finish_target();
  void join_store_to_address();

  std::unique_ptr<platform::PlatformSet> set_;
  std::unique_ptr<RootedFileSystem> files_;
  std::unique_ptr<platform::Platform> platform_;
  std::unique_ptr<values::Machine> machine_;
  std::unique_ptr<files::FileEngine> engine_;
  std::string password_;
  std::string held_;
  std::string joined_to_;
  bool break_seen_ = false;
  Target target_;
};

}  // namespace kestrel::tool
