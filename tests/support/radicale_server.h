// A private CardDAV server for tests: Debian's Radicale, started on
// 127.0.0.1 with a free port, no authentication (any user is let in, with
// any password) and its storage in a temporary folder of its own, stopped
// by its process id (SIGTERM, then SIGKILL after kStopSeconds).
//
// Besides it, plain HTTP requests "as another device would" make them
// (libcurl, nothing of the client under test): an address book or a
// calendar made with MKCOL, cards put and deleted, a collection listed.
// When Radicale is not installed the test fails, saying how to install it.
//
// Every request of the helpers logs in as kRadicaleUser, whose principal
// and address book home is "/alice/".
#pragma once

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kestrel::test {

constexpr const char* kRadicaleUser = "alice";

// A plain HTTP exchange for the test's side of things.
struct PlainAnswer {
  int status = 0;  // 0: no answer
  std::string etag, body;
};

inline size_t plain_append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

inline size_t plain_header(char* data, size_t size, size_t count, void* out) {
  std::string line(data, size * count);
  if (line.size() > 5 && (line.compare(0, 5, "ETag:") == 0 || line.compare(0, 5, "etag:") == 0)) {
    std::string v = line.substr(5);
    while (!v.empty() && (v.front() == ' ')) v.erase(0, 1);
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ')) v.pop_back();
    *static_cast<std::string*>(out) = v;
  }
  return size * count;
}

inline PlainAnswer plain_request(const std::string& method, const std::string& url, const std::string& body = "",
                                 const std::vector<std::string>& headers = {}) {
  PlainAnswer a;
  CURL* c = curl_easy_init();
  if (c == nullptr) return a;
  curl_slist* list = curl_slist_append(nullptr, "Expect:");
  for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(c, CURLOPT_USERNAME, kRadicaleUser);
  curl_easy_setopt(c, CURLOPT_PASSWORD, "");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
  if (!body.empty() || method == "PUT") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, plain_append);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, plain_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &a.etag);
  if (curl_easy_perform(c) == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    a.status = static_cast<int>(status);
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(c);
  return a;
}

// A vCard 3.0 with the given UID and full name, CRLF line ends.
inline std::string test_card(const std::string& uid, const std::string& name, const std::string& note = "") {
  std::string c = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:" + name + ";;;;\r\n";
  if (!note.empty()) c += "NOTE:" + note + "\r\n";
  return c + "END:VCARD\r\n";
}

class RadicaleServer {
 public:
  static constexpr int kStopSeconds = 5;
  static constexpr int kStartSeconds = 20;

  RadicaleServer() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? test->name() : "server";
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = std::filesystem::temp_directory_path() / ("kestrel_radicale_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "storage");
    start();
  }
  ~RadicaleServer() {
    stop();
    std::filesystem::remove_all(dir_);
  }
  RadicaleServer(const RadicaleServer&) = delete;
  RadicaleServer& operator=(const RadicaleServer&) = delete;

  bool running() const { return pid_ > 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:PORT" + path.
  std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // Starts it again after stop(), on the same port and storage.
  void start() {
    std::string program = find_program();
    if (program.empty()) {
      ADD_FAILURE() << "install the Debian package radicale (tools/setup.sh does)";
      return;
    }
    for (int attempt = 0; attempt < 3 && pid_ <= 0; ++attempt) {
      // The port stays bound (not listening, SO_REUSEADDR, as Radicale binds
      // it) until the server answers, so that no other test takes it.
      int reservation = reserve_port(attempt == 0 ? port_ : 0);
      write_config();
      launch(program);
      if (!wait_until_answering()) stop();
      if (reservation >= 0) ::close(reservation);
    }
    if (pid_ <= 0) ADD_FAILURE() << "radicale did not start:\n" << log();
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kStopSeconds);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }

  std::string log() const {
    std::ifstream in(dir_ / "radicale.log");
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
  }

