// Where a command's data goes: standard output, or a named file. A regular
// file (or a name not yet taken) is written under a temporary name beside
// it and renamed to its name only when every byte was written, so that a
// failed run leaves no partial file under the name (an earlier file of that
// name stays as it was). A symbolic link is followed: its target is the
// file written, the link stays. A character or block device, a FIFO or a
// socket is written in place (a rename would put a plain file where it
// was). A folder is refused.
//
// Every write is checked: FdOutput remembers the first failure's errno,
// after which the stream is bad and writes nothing more. The commands ask
// output_failure() once they are done and report the cause in words ("No
// space left on device").
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace kestrel::tool {

// A stream buffer over a file descriptor with every write checked.
class FdOutput final : public std::streambuf {
 public:
  explicit FdOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  ~FdOutput() override { sync(); }
  int error() const { return error_; }  // errno of the first failed write, 0 when none

 protected:
  int_type overflow(int_type c) override;
  // A piece longer than the buffer is written at once, not in buffers.
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool drain();
  bool write_all(const char* at, size_t n);
  int fd_;
  int error_ = 0;
  char buffer_[1 << 14];
};

// Flushes `out` and says why its data did not all arrive: "" when it did,
// else the cause ("No space left on device"; "a write failed" for a stream
// that is not over a file descriptor).
std::string output_failure(std::ostream& out);

// The data output of one command: standard output for "" or "-", else the
// file `path` through a temporary file.
class OutputTarget {
 public:
  OutputTarget(std::ostream& standard_output, const std::string& path);
  ~OutputTarget();  // removes the temporary file when not committed
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  // "" when the output can be written, else why not ("out.csv: Permission denied").
  const std::string& open_error() const { return open_error_; }
  std::ostream& stream() { return *stream_; }
  // Flushes, and for a named file closes it and (a regular file) syncs and
  // renames it. "" or the cause
  // with the name ("standard output: No space left on device").
  std::string commit();

 private:
  std::string path_, temporary_;
  int fd_ = -1;
  std::unique_ptr<FdOutput> buffer_;
  std::unique_ptr<std::ostream> own_;
  std::ostream* stream_;
  std::string open_error_;
  bool committed_ = false;
  bool in_place_ = false;  // a device, FIFO or socket: no temporary, no rename
};

}  // namespace kestrel::tool
