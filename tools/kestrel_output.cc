/*
 * Carries a command's bytes to a descriptor and gives a regular file its name only once it is
 * whole. Text gathers in FdOutput's buffer, drain() hands it to write_all(), and the first failure
 * stays in error_ and stops later writes. OutputTarget resolves the path, opens the descriptor and
 * lays its own stream over it. Callers look at open_error() first, write to stream(), then call
 * commit() once; without a successful commit() the destructor removes the temporary file.
 */
#include "tools/kestrel_output.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kestrel::tool {

bool FdOutput::write_all(const char* at, size_t count) {
  const char* end = at + count;
  while (at < end && error_ == 0) {
    ssize_t n = ::write(fd_, at, static_cast<size_t>(end - at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing sets no errno, so it is reported as a full device rather than
      // tried for ever.
      error_ = n < 0 ? errno : ENOSPC;
      break;
    }
    at += n;
  }
  return error_ == 0;
}

bool FdOutput::drain() {
  write_all(pbase(), static_cast<size_t>(pptr() - pbase()));
  setp(buffer_, buffer_ + sizeof buffer_);
  return error_ == 0;
}

std::streamsize FdOutput::xsputn(const char* s, std::streamsize n) {
  if (error_ != 0 || n <= 0) return 0;
  auto count = static_cast<size_t>(n);
  if (count <= static_cast<size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), s, count);
    pbump(static_cast<int>(count));
    return n;
  }
  if (!drain()) return 0;
  // The buffer is empty after drain(), so a smaller piece fits; a larger one goes straight to the
  // descriptor, behind the bytes that came before it.
  if (count < sizeof buffer_) {
    std::memcpy(pptr(), s, count);
    pbump(static_cast<int>(count));
    return n;
  }
  return write_all(s, count) ? n : 0;
}

FdOutput::int_type FdOutput::overflow(int_type c) {
  if (error_ != 0 || !drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  // A call with eof only drains, and its success must not look like eof.
  return traits_type::not_eof(c);
}

int FdOutput::sync() { return error_ == 0 && drain() ? 0 : -1; }

std::string output_failure(std::ostream& out) {
  // Bytes still in the buffer have met no error yet; a full disk may show only here.
  out.flush();
  auto* fd = dynamic_cast<FdOutput*>(out.rdbuf());
  if (fd != nullptr && fd->error() != 0) return std::strerror(fd->error());
  return out ? "" : "a write failed";
}

namespace {

// The name a symbolic link stands for, followed link by link (a relative
// target is taken from the link's folder); the name itself when it is no
// link. "" when the links run in a circle.
std::string followed(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path p(path);
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    // A name that does not exist is no link either, so a link to a missing file yields the name to
    // create.
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p.string();
    fs::path target = fs::read_symlink(p, ec);
    if (ec) return p.string();
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return "";
}

// A socket's listener, as a descriptor written like a file; -1 with errno.
int connect_socket(const std::string& path) {
  sockaddr_un address{};
  // Equal length is refused too: the copy below includes the terminating zero.
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // close() may change errno, which the constructor turns into its message.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

}  // namespace

OutputTarget::OutputTarget(std::ostream& standard_output, const std::string& path)
    : path_(path == "-" ? "" : path), stream_(&standard_output) {
  if (path_.empty()) return;
  const std::string named = path_;
  const std::string target = followed(named);
  if (target.empty()) {
    open_error_ = named + ": " + std::strerror(ELOOP);
    return;
  }
  path_ = target;
  struct stat st {};
  bool exists = ::stat(path_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    open_error_ = named + ": is a folder; --output names the file to write";
    return;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device, a FIFO or a socket is written where it is: it has no
    // contents to keep, and a rename would put a plain file in its place.
    in_place_ = true;
    fd_ = S_ISSOCK(st.st_mode) ? connect_socket(path_) : ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  } else {
    // In the target's own folder, because rename() cannot cross file systems; the process number
    // keeps two runs apart.
    temporary_ = path_ + ".kestrel-" + std::to_string(::getpid());
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  if (fd_ < 0) {
    open_error_ = named + ": " + std::strerror(errno);
    // Cleared so that the destructor does not unlink a file that was never opened here.
    temporary_.clear();
    return;
  }
  buffer_ = std::make_unique<FdOutput>(fd_);
  own_ = std::make_unique<std::ostream>(buffer_.get());
  stream_ = own_.get();
}

OutputTarget::~OutputTarget() {
  // The stream and its buffer go before the descriptor: FdOutput's destructor still writes what it
  // holds.
  own_.reset();
  buffer_.reset();
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

std::string OutputTarget::commit() {
  std::string why = output_failure(*stream_);
  if (path_.empty()) return why.empty() ? "" : "standard output: " + why;
  // Synced before the rename, so that the name does not come to stand for data that has not
  // reached the disk. Each step runs only while `why` is empty, which keeps the first cause.
  if (why.empty() && !in_place_ && ::fsync(fd_) != 0) why = std::strerror(errno);
  int closed = ::close(fd_);
  // Keeps the destructor from closing the number again, when it may belong to another file.
  fd_ = -1;
  if (why.empty() && closed != 0) why = std::strerror(errno);
  if (why.empty() && !in_place_ && std::rename(temporary_.c_str(), path_.c_str()) != 0) why = std::strerror(errno);
  if (!why.empty()) return path_ + ": " + why;
  committed_ = true;
  return "";
}

}  // namespace kestrel::tool
