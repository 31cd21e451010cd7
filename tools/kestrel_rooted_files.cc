/*
 * Places relative file names under a fixed root directory and hands each call on to the inner file
 * system. Calls that take a name send it through full_path first; calls on a handle need no name.
 * With read_only_ set, whatever would change a file ends in refuse() before it reaches inner_.
 */
#include "tools/kestrel_rooted_files.h"

#include <cctype>

namespace kestrel::tool {

RootedFileSystem::RootedFileSystem(platform::FileSystem& inner, const std::string& root, bool read_only)
    : ForwardingFileSystem(inner), root_(inner.full_path(root.empty() ? "." : root)), read_only_(read_only) {}

constexpr int kAccessDenied = 5;

// Sets the last error as well as returning the code, so both tell the caller the same.
int RootedFileSystem::refuse() {
  set_last_error(kAccessDenied, kAccessDenied);
  return kAccessDenied;
}

std::string RootedFileSystem::full_path(const std::string& name) {
  std::string n = name;
  // The drive is dropped before the test for a leading slash: "C:X.DAT" lands under root_, while
  // "C:\DATA\X.DAT" becomes "\DATA\X.DAT" and bypasses it.
  if (n.size() >= 2 && n[1] == ':' && std::isalpha(static_cast<unsigned char>(n[0]))) n.erase(0, 2);
  bool absolute = !n.empty() && (n[0] == '/' || n[0] == '\\');
  return inner_.full_path(absolute ? n : root_ + "/" + n);
}

int RootedFileSystem::open(const std::string& path, platform::OpenMode mode, platform::Handle& out) {
  // Read-only opens still pass.
  if (read_only_ && mode == platform::OpenMode::ReadWrite) return refuse();
  return pass(inner_.open(full_path(path), mode, out));
}
int RootedFileSystem::create(const std::string& path, platform::Handle& out) {
  if (read_only_) return refuse();
  return pass(inner_.create(full_path(path), out));
}
int RootedFileSystem::write(platform::Handle h, uint32_t offset, const void* buffer, uint32_t count) {
  if (read_only_) return refuse();
  return pass(inner_.write(h, offset, buffer, count));
}
int RootedFileSystem::truncate(platform::Handle h, uint32_t length) {
  return read_only_ ? refuse() : pass(inner_.truncate(h, length));
}
int RootedFileSystem::remove(const std::string& path) {
  return read_only_ ? refuse() : pass(inner_.remove(full_path(path)));
}
bool RootedFileSystem::exists(const std::string& path) { return inner_.exists(full_path(path)); }
bool RootedFileSystem::held_for_writing(const std::string& path) { return inner_.held_for_writing(full_path(path)); }
int RootedFileSystem::rename(const std::string& from, const std::string& to) {
  return read_only_ ? refuse() : pass(inner_.rename(full_path(from), full_path(to)));
}
int RootedFileSystem::sync_directory(const std::string& directory) {
  return pass(inner_.sync_directory(full_path(directory.empty() ? "." : directory)));
}

}  // namespace kestrel::tool
