#include "tools/kestrel_rooted_files.h"

#include <cctype>

namespace kestrel::tool {

RootedFileSystem::RootedFileSystem(platform::FileSystem& inner, const std::string& root)
    : inner_(inner), root_(inner.full_path(root.empty() ? "." : root)) {}

std::string RootedFileSystem::full_path(const std::string& name) {
  std::string n = name;
  if (n.size() >= 2 && n[1] == ':' && std::isalpha(static_cast<unsigned char>(n[0]))) n.erase(0, 2);
  bool absolute = !n.empty() && (n[0] == '/' || n[0] == '\\');
  return inner_.full_path(absolute ? n : root_ + "/" + n);
}

int RootedFileSystem::pass(int rc) {
  set_last_error(inner_.last_error().code, inner_.last_error().extended);
  return rc;
}

int RootedFileSystem::open(const std::string& path, platform::OpenMode mode, platform::Handle& out) {
  return pass(inner_.open(full_path(path), mode, out));
}
int RootedFileSystem::create(const std::string& path, platform::Handle& out) {
  return pass(inner_.create(full_path(path), out));
}
int RootedFileSystem::close(platform::Handle h) { return pass(inner_.close(h)); }
int RootedFileSystem::read(platform::Handle h, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) {
  return pass(inner_.read(h, offset, buffer, count, got));
}
int RootedFileSystem::write(platform::Handle h, uint32_t offset, const void* buffer, uint32_t count) {
  return pass(inner_.write(h, offset, buffer, count));
}
int RootedFileSystem::size(platform::Handle h, uint32_t& out) { return pass(inner_.size(h, out)); }
int RootedFileSystem::truncate(platform::Handle h, uint32_t length) { return pass(inner_.truncate(h, length)); }
int RootedFileSystem::flush(platform::Handle h) { return pass(inner_.flush(h)); }
int RootedFileSystem::remove(const std::string& path) { return pass(inner_.remove(full_path(path))); }
bool RootedFileSystem::exists(const std::string& path) { return inner_.exists(full_path(path)); }

}  // namespace kestrel::tool
