// kestrel create: an empty file of the address book by its declarations.
//
// ADDRESS, ADDRST and ADDRCAT are made by CREATE. ADDRDEF is declared
// without the create attribute (the address book never makes it), so the
// tool lends its declaration that attribute for one CREATE, which writes
// the enciphered header without a descriptor block, ADDs the settings
// record, and then OPENs the file once with the declaration as it is, which
// writes the header back without the create attribute. The result is the
// file the address book's declaration describes.
#include "platform/cp437.h"
#include "runtime/files/data_file_format.h"
#include "runtime/files/file_statements.h"
#include "runtime/values/assign.h"
#include "runtime/values/resolve.h"
#include "tools/kestrel_commands.h"
#include "tools/kestrel_records.h"

namespace kestrel::tool {

namespace {

constexpr const char* kDefaultHeading = "ADDRESS BOOK";

void set_text(Session& s, const std::string& field, const std::string& value) {
  values::OperandDesc src = values::held_text(value);
  values::OperandDesc dst = values::resolve(s.machine(), s.target().decl.field(field), values::Access::Write);
  values::assign_desc(s.machine(), src, dst);
}

void set_declared_create(Session& s, bool on) {
  uint8_t* image = s.target().file->image;
  uint16_t a = values::get_u16(image);
  values::put_u16(image, static_cast<uint16_t>(on ? a | files::kCreate : a & ~files::kCreate));
}

// "" or the reason the settings file was not written.
std::string create_settings(Session& s, const std::string& heading, bool mono) {
  files::FileEngine& e = s.engine();
  values::OperandNumber file = s.target().decl.file;
  set_declared_create(s, true);
  files::CREATE(e, file);
  set_declared_create(s, false);
  if (s.machine().error_code != 0) return error_words(s.machine().error_code);
  set_text(s, "DEF:HEADING", heading);
  set_text(s, "DEF:COLOR_MODE", mono ? "M" : "C");
  files::ADD(e, file);
  int rc = s.machine().error_code;
  files::CLOSE(e, file);
  if (rc != 0) return error_words(rc);
  files::OPEN(e, file);
  rc = s.machine().error_code;
  files::CLOSE(e, file);
  return rc == 0 ? "" : error_words(rc);
}

}  // namespace

int command_create(const Invocation& in, std::ostream& out, std::ostream& err) {
  std::string mode = in.option("mode", "colour");
  if (mode != "colour" && mode != "color" && mode != "mono") {
    err << "kestrel create: --mode is colour or mono, not \"" << mode << "\"\n";
    return kExitUsage;
  }
  int replaced = 0;
  std::string heading = platform::utf8_to_cp437(in.option("heading", kDefaultHeading), &replaced);
  if (heading.size() > 35 || replaced > 0) {
    err << "kestrel create: the heading must be at most 35 characters of code page 437\n";
    return kExitUsage;
  }
  Session s(in.option("dir", "."));
  if (!s.declare_application(in.args[0])) {
    err << "kestrel create: \"" << in.args[0] << "\" is not ADDRESS, ADDRST, ADDRCAT or ADDRDEF\n";
    return kExitUsage;
  }
  std::string path = s.files().full_path(s.target().dos_name);
  if (s.files().exists(path) && !in.flag("replace")) {
    err << "kestrel create: " << path << " exists; --replace writes an empty file over it and its records\n";
    return kExitUsage;
  }
  try {
    std::string why;
    if (s.target().application_name == "ADDRDEF") {
      why = create_settings(s, heading, mode == "mono");
    } else {
      files::CREATE(s.engine(), s.target().decl.file);
      if (s.machine().error_code != 0) why = error_words(s.machine().error_code);
      files::CLOSE(s.engine(), s.target().decl.file);
    }
    if (!why.empty()) {
      err << "kestrel create: " << path << ": " << why << "\n";
      return kExitUnreadable;
    }
  } catch (const EngineFailure& failure) {
    err << "kestrel create: " << failure.text() << "\n";
    return kExitUnreadable;
  }
  (void)out;  // create writes no data; what it did is a message
  err << "kestrel create: created " << path << "\n";
  return kExitOk;
}

}  // namespace kestrel::tool
