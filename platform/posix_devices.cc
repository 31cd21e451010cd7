#include "platform/posix_devices.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>

#include "platform/console_teletype.h"
#include "platform/posix_errors.h"

namespace kestrel::platform {

namespace {

std::string device_key(const std::string& name) {
  std::string key = name;
  while (!key.empty() && (key.back() == ' ' || key.back() == ':')) key.pop_back();
  for (auto& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// Writes all bytes to fd; 0 or errno.
int write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

PosixDevices::~PosixDevices() {
  if (pipe_ != nullptr) ::pclose(pipe_);
}

int PosixDevices::print_to_command(const std::string& bytes) {
  if (pipe_ == nullptr) {
    // A command that stops early must fail the write, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    pipe_ = ::popen(printer_.c_str() + 1, "w");
    if (pipe_ == nullptr) return os_error_from_errno(errno).code;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), pipe_) != bytes.size() || std::fflush(pipe_) != 0) {
    int code = os_error_from_errno(errno).code;
    ::pclose(pipe_);
    pipe_ = nullptr;
    return code == 0 ? kGeneralFailure : code;
  }
  return 0;
}

int PosixDevices::print(const std::string& bytes) {
  if (printer_.empty()) return kFileNotFound;
  if (printer_[0] == '|') return print_to_command(bytes);
  int fd = ::open(printer_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return os_error_from_errno(errno).code;
  int err = write_all(fd, bytes);
  if (::close(fd) != 0 && err == 0) err = errno;
  return os_error_from_errno(err).code;
}

int PosixDevices::write(const std::string& device, const std::string& bytes) {
  std::string key = device_key(device);
  if (key == "STDOUT") return os_error_from_errno(write_all(STDOUT_FILENO, bytes)).code;
  if (key == "CON") {
    if (console == nullptr) return os_error_from_errno(write_all(STDOUT_FILENO, bytes)).code;
    teletype(*console, bytes);
    return 0;
  }
  if (key != "LPT1" && key != "LPT2" && key != "LPT3" && key != "PRN" && !key.empty()) return kFileNotFound;
  return print(bytes);
}

}  // namespace kestrel::platform
