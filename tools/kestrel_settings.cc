// kestrel settings: shows the settings record of ADDRDEF.DAT (its heading
// line and colour mode) and changes them, since no screen of the address
// book changes the heading. A new heading is stored centred in its 35
// characters, as the shipped one is.
//
// The record is record number 1, read with GET and written back with PUT
// through the address book's own declaration of the file, so the file stays
// enciphered with the owner password and `kestrel check` finds it sound.
#include <algorithm>

#include "platform/cp437.h"
#include "runtime/files/file_statements.h"
#include "runtime/values/assign.h"
#include "runtime/values/operations.h"
#include "runtime/values/resolve.h"
#include "tools/kestrel_commands.h"
#include "tools/kestrel_records.h"

namespace kestrel::tool {

namespace {

values::OperandNumber field_of(Session& s, const std::string& name) { return s.target().decl.field(name); }

void set_text(Session& s, const std::string& field, const std::string& value) {
  values::OperandDesc src = values::held_text(value);
  values::OperandDesc dst = values::resolve(s.machine(), field_of(s, field), values::Access::Write);
  values::assign_desc(s.machine(), src, dst);
}

constexpr int kHeadingWidth = 35;

// The heading as the shipped one stands: without its own outer blanks,
// centred in the field's 35 characters (the odd blank, if any, on the right).
std::string centred_heading(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  const std::string core = text.substr(first, text.find_last_not_of(' ') - first + 1);
  return std::string((kHeadingWidth - core.size()) / 2, ' ') + core;
}

// The two lines, their values in one column; the heading without the blanks
// that centre it.
void show(Session& s, std::ostream& out) {
  std::string heading = trimmed(values::text_value(s.machine(), field_of(s, "DEF:HEADING")));
  heading.erase(0, std::min(heading.size(), heading.find_first_not_of(' ')));
  std::string mode = values::text_value(s.machine(), field_of(s, "DEF:COLOR_MODE"));
  out << "heading: " << platform::cp437_to_utf8(heading) << "\n";
  out << "mode:    " << (mode == "M" ? "mono" : "colour") << "\n";
}

}  // namespace

int command_settings(const Invocation& in, std::ostream& out, std::ostream& err) {
  bool change_heading = in.has_option("heading"), change_mode = in.has_option("mode");
  std::string mode = in.option("mode", "colour");
  if (mode != "colour" && mode != "color" && mode != "mono") {
    err << "kestrel settings: --mode is colour or mono, not \"" << mode << "\"\n";
    return kExitUsage;
  }
  int replaced = 0;
  std::string heading = platform::utf8_to_cp437(in.option("heading"), &replaced);
  if (heading.size() > kHeadingWidth || replaced > 0) {
    err << "kestrel settings: the heading must be at most 35 characters of code page 437\n";
    return kExitUsage;
  }
  bool change = change_heading || change_mode;
  Session s(in.option("dir", "."), !change);
  s.declare_application("ADDRDEF");
  std::string path = s.files().full_path(s.target().dos_name);
  try {
    std::string why = open_target(s, change ? Access::Write : Access::Read);
    if (!why.empty()) {
      err << "kestrel settings: " << path << ": " << why << "\n";
      return kExitUnreadable;
    }
    files::FileEngine& e = s.engine();
    values::OperandNumber file = s.target().decl.file;
    values::push_literal(s.machine(), 1);
    files::GET(e, file, values::kInt32Top);
    if (s.machine().error_code != 0) {
      err << "kestrel settings: " << path << ": the settings record: " << error_words(s.machine().error_code)
          << "\n";
      return kExitUnreadable;
    }
    if (change) {
      if (change_heading) set_text(s, "DEF:HEADING", centred_heading(heading));
      if (change_mode) set_text(s, "DEF:COLOR_MODE", mode == "mono" ? "M" : "C");
      files::PUT(e, file);
      if (s.machine().error_code != 0) {
        err << "kestrel settings: " << path << ": " << error_words(s.machine().error_code) << "\n";
        return kExitUnreadable;
      }
    }
    show(s, out);
    files::CLOSE(e, file);
  } catch (const EngineFailure& failure) {
    err << "kestrel settings: " << failure.text() << "\n";
    return kExitUnreadable;
  }
  return kExitOk;
}

}  // namespace kestrel::tool
