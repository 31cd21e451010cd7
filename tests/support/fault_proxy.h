// A small HTTP/1.1 proxy on 127.0.0.1 for tests, between the client under
// test and a server on another loopback port: it forwards every request as
// it came and every answer as it went, except the ones it is told to spoil:
// the Nth request of a method (or every one from the Nth on) answered with
// a chosen status instead of being forwarded, its connection dropped
// before it is forwarded, or forwarded and its answer lost (the server did
// the work; the client never hears).
//
// Messages are framed as HTTP/1.1 frames them: by Content-Length, by
// chunked transfer coding, or (an answer with neither) by the end of the
// connection. Keep-alive connections from the client stay open across
// requests; each request goes to the server on a connection of its own.
// One thread accepts (poll, woken by a pipe to stop), one thread serves
// each client connection; the destructor stops and joins them all.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrel::test {

class FaultProxy {
 public:
  enum class Fault { Answer, Drop, LoseAnswer };

  explicit FaultProxy(int target_port) : target_port_(target_port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        ::pipe(wake_) != 0)
      return;
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~FaultProxy() {
    stopping_ = true;
    if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
      std::lock_guard<std::mutex> g(mutex_);
      workers.swap(workers_);
    }
    for (std::thread& w : workers) w.join();
    for (int fd : {listener_, wake_[0], wake_[1]})
      if (fd >= 0) ::close(fd);
  }

  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // The `nth` request (from 1) of `method` ("" for any method, "PROPFIND
  // /path" for one method on one path), and with `and_after` every later
  // one too, is answered with `status` instead of being forwarded, with
  // `headers` ("Location: http://...\r\n") and `body`.
  void answer(const std::string& method, int nth, int status, bool and_after = false, const std::string& headers = "",
              const std::string& body = "") {
    add({method, nth, and_after, Fault::Answer, status, headers, body});
  }
  // ... has its connection closed before it is forwarded.
  void drop(const std::string& method, int nth, bool and_after = false) {
    add({method, nth, and_after, Fault::Drop, 0, "", ""});
  }
  // ... is forwarded, and the connection closed instead of the answer.
  void lose_answer(const std::string& method, int nth, bool and_after = false) {
    add({method, nth, and_after, Fault::LoseAnswer, 0, "", ""});
  }
  void clear() {
    std::lock_guard<std::mutex> g(mutex_);
    rules_.clear();
  }

  // Client connections accepted.
  int connections() const {
    std::lock_guard<std::mutex> g(mutex_);
    return connections_;
  }
  // Requests seen of `method` ("" for all, "METHOD /path" for one path),
  // spoiled ones included.
  int count(const std::string& method = "") const {
    std::lock_guard<std::mutex> g(mutex_);
    if (method.empty()) return total_;
    auto it = counts_.find(method);
    return it == counts_.end() ? 0 : it->second;
  }
  // The request line and headers of every request seen, in order.
  std::vector<std::string> heads() const {
    std::lock_guard<std::mutex> g(mutex_);
    return heads_;
  }

 private:
  struct Rule {
    std::string method;
    int nth;
    bool and_after;
    Fault fault;
    int status;
    std::string headers, body;
  };
  // One HTTP message as read: its head (start line and headers) and all of
  // its bytes.
  struct Message {
    std::string head, bytes;
    bool until_close = false;  // framed by the end of the connection
  };

  static sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
  }

  void add(const Rule& r) {
    std::lock_guard<std::mutex> g(mutex_);
    rules_.push_back(r);
  }

  void accept_loop() {
    while (!stopping_) {
      pollfd p[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(p, 2, 1000) <= 0) continue;
      if (p[1].revents != 0) break;
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::lock_guard<std::mutex> g(mutex_);
      ++connections_;
      workers_.emplace_back([this, client] { serve(client); });
    }
  }

  // Waits for bytes on `fd` and appends them; false at the end of the
  // connection, an error, a stop, or kIdleSeconds without a byte.
  bool read_some(int fd, std::string& into) {
    constexpr int kIdleSeconds = 60;
    for (int waited = 0; waited < kIdleSeconds * 10 && !stopping_; ++waited) {
      pollfd p{fd, POLLIN, 0};
      int n = ::poll(&p, 1, 100);
      if (n == 0) continue;
      if (n < 0) return false;
      char buffer[16384];
      ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      into.append(buffer, static_cast<size_t>(got));
      return true;
    }
    return false;
  }

  static bool send_all(int fd, const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }

  static std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  // The value of header `name` (lower case) in `head`, "" when absent.
  static std::string header(const std::string& head, const std::string& name) {
    std::string l = lower(head);
    size_t at = l.find("\r\n" + name + ":");
    if (at == std::string::npos) return "";
    size_t from = at + 2 + name.size() + 1, end = l.find("\r\n", from);
    std::string v = l.substr(from, end - from);
    while (!v.empty() && v.front() == ' ') v.erase(0, 1);
    while (!v.empty() && v.back() == ' ') v.pop_back();
    return v;
  }

  // Reads one message from `fd` into `m`, `pending` holding bytes already
  // read past the previous one. A request always has a body by its
  // headers only; `answer_to` names the request's method for an answer.
  bool read_message(int fd, std::string& pending, Message& m, const std::string* answer_to) {
    size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos)
      if (!read_some(fd, pending)) return false;
    m.head = pending.substr(0, end + 4);
    std::string rest = pending.substr(end + 4);
    pending.clear();
    std::string body;
    bool no_body = false;
    if (answer_to != nullptr) {
      int status = std::atoi(m.head.c_str() + m.head.find(' ') + 1);
      no_body = *answer_to == "HEAD" || status == 204 || status == 304 || status / 100 == 1;
    }
    std::string length = header(m.head, "content-length");
    if (no_body) {
      pending = rest;
    } else if (header(m.head, "transfer-encoding").find("chunked") != std::string::npos) {
      if (!read_chunked(fd, rest, body, pending)) return false;
    } else if (!length.empty()) {
      size_t n = std::stoul(length);
      while (rest.size() < n)
        if (!read_some(fd, rest)) return false;
      body = rest.substr(0, n);
      pending = rest.substr(n);
    } else if (answer_to != nullptr) {
      body = rest;
      while (read_some(fd, body)) {
      }
      m.until_close = true;
    } else {
      pending = rest;
    }
    m.bytes = m.head + body;
    return true;
  }

  // A chunked body, kept coded as it came: chunks up to the last (size 0)
  // and its trailer.
  bool read_chunked(int fd, std::string& in, std::string& body, std::string& pending) {
    size_t at = 0;
    for (;;) {
      size_t eol;
      while ((eol = in.find("\r\n", at)) == std::string::npos)
        if (!read_some(fd, in)) return false;
      size_t size = std::stoul(in.substr(at, eol - at), nullptr, 16);
      if (size == 0) {
        size_t trailer_end;
        while ((trailer_end = in.find("\r\n\r\n", eol)) == std::string::npos)
          if (!read_some(fd, in)) return false;
        body = in.substr(0, trailer_end + 4);
        pending = in.substr(trailer_end + 4);
        return true;
      }
      size_t next = eol + 2 + size + 2;
      while (in.size() < next)
        if (!read_some(fd, in)) return false;
      at = next;
    }
  }

  // What to do with a request of `method` on `path`; counts it.
  const Rule* judge(const std::string& method, const std::string& path, const std::string& head, Rule& chosen) {
    std::lock_guard<std::mutex> g(mutex_);
    int n = ++counts_[method];
    int on_path = ++counts_[method + " " + path];
    ++total_;
    heads_.push_back(head);
    for (const Rule& r : rules_) {
      bool by_path = r.method.find(' ') != std::string::npos;
      int seen = r.method.empty() ? total_ : by_path ? on_path : n;
      bool matches = r.method.empty() || r.method == (by_path ? method + " " + path : method);
      if (matches && (seen == r.nth || (r.and_after && seen > r.nth))) {
        chosen = r;
        return &chosen;
      }
    }
    return nullptr;
  }

  static std::string reason(int status) {
    switch (status) {
      case 412: return "Precondition Failed";
      case 503: return "Service Unavailable";
      case 500: return "Internal Server Error";
      case 404: return "Not Found";
      case 401: return "Unauthorized";
      case 301: return "Moved Permanently";
      case 207: return "Multi-Status";
      default: return "Spoiled";
    }
  }

  void serve(int client) {
    std::string pending;
    for (;;) {
      Message request;
      if (!read_message(client, pending, request, nullptr)) break;
      size_t space = request.head.find(' ');
      std::string method = request.head.substr(0, space);
      std::string path = request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
      Rule rule;
      const Rule* fault = judge(method, path, request.head.substr(0, request.head.size() - 2), rule);
      if (fault != nullptr && fault->fault == Fault::Drop) break;
      if (fault != nullptr && fault->fault == Fault::Answer) {
        std::string answer = "HTTP/1.1 " + std::to_string(fault->status) + " " + reason(fault->status) +
                             "\r\n" + fault->headers +
                             "Content-Length: " + std::to_string(fault->body.size()) + "\r\n\r\n" + fault->body;
        if (!send_all(client, answer)) break;
        continue;
      }
      Message response;
      if (!forward(request, method, response)) break;
      if (fault != nullptr && fault->fault == Fault::LoseAnswer) break;
      if (!send_all(client, response.bytes)) break;
      bool closes = response.until_close || header(response.head, "connection") == "close" ||
                    (response.head.compare(0, 8, "HTTP/1.0") == 0 && header(response.head, "connection") != "keep-alive");
      if (closes) break;
    }
    ::close(client);
  }

  bool forward(const Message& request, const std::string& method, Message& response) {
    int up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(target_port_);
    bool ok = up >= 0 && ::connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && send_all(up, request.bytes);
    std::string pending;
    ok = ok && read_message(up, pending, response, &method);
    if (up >= 0) ::close(up);
    return ok;
  }

  int target_port_;
  int port_ = 0;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<Rule> rules_;
  std::map<std::string, int> counts_;
  int total_ = 0;
  int connections_ = 0;
  std::vector<std::string> heads_;
};

}  // namespace kestrel::test
