/*
 * Checks data file names under DOS rules and derives related names from them by text alone,
 * without touching the disk. check_dos_name takes the name as declared, while check_extension and
 * with_extension take a path and look only past its last separator, so dots in directory names do
 * not count.
 */
#include "runtime/files/file_names.h"

#include <cctype>
#include <cstring>

#include "runtime/values/errors.h"

namespace kestrel::files {

namespace {

bool name_char(char c) {
  // strchr also matches the string's terminator, so a zero character has to be ruled out first.
  return std::isalnum(static_cast<unsigned char>(c)) || (c != 0 && std::strchr("@!#$%&'()-_`{}", c) != nullptr);
}

// One component other than "." and "..": base of 1..8, optional "." and an
// extension of up to 3.
bool valid_component(const std::string& c) {
  size_t dot = c.find('.');
  std::string base = c.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : c.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  // A second dot lands in ext and fails here, so A.B.C is refused; a bare trailing dot leaves ext
  // empty and passes.
  for (char ch : base + ext)
    if (!name_char(ch)) return false;
  return true;
}

size_t last_separator(const std::string& path) {
  size_t p = path.find_last_of("\\/");
  return p == std::string::npos ? 0 : p + 1;
}

}  // namespace

int check_dos_name(const std::string& name, std::string& out) {
  std::string s = name.substr(0, name.find_last_not_of(' ') + 1);
  if (name.find_last_not_of(' ') == std::string::npos) return values::kInvalidFilename;
  std::string rest = s;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) rest = rest.substr(2);
  if (rest.empty()) return values::kInvalidFilename;
  size_t start = 0;
  if (rest[0] == '\\' || rest[0] == '/') start = 1;
  std::string last;
  while (true) {
    size_t sep = rest.find_first_of("\\/", start);
    // A doubled or trailing separator gives an empty component, which valid_component refuses.
    std::string c = rest.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
    bool dots = c == "." || c == "..";
    if (!dots && !valid_component(c)) return values::kInvalidFilename;
    last = c;
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
  if (last == "." || last == "..") return values::kInvalidFilename;
  out = s;
  // The test is for a dot, not for text after it: SALES becomes SALES.DAT, but SALES. stays as it
  // is.
  if (last.find('.') == std::string::npos) out += ".DAT";
  return 0;
}

int check_extension(const std::string& full_path) {
  size_t base = last_separator(full_path);
  size_t dot = full_path.find('.', base);
  std::string ext = dot == std::string::npos ? "" : full_path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (ext == ".MEM" || ext == ".M00" || ext == ".LOG" || ext == ".T00") return values::kInvalidFileExtension;
  if (ext.size() == 4 && (ext[1] == 'K' || ext[1] == 'I') && ext[2] >= '0' && ext[2] <= '9' && ext[3] >= '1' &&
      ext[3] <= '9')
    return values::kInvalidFileExtension;
  return 0;
}

std::string with_extension(const std::string& path, const std::string& extension) {
  size_t base = last_separator(path);
  size_t dot = path.find('.', base);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
}

std::string key_extension(int number, bool is_index) {
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string ext = is_index ? ".I" : ".K";
  // For key 47, 47 / 36 is 1 and 47 % 36 is 11, which gives .K1B.
  ext += digits[(number / 36) % 36];
  ext += digits[number % 36];
  return ext;
}

}  // namespace kestrel::files
