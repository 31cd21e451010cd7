// The names of a vdir's files (kestrel_vdir.h).
#include "tools/kestrel_vdir.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace kestrel::tool {

namespace {

// Takes an unsigned char because as a signed char the UTF-8 bytes from 0x80 up would be negative,
// pass the < 0x20 test and be escaped.
bool unsafe(unsigned char c) { return c == '/' || c == '%' || c < 0x20 || c == 0x7F; }

std::string escaped(unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string{'%', kHex[c >> 4], kHex[c & 15]};
}

uint64_t fnv1a(const std::string& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

std::string vdir_file_name(const std::string& uid, uint32_t record) {
  if (uid.empty()) return "no-uid-" + std::to_string(record) + ".vcf";
  std::string name;
  // unsafe() lets a dot through, so these two need their own branch: ".." becomes "%2E%2E".
  if (uid == "." || uid == "..") {
    for (unsigned char c : uid) name += escaped(c);
  } else {
    for (unsigned char c : uid) name += unsafe(c) ? escaped(c) : std::string(1, static_cast<char>(c));
  }
  if (name.size() > kVdirNameLimit) {
    constexpr size_t kHash = 17;  // '-' and 16 hex digits
    // 200 - 17 leaves 183 bytes of the escaped name. A literal '%' was itself escaped, so each '%'
    // found near the cut starts an escape.
    size_t cut = kVdirNameLimit - kHash;
    // Not inside an escape ("%2F") nor inside a UTF-8 character.
    if (cut >= 1 && name[cut - 1] == '%') cut -= 1;
    else if (cut >= 2 && name[cut - 2] == '%') cut -= 2;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    char hex[17];
    // Hashes the whole UID, not the cut name, so long UIDs with the same beginning still get
    // different endings.
    uint64_t h = fnv1a(uid);
    // Fills from the last digit backwards, lowest four bits first, which keeps leading zeros.
    for (int i = 15; i >= 0; --i, h >>= 4) hex[i] = "0123456789abcdef"[h & 15];
    hex[16] = 0;
    name = name.substr(0, cut) + "-" + hex;
  }
  return name + ".vcf";
}

std::vector<std::string> vdir_files(const std::string& folder, std::string& error) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    error = folder + ": " + (ec ? ec.message() : "not a folder");
    return names;
  }
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Separate from ec, so an entry whose type can't be read is skipped without ending the loop.
    std::error_code type;
    if (name.size() > 4 && name.ends_with(".vcf") && it->is_regular_file(type)) names.push_back(name);
  }
  // Names read before the failure are still returned.
  if (ec) error = folder + ": " + ec.message();
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kestrel::tool
