/*
 * Looks a plain file up by opening it, and compares two names by their full paths. OPENPLAIN reads
 * the name from its operand, strips trailing blanks, then tests for refused characters and for a
 * device before the platform sees it. The caller's PlainFile keeps the handle until CLOSEPLAIN,
 * with kNoHandle for nothing open. SAMEFILE applies neither test.
 */
#include "runtime/files/plain_file.h"

#include <cctype>
#include <cstring>
#include <string>

#include "runtime/values/assign.h"
#include "runtime/values/errors.h"
#include "runtime/values/resolve.h"

namespace kestrel::files {

namespace {

std::string name_of(values::Machine& m, values::OperandNumber op) {
  values::OperandDesc d = values::resolve(m, op, values::Access::Read);
  std::string name = values::desc_text(m, d);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool plain_name_allowed(const std::string& name) {
  for (unsigned char c : name) {
    if (std::isalnum(c)) continue;
    // strchr also finds the terminating zero of its list, so a zero byte inside the name has to be
    // refused separately.
    if (c == 0 || std::strchr("!#$%&'()-.:@\\_{}`", c) == nullptr) return false;
  }
  return true;
}

bool is_device_name(const std::string& name) {
  std::string key = upper(name);
  // One colon is dropped: "lpt1:" becomes LPT1, while "LPT1::" keeps a colon and is no device.
  if (!key.empty() && key.back() == ':') key.pop_back();
  return key == "LPT1" || key == "LPT2" || key == "LPT3" || key == "PRN" || key == "CON";
}

void OPENPLAIN(values::Machine& m, PlainFile& file) {
  m.error_code = 0;
  // Closing first keeps a second open from losing the old handle, and leaves kNoHandle behind when
  // the name is refused or is a device.
  CLOSEPLAIN(m, file);
  const std::string name = name_of(m, file.name);
  if (!plain_name_allowed(name)) {
    m.error_code = values::kInvalidData;
    return;
  }
  if (is_device_name(name)) return;
  platform::FileSystem& fs = m.platform.files;
  int rc = fs.open(name, platform::OpenMode::ReadWrite, file.handle);
  if (rc != 0) rc = fs.open(name, platform::OpenMode::ReadOnly, file.handle);
  if (rc != 0) file.handle = platform::kNoHandle;
  m.error_code = rc;
}

void CLOSEPLAIN(values::Machine& m, PlainFile& file) {
  if (file.handle == platform::kNoHandle) return;
  m.platform.files.close(file.handle);
  file.handle = platform::kNoHandle;
}

bool SAMEFILE(values::Machine& m, values::OperandNumber a, values::OperandNumber b) {
  platform::FileSystem& fs = m.platform.files;
  return upper(fs.full_path(name_of(m, a))) == upper(fs.full_path(name_of(m, b)));
}

}  // namespace kestrel::files
