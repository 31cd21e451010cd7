/*
 * Builds the login for one server by taking the password from the first source that is configured.
 * gather_login drives it: a named password file is opened, checked and read through a single
 * descriptor, and a refusal there ends the search instead of falling through to the next source.
 * Otherwise it uses the environment value, or splits the netrc text into words and scans them for
 * the host. The host keeps its port in the Login but loses it for the netrc lookup.
 */
#include "tools/dav/credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace kestrel::dav {
namespace {

// A password is one line; a longer file is cut here.
constexpr size_t kMaxPasswordFile = 64 * 1024;
// A longer netrc is cut here without an error, so an entry beyond the limit is not found.
constexpr size_t kMaxNetrc = 1024 * 1024;

Result refused(const std::string& file, const std::string& why) {
  return {Outcome::Unauthorized, 0, "kestrel sync: " + file + ": " + why};
}

// The mode's permission bits as chmod writes them ("0644").
std::string octal(mode_t mode) {
  // The mask leaves at most four octal digits, so they and the terminating NUL fit: 0100644
  // becomes "0644".
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string lower_case(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "dav.example.com" of "dav.example.com:443", "::1" of "[::1]:5232".
std::string host_of(const std::string& host_and_port) {
  // Cutting at the last colon keeps those inside an IPv6 address, so such an address must come
  // with its port.
  std::string h = host_and_port.substr(0, host_and_port.rfind(':'));
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  return h;
}

bool read_small_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char buffer[4096];
  // The last, short read fails the stream but still has a gcount above 0, so the tail is kept.
  while (text.size() < kMaxNetrc && in.read(buffer, sizeof buffer).gcount() > 0)
    text.append(buffer, static_cast<size_t>(in.gcount()));
  return true;
}

// The words of a netrc file: blank-separated, a word in double quotes may
// hold blanks and backslash escapes; a macro definition ("macdef NAME" to
// the next empty line) is skipped.
std::vector<std::string> netrc_words(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    std::string w;
    if (text[i] == '"') {
      // A backslash makes the next byte literal, so "a\"b" in quotes yields a"b. An empty pair of
      // quotes still yields a word, which keeps an empty password in its place.
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        w += text[i];
      }
      ++i;
    } else {
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) w += text[i++];
    }
    // Without an empty line after it, the macro swallows the rest of the text.
    if (w == "macdef") {
      size_t end = text.find("\n\n", i);
      i = end == std::string::npos ? text.size() : end + 2;
      continue;
    }
    words.push_back(w);
  }
  return words;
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
  // The first failed check decides the message. O_NONBLOCK above lets a FIFO open without waiting
  // for a writer, so it gets as far as the regular file check.
  if (::fstat(fd, &st) != 0) r = refused(file, std::string("cannot read the password file (") + std::strerror(errno) + ")");
  else if (!S_ISREG(st.st_mode)) r = refused(file, "the password file must be a regular file");
  else if (st.st_uid != ::geteuid()) r = refused(file, "the password file must belong to the user who runs the sync");
  else if ((st.st_mode & 077) != 0)
    r = refused(file, "permissions " + octal(st.st_mode) +
                          "; the password file must be readable by its owner only (chmod 600 " + file + ")");
  std::string bytes;
  // A refused file is never read. The limit is tested before each read, so short reads can
  // overshoot it by up to 4095 bytes.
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
  // With no newline the whole text is the password; "abc\r\nnote" gives "abc". Blanks are kept.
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
    // A variable that is set but empty still counts as a password and keeps ~/.netrc from being
    // read.
    out.password = options.environment_password;
    out.has_password = true;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    std::string text;
    if (read_small_file(std::string(home) + "/.netrc", text)) {
      NetrcEntry e;
      if (find_netrc_entry(text, host_of(host), options.user, e)) {
        // If the entry names no login either, the user stays empty and HttpClient::apply_login
        // sends no login.
        if (out.user.empty()) out.user = e.login;
        out.password = e.password;
        out.has_password = true;
      }
    }
  }
  // Without a password from anywhere a user goes with an empty one.
  return {};
}

bool find_netrc_entry(const std::string& text, const std::string& host, const std::string& user, NetrcEntry& out) {
  std::vector<std::string> words = netrc_words(text);
  bool found = false;
  for (size_t i = 0; i < words.size() && !found;) {
    bool is_default = words[i] == "default";
    if (words[i] != "machine" && !is_default) {
      ++i;
      continue;
    }
    NetrcEntry e;
    std::string machine = is_default ? "" : (i + 1 < words.size() ? words[i + 1] : "");
    i += is_default ? 1 : 2;
    // An entry runs to the next "machine" or "default" in keyword position, even across lines.
    while (i < words.size() && words[i] != "machine" && words[i] != "default") {
      const std::string& key = words[i];
      std::string value = i + 1 < words.size() ? words[i + 1] : "";
      if (key == "login") e.login = value;
      else if (key == "password") e.password = value;
      // Stepping over the value too keeps a password that reads "machine" from starting a new
      // entry.
      i += key == "login" || key == "password" || key == "account" ? 2 : 1;
    }
    bool host_matches = is_default || lower_case(machine) == lower_case(host);
    // For user "ann", an entry for the host with login "bob" is passed over and the scan goes on.
    // A "default" entry matches where it stands, so it hides later ones.
    if (host_matches && (user.empty() || e.login.empty() || e.login == user)) {
      out = e;
      found = true;
    }
  }
  return found;
}

}  // namespace kestrel::dav
