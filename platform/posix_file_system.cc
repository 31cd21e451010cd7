#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/mapping_guard.h"
#include "platform/posix_errors.h"

namespace kestrel::platform {

namespace {

bool same_without_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool entry_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// The name of `component` as it is on disk in `dir`: the exact name when it
// exists, else the first (in byte order) entry equal to it without regard
// to case; empty when there is none.
std::string find_on_disk(const std::string& dir, const std::string& component) {
  if (entry_exists(join(dir, component))) return component;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return "";
  std::vector<std::string> matches;
  while (dirent* e = ::readdir(d)) {
    if (same_without_case(e->d_name, component)) matches.emplace_back(e->d_name);
  }
  ::closedir(d);
  if (matches.empty()) return "";
  return *std::min_element(matches.begin(), matches.end());
}

std::vector<std::string> split_dos_name(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    parts.push_back(name.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// Expands a DOS-style name against `cwd` (an absolute path).
std::string expand(std::string name, const std::string& cwd) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) name.erase(0, 2);
  bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\');
  std::vector<std::string> stack;  // components from the root
  if (!absolute) {
    for (auto& part : split_dos_name(cwd))
      if (!part.empty()) stack.push_back(part);
  }
  bool on_disk = true;  // every component so far exists, so lookups make sense
  for (auto& part : split_dos_name(name)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    std::string dir = "/";
    for (auto& s : stack) dir = join(dir, s);
    std::string found = on_disk ? find_on_disk(dir, part) : "";
    if (found.empty()) on_disk = false;
    stack.push_back(found.empty() ? part : found);
  }
  std::string path = "/";
  for (auto& s : stack) path = join(path, s);
  return path;
}

flock whole_file(short type) {
  flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

// Takes a whole-file lock without waiting; false when another opener holds
// a conflicting one.
bool try_lock(int fd, short type) {
  flock lock = whole_file(type);
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// ENOENT for a name whose directory is missing is "path not found".
int name_errno(int err, const std::string& full) {
  if (err != ENOENT) return err;
  std::string parent = full.substr(0, full.rfind('/'));
  struct stat st;
  if (parent.empty()) return err;
  if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ENOTDIR;
  return err;
}

bool is_directory(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

PosixFileSystem::~PosixFileSystem() {
  for (size_t fd = 0; fd < handles_.size(); ++fd) {
    if (!handles_[fd].in_use) continue;
    unmap(handles_[fd]);
    ::close(static_cast<int>(fd));
  }
}

void PosixFileSystem::unmap(Open& open) {
  if (open.map) ::munmap(open.map, open.mapped);
  open.map = nullptr;
  open.mapped = 0;
}

// Mappings grow in steps of this many bytes, so a growing file is mapped
// again only now and then.
constexpr size_t kMapStep = size_t{1} << 24;

void PosixFileSystem::enter(int fd, bool writable, bool stable, int64_t length) {
  if (static_cast<size_t>(fd) >= handles_.size()) handles_.resize(static_cast<size_t>(fd) + 1);
  Open& open = handles_[fd];
  unmap(open);  // the entry of a descriptor closed behind our back, if any
  open = Open{};
  open.length = length;
  open.in_use = true;
  open.writable = writable;
  open.stable = stable;
}

// Copies into and out of a mapping go through the guard (mapping_guard.h).
// Only this process writes a file it holds open for writing, so every byte
// below the length it knows is in the file; should someone cut the file
// short from outside all the same, or a page find no room on the disk, the
// copy fails instead of ending the program.
bool PosixFileSystem::remap(Handle h, Open& open, int64_t length) {
  install_mapping_guard();
  unmap(open);
  const size_t want = (static_cast<size_t>(length) + kMapStep - 1) / kMapStep * kMapStep;
  void* p = ::mmap(nullptr, want, open.writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, h, 0);
  if (p == MAP_FAILED) return false;
  open.map = static_cast<char*>(p);
  open.mapped = want;
  return true;
}

inline bool PosixFileSystem::read_mapped(Handle h, Open& open, uint32_t offset, char* bytes, uint32_t count,
                                         uint32_t& got) {
  if (!open.stable) return false;
  int64_t length = 0;
  if (length_of(h, open, length) != 0) return false;
  if (offset >= length) return true;  // at or past the end: nothing to read
  const size_t end = std::min<size_t>(static_cast<size_t>(offset) + count, static_cast<size_t>(length));
  if (!map_to(h, open, end, length)) return false;
  if (!copy_guarded(bytes, open.map + offset, end - offset)) {
    unmap(open);  // the file was cut short behind our back: read it plainly
    return false;
  }
  got = static_cast<uint32_t>(end - offset);
  return true;
}

int PosixFileSystem::ok() {
  set_last_error(0, 0);
  return 0;
}

int PosixFileSystem::fail_code(int code, int extended) {
  set_last_error(code, extended);
  return code;
}

int PosixFileSystem::fail(int err) {
  OsError e = os_error_from_errno(err);
  return fail_code(e.code, e.extended);
}

std::string PosixFileSystem::current_directory() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return "/";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

std::string PosixFileSystem::full_path(const std::string& name) {
  return expand(name, current_directory());
}

int PosixFileSystem::open(const std::string& path, OpenMode mode, Handle& out) {
  out = kNoHandle;
  std::string full = full_path(path);
  bool rw = mode == OpenMode::ReadWrite;
  int fd = ::open(full.c_str(), (rw ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return fail(name_errno(errno, full));
  if (is_directory(fd)) {
    ::close(fd);
    return fail_code(kAccessDenied, kAccessDenied);
  }
  if (rw && !try_lock(fd, F_WRLCK)) {
    int err = errno;
    ::close(fd);
    if (err == EAGAIN || err == EACCES) return fail_code(kAccessDenied, kSharingViolation);
    return fail(err);
  }
  // A writer holding the file is no reason to refuse a reader, but then the
  // file may change under it.
  const bool shared = !rw && try_lock(fd, F_RDLCK);
  enter(fd, rw, rw || shared, -1);
  out = fd;
  return ok();
}

int PosixFileSystem::create(const std::string& path, Handle& out) {
  out = kNoHandle;
  std::string full = full_path(path);
  int fd;
  while ((fd = ::open(full.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) < 0) {
    if (errno != EROFS || !retry_write_protect()) return fail(name_errno(errno, full));
  }
  if (is_directory(fd)) {
    ::close(fd);
    return fail_code(kAccessDenied, kAccessDenied);
  }
  // Lock before truncating, so a file another opener holds keeps its data.
  if (!try_lock(fd, F_WRLCK)) {
    int err = errno;
    ::close(fd);
    if (err == EAGAIN || err == EACCES) return fail_code(kAccessDenied, kSharingViolation);
    return fail(err);
  }
  if (::ftruncate(fd, 0) != 0) {
    int err = errno;
    ::close(fd);
    return fail(err);
  }
  enter(fd, true, true, 0);
  out = fd;
  return ok();
}

int PosixFileSystem::close(Handle h) {
  Open* open = find(h);
  if (!open) return fail_code(kInvalidHandle, kInvalidHandle);
  unmap(*open);
  *open = Open{};
  if (::close(h) != 0 && errno != EINTR) return fail(errno);
  return ok();
}

int PosixFileSystem::read(Handle h, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  Open* open = find(h);
  if (!open) return fail_code(kInvalidHandle, kInvalidHandle);
  char* bytes = static_cast<char*>(buffer);
  if (count < kLargeRead && read_mapped(h, *open, offset, bytes, count, got)) return ok();
  return read_plainly(h, offset, bytes, count, got);
}

void PosixFileSystem::will_read(Handle h, uint32_t offset, uint32_t count) {
  const Open* open = find(h);
  if (!open || !open->map || uint64_t{offset} + count > open->mapped) return;
  constexpr uint32_t kLine = 64;
  for (uint32_t at = offset & ~(kLine - 1); at < offset + count; at += kLine) __builtin_prefetch(open->map + at);
}

int PosixFileSystem::read_plainly(Handle h, uint32_t offset, char* bytes, uint32_t count, uint32_t& got) {
  while (got < count) {
    ssize_t n = ::pread(h, bytes + got, count - got, static_cast<off_t>(offset) + got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) break;
    got += static_cast<uint32_t>(n);
  }
  return ok();
}

bool PosixFileSystem::retry_write_protect() {
  if (signals == nullptr || !signals->on_device_error) return false;
  DeviceError e;
  e.disk = true;
  e.drive = 'C';
  e.writing = true;
  e.cause = 0;
  e.os_error = kWriteProtect;
  return signals->on_device_error(e) == DeviceAnswer::Retry;
}

// Writes all bytes or returns the errno that stopped it.
int PosixFileSystem::write_once(int fd, uint32_t offset, const char* bytes, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd, bytes + done, count - done, static_cast<off_t>(offset) + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    done += static_cast<uint32_t>(n);
  }
  return 0;
}

// A flush leaves every page of the file clean and guarded again, so the
// first copy into each afterwards costs a fault dearer than a pwrite, and the
// flush itself has more to do. The copy pays only where pages take several
// writes between flushes; a file flushed after fewer writes than this (the
// last time) is written with pwrite until one interval has more.
constexpr uint32_t kFewWritesPerFlush = 8;

inline bool PosixFileSystem::write_mapped(Handle h, Open& open, uint32_t offset, const char* bytes, uint32_t count,
                                          int64_t& length, int& err) {
  const size_t end = static_cast<size_t>(offset) + count;
  if (!open.stable || count == 0 || static_cast<int64_t>(end) > length) return false;
  ++open.writes_since_flush;
  if ((open.flushed_often && open.writes_since_flush < kFewWritesPerFlush) || !map_to(h, open, end, length))
    return false;
  err = copy_guarded(open.map + offset, bytes, count) ? 0 : after_failed_copy(h, open, offset, bytes, count, length);
  return true;
}

int PosixFileSystem::after_failed_copy(Handle h, Open& open, uint32_t offset, const char* bytes, uint32_t count,
                                       int64_t& length) {
  // Some page could not be had. Map afresh next time, and let the file say
  // why: cut short behind the lock, or a page pwrite cannot place either.
  unmap(open);
  struct stat st;
  if (::fstat(h, &st) != 0) return errno;
  open.length = length = st.st_size;
  return static_cast<int64_t>(offset) + count > length ? EIO : write_once(h, offset, bytes, count);
}

int PosixFileSystem::write(Handle h, uint32_t offset, const void* buffer, uint32_t count) {
  Open* found = find(h);
  if (!found) return fail_code(kInvalidHandle, kInvalidHandle);
  Open& open = *found;
  if (!open.writable) return fail_code(kAccessDenied, kAccessDenied);
  if (static_cast<uint64_t>(offset) + count > UINT32_MAX) return fail_code(kDiskFull, kDiskFull);
  int64_t length = 0;
  if (int rc = length_of(h, open, length)) return rc;
  const char* bytes = static_cast<const char*>(buffer);
  for (;;) {
    int err = 0;
    if (!write_mapped(h, open, offset, bytes, count, length, err)) err = write_once(h, offset, bytes, count);
    if (err == 0) {
      if (count > 0) open.length = std::max<int64_t>(length, static_cast<int64_t>(offset) + count);
      return ok();
    }
    // Nothing of a failed write may stay beyond the old end of the file.
    if (static_cast<int64_t>(offset) + count > length && ::ftruncate(h, static_cast<off_t>(length)) != 0) {
      // the write's own error is the one to report
    }
    if (err != EROFS || !retry_write_protect()) return fail(err);
  }
}

int PosixFileSystem::size(Handle h, uint32_t& out) {
  out = 0;
  Open* open = find(h);
  if (!open) return fail_code(kInvalidHandle, kInvalidHandle);
  int64_t length = 0;
  if (int rc = length_of(h, *open, length)) return rc;
  if (length > static_cast<int64_t>(UINT32_MAX)) return fail_code(kAccessDenied, kAccessDenied);
  out = static_cast<uint32_t>(length);
  return ok();
}

int PosixFileSystem::ask_length(Handle h, Open& open, int64_t& out) {
  struct stat st;
  if (::fstat(h, &st) != 0) return fail(errno);
  out = st.st_size;
  if (open.stable) open.length = out;
  return 0;
}

int PosixFileSystem::truncate(Handle h, uint32_t length) {
  Open* open = find(h);
  if (!open) return fail_code(kInvalidHandle, kInvalidHandle);
  if (!open->writable) return fail_code(kAccessDenied, kAccessDenied);
  if (::ftruncate(h, static_cast<off_t>(length)) != 0) return fail(errno);
  open->length = length;
  return ok();
}

int PosixFileSystem::flush(Handle h) {
  Open* open = find(h);
  if (!open) return fail_code(kInvalidHandle, kInvalidHandle);
  // A descriptor opened for reading only has nothing of ours to write; some
  // file systems refuse to sync it.
  if (::fdatasync(h) != 0 && errno != EBADF && errno != EINVAL) return fail(errno);
  open->flushed_often = open->writes_since_flush < kFewWritesPerFlush;
  open->writes_since_flush = 0;
  return ok();
}

int PosixFileSystem::remove(const std::string& path) {
  std::string full = full_path(path);
  struct stat st;
  if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail_code(kAccessDenied, kAccessDenied);
  if (::unlink(full.c_str()) != 0) return fail(name_errno(errno, full));
  return ok();
}

int PosixFileSystem::rename(const std::string& from, const std::string& to) {
  std::string source = full_path(from);
  std::string target = full_path(to);
  if (::rename(source.c_str(), target.c_str()) != 0) return fail(name_errno(errno, source));
  return ok();
}

int PosixFileSystem::sync_directory(const std::string& directory) {
  std::string full = full_path(directory.empty() ? "." : directory);
  int fd = ::open(full.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(name_errno(errno, full));
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0 && err != EINVAL) return fail(err);
  return ok();
}

bool PosixFileSystem::held_for_writing(const std::string& path) {
  std::string full = full_path(path);
  int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A reader's shared lock conflicts only with a writer's lock. The probe
  // takes no lock, and closing an open-file-description of its own drops
  // no other one's.
  flock lock = whole_file(F_RDLCK);
  bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

bool PosixFileSystem::exists(const std::string& path) {
  std::string full = full_path(path);
  struct stat st;
  if (::stat(full.c_str(), &st) != 0) {
    fail(name_errno(errno, full));
    return false;
  }
  ok();
  return true;
}

}  // namespace kestrel::platform
