// Reading a command's input: a named file, or standard input for "-",
// whole or piece by piece. A failure is said in words ("in.csv: No such
// file or directory"); a read that SIGINT cuts short ends as interrupted.
#pragma once

#include <csignal>
#include <cstddef>
#include <string>

namespace kestrel::tool {

struct InputRead {
  std::string bytes;
  std::string error;         // "" when read whole
  bool interrupted = false;  // the interrupt flag was set while reading
};

InputRead read_input(const std::string& path, const volatile std::sig_atomic_t* interrupt);

// The input in pieces of at most kPiece bytes.
class InputStream {
 public:
  static constexpr size_t kPiece = size_t{1} << 16;

  InputStream(const std::string& path, const volatile std::sig_atomic_t* interrupt);
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // "" while the input reads; else why not ("in.csv: Permission denied").
  const std::string& error() const { return error_; }
  bool interrupted() const { return interrupted_; }
  // Appends the next piece to `into`; false at the end, after a failure or
  // once interrupted.
  bool read(std::string& into);
  // Starts again from the first byte; false when the input cannot be read
  // again (a pipe) or has failed.
  bool rewind();

 private:
  std::string name_;
  int fd_ = -1;
  bool standard_ = false;
  std::string error_;
  bool interrupted_ = false;
  const volatile std::sig_atomic_t* interrupt_;
};

}  // namespace kestrel::tool