  // An address book collection at `path` ("/alice/book/"), as a client
  // makes one (extended MKCOL, RFC 5689).
  void make_address_book(const std::string& path, const std::string& display_name = "") const {
    std::string name = display_name.empty() ? "" : "<d:displayname>" + display_name + "</d:displayname>";
    PlainAnswer a = plain_request(
        "MKCOL", url(path),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<d:mkcol xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:set><d:prop>"
        "<d:resourcetype><d:collection/><c:addressbook/></d:resourcetype>" + name +
            "</d:prop></d:set></d:mkcol>",
        {"Content-Type: application/xml; charset=utf-8"});
    EXPECT_EQ(a.status, 201) << "MKCOL " << path << ": " << a.body;
  }

  // A collection that is no address book at `path`: a calendar (Radicale
  // makes no untagged collection below a principal).
  void make_calendar(const std::string& path) const {
    PlainAnswer a = plain_request(
        "MKCOL", url(path),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<d:mkcol xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:set><d:prop>"
        "<d:resourcetype><d:collection/><c:calendar/></d:resourcetype></d:prop></d:set></d:mkcol>",
        {"Content-Type: application/xml; charset=utf-8"});
    EXPECT_EQ(a.status, 201) << "MKCOL " << path << ": " << a.body;
  }

  // Puts a card at `path` ("/alice/book/x.vcf"); its new ETag.
  std::string put_card(const std::string& path, const std::string& text) const {
    PlainAnswer a = plain_request("PUT", url(path), text, {"Content-Type: text/vcard; charset=utf-8"});
    EXPECT_TRUE(a.status == 201 || a.status == 204) << "PUT " << path << ": " << a.status << " " << a.body;
    return a.etag;
  }

  void delete_card(const std::string& path) const {
    PlainAnswer a = plain_request("DELETE", url(path));
    EXPECT_TRUE(a.status == 200 || a.status == 204) << "DELETE " << path << ": " << a.status;
  }

  PlainAnswer get(const std::string& path) const { return plain_request("GET", url(path)); }

  // The hrefs of the cards in the collection at `path`, from a PROPFIND
  // Depth 1 (the collection itself left out), in the server's order.
  std::vector<std::string> list(const std::string& path) const {
    PlainAnswer a = plain_request("PROPFIND", url(path),
                                  "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"><prop><getetag/></prop></propfind>",
                                  {"Depth: 1", "Content-Type: application/xml"});
    EXPECT_EQ(a.status, 207) << "PROPFIND " << path;
    std::vector<std::string> hrefs;
    for (size_t at = 0; (at = a.body.find("<href>", at)) != std::string::npos;) {
      size_t end = a.body.find("</href>", at);
      std::string h = a.body.substr(at + 6, end - at - 6);
      if (h != path) hrefs.push_back(h);
      at = end;
    }
    return hrefs;
  }

 private:
  // Binds `port` (0: a free one) on 127.0.0.1 and sets port_; the socket.
  int reserve_port(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof a;
    if (s < 0 || ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      if (s >= 0) ::close(s);
      if (port_ == 0) port_ = 5232;
      return -1;
    }
    port_ = ntohs(a.sin_port);
    return s;
  }

  static std::string find_program() {
    for (const char* p : {"/usr/bin/radicale", "/usr/local/bin/radicale"})
      if (::access(p, X_OK) == 0) return p;
    return "";
  }

  void write_config() const {
    std::ofstream c(dir_ / "config");
    c << "[server]\nhosts = 127.0.0.1:" << port_ << "\n"
      << "[auth]\ntype = none\n"
      << "[storage]\nfilesystem_folder = " << (dir_ / "storage").string() << "\n"
      << "[web]\ntype = none\n"
      << "[logging]\nlevel = warning\nmask_passwords = True\n";
  }

  void launch(const std::string& program) {
    std::string config = (dir_ / "config").string();
    std::string logfile = (dir_ / "radicale.log").string();
    // Only async-signal-safe calls between fork and exec.
    int log = ::open(logfile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    pid_t pid = ::fork();
    if (pid == 0) {
      // A test program that dies takes its server with it.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (log >= 0) ::dup2(log, 1), ::dup2(log, 2);
      ::execl(program.c_str(), program.c_str(), "--config", config.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (log >= 0) ::close(log);
    pid_ = pid;
  }

  bool wait_until_answering() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      if (plain_request("OPTIONS", url("/")).status != 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::filesystem::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace kestrel::test
