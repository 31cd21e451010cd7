#include "tools/dav/credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kestrel::dav {
namespace {

// A password is one line; a longer file is cut here.
constexpr size_t kMaxPasswordFile = 64 * 1024;

Result refused(const std::string& file, const std::string& why) {
  return {Outcome::Unauthorized, 0, "kestrel sync: " + file + ": " + why};
}

// The mode's permission bits as chmod writes them ("0644").
std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

Result read_password_file(const std::string& file, std::string& password) {
  password.clear();
  // The checks are made on the file opened, so it cannot be swapped
  // between the check and the read.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return refused(file, std::string("cannot read the password file (") + std::strerror(errno) + ")");
  struct stat st {};
  Result r;
  if (::fstat(fd, &st) != 0) r = refused(file, std::string("cannot read the password file (") + std::strerror(errno) + ")");
  else if (!S_ISREG(st.st_mode)) r = refused(file, "the password file must be a regular file");
  else if (st.st_uid != ::geteuid()) r = refused(file, "the password file must belong to the user who runs the sync");
  else if ((st.st_mode & 077) != 0)
    r = refused(file, "permissions " + octal(st.st_mode) +
                          "; the password file must be readable by its owner only (chmod 600 " + file + ")");
  std::string bytes;
  while (r.ok() && bytes.size() < kMaxPasswordFile) {
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) r = refused(file, std::string("cannot read the password file (") + std::strerror(errno) + ")");
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!r.ok()) return r;
  size_t end = bytes.find('\n');
  password = bytes.substr(0, end);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return r;
}

Result gather_login(const ConnectOptions& options, const std::string& host, Login& out) {
  out = Login{};
  out.user = options.user;
  out.host = host;
  if (!options.password_file.empty()) {
    Result r = read_password_file(options.password_file, out.password);
    if (!r.ok()) return r;
    out.has_password = true;
  } else if (options.environment_password != nullptr) {
    out.password = options.environment_password;
    out.has_password = true;
  } else {
    // libcurl reads ~/.netrc for the host: the user and password there, or
    // the password for the user given. Without an entry a user given goes
    // with an empty password.
    out.netrc = true;
  }
  return {};
}

}  // namespace kestrel::dav
