/*
 * Carries a command's bytes through a checked buffer to a file descriptor, and gives a named
 * output its final name at the end. Characters collect in FdOutput's buffer, drain() hands them to
 * write_all(), and the first error stops all later writes. OutputTarget picks the stream, and
 * commit() has to follow the last write, since without it the destructor removes the temporary
 * file.
 */
#include "tools/kestrel_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kestrel::tool {

bool FdOutput::write_all(const char* at, size_t count) {
  const char* end = at + count;
  while (at < end && error_ == 0) {
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is repeated.
    ssize_t n = ::write(fd_, at, static_cast<size_t>(end - at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so ENOSPC stands in; otherwise error_ would stay 0 and the
      // failure would pass as success.
      error_ = n < 0 ? errno : ENOSPC;
      break;
    }
    at += n;
  }
  return error_ == 0;
}

bool FdOutput::drain() {
  write_all(pbase(), static_cast<size_t>(pptr() - pbase()));
  // The buffer is emptied even after a failure; the bytes are gone, but error_ keeps the cause.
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
  // What is already buffered has to go out first, or a large piece written directly would overtake
  // it.
  if (!drain()) return 0;
  if (count < sizeof buffer_) {
    std::memcpy(pptr(), s, count);
    pbump(static_cast<int>(count));
    return n;
  }
  return write_all(s, count) ? n : 0;
}

FdOutput::int_type FdOutput::overflow(int_type c) {
  if (error_ != 0 || !drain()) return traits_type::eof();
  // An end-of-file argument asks only for the drain. not_eof() then returns another value, because
  // eof would mean failure.
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int FdOutput::sync() { return error_ == 0 && drain() ? 0 : -1; }

std::string output_failure(std::ostream& out) {
  // Bytes still in the buffer can fail too, so the flush comes before the error is read.
  out.flush();
  auto* fd = dynamic_cast<FdOutput*>(out.rdbuf());
  if (fd != nullptr && fd->error() != 0) return std::strerror(fd->error());
  return out ? "" : "a write failed";
}

OutputTarget::OutputTarget(std::ostream& standard_output, const std::string& path)
    : path_(path == "-" ? "" : path), stream_(&standard_output) {
  if (path_.empty()) return;
  temporary_ = path_ + ".kestrel-" + std::to_string(::getpid());
  fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    open_error_ = path_ + ": " + std::strerror(errno);
    // With the name cleared, the destructor has nothing to unlink. stream_ still points to
    // standard output here, so open_error() is to be asked before writing.
    temporary_.clear();
    return;
  }
  buffer_ = std::make_unique<FdOutput>(fd_);
  own_ = std::make_unique<std::ostream>(buffer_.get());
  stream_ = own_.get();
}

OutputTarget::~OutputTarget() {
  // The stream uses the buffer, and the buffer's destructor still writes to the descriptor, hence
  // this order before close().
  own_.reset();
  buffer_.reset();
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

std::string OutputTarget::commit() {
  std::string why = output_failure(*stream_);
  if (path_.empty()) return why.empty() ? "" : "standard output: " + why;
  // The data is forced to disk before the rename, so that the final name does not come to stand
  // for unwritten contents.
  if (why.empty() && ::fsync(fd_) != 0) why = std::strerror(errno);
  int closed = ::close(fd_);
  // Cleared even when close() failed, so that the destructor does not close the number a second
  // time.
  fd_ = -1;
  if (why.empty() && closed != 0) why = std::strerror(errno);
  if (why.empty() && std::rename(temporary_.c_str(), path_.c_str()) != 0) why = std::strerror(errno);
  if (!why.empty()) return path_ + ": " + why;
  committed_ = true;
  return "";
}

}  // namespace kestrel::tool
