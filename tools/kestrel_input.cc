/*
 * Reads a descriptor in pieces appended to the caller's string; read_input() repeats this until a
 * read returns false. Failure and interruption are remembered and block later reads and rewinds. A
 * false result alone does not tell the end from either, so callers check error() and interrupted()
 * after the loop.
 */
#include "tools/kestrel_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrel::tool {

InputStream::InputStream(const std::string& path, const volatile std::sig_atomic_t* interrupt)
    : name_(path == "-" ? "standard input" : path), standard_(path == "-"), interrupt_(interrupt) {
  fd_ = standard_ ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) error_ = name_ + ": " + std::strerror(errno);
}

InputStream::~InputStream() {
  if (!standard_ && fd_ >= 0) ::close(fd_);
}

bool InputStream::read(std::string& into) {
  if (fd_ < 0 || !error_.empty() || interrupted_) return false;
  size_t start = into.size();
  into.resize(start + kPiece);
  while (true) {
    if (interrupt_ != nullptr && *interrupt_) {
      interrupted_ = true;
      break;
    }
    ssize_t n = ::read(fd_, into.data() + start, kPiece);
    // A signal leads back to the flag test, which decides between stopping and reading on.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = name_ + ": " + std::strerror(errno);
      break;
    }
    // Drops the unused tail: 100 bytes read onto 50 leave 150.
    into.resize(start + static_cast<size_t>(n));
    return n > 0;
  }
  into.resize(start);
  return false;
}

bool InputStream::rewind() {
  struct stat st {};
  if (fd_ < 0 || !error_.empty() || interrupted_ || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::lseek(fd_, 0, SEEK_SET) == 0;
}

InputRead read_input(const std::string& path, const volatile std::sig_atomic_t* interrupt) {
  InputRead r;
  InputStream in(path, interrupt);
  while (in.read(r.bytes)) {
  }
  r.error = in.error();
  r.interrupted = in.interrupted();
  return r;
}

}  // namespace kestrel::tool
