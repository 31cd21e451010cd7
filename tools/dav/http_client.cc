#include "tools/dav/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kestrel::dav {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// One part of a parsed URL, "" when it is missing.
std::string url_part(CURLU* u, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(u, part, &value, 0) != CURLUE_OK || value == nullptr) return "";
  std::string s(value);
  curl_free(value);
  return s;
}

struct UrlHandle {
  CURLU* u = curl_url();
  ~UrlHandle() { curl_url_cleanup(u); }
};

bool is_loopback_v4(const std::string& host) {
  in_addr a{};
  if (inet_pton(AF_INET, host.c_str(), &a) != 1) return false;
  return (ntohl(a.s_addr) >> 24) == 127;
}

bool is_redirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// What libcurl's callbacks fill in while one request runs.
struct Transfer {
  HttpResponse* response;
  bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t->response->body.size() + n > kMaxAnswerBytes) {
    t->too_large = true;
    return 0;
  }
  t->response->body.append(data, n);
  return n;
}

// Header lines; a new status line (an authentication round, a 100
// Continue) starts the answer's headers afresh.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  HttpResponse& r = *t->response;
  if (line.substr(0, 5) == "HTTP/") {
    r.etag.clear(), r.location.clear(), r.content_type.clear(), r.reason.clear();
    size_t first = line.find(' ');
    size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second != std::string_view::npos) r.reason = trimmed(line.substr(second + 1));
    return n;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string name = lower(std::string(line.substr(0, colon)));
  std::string value = trimmed(line.substr(colon + 1));
  if (name == "etag") r.etag = value;
  else if (name == "location") r.location = value;
  else if (name == "content-type") r.content_type = value;
  return n;
}

}  // namespace

std::string host_and_port(const std::string& url) {
  UrlParts p;
  if (!split_url(url, p)) return "";
  return lower(p.host) + ":" + (p.port.empty() ? (p.scheme == "https" ? "443" : "80") : p.port);
}

bool split_url(const std::string& url, UrlParts& out) {
  UrlHandle h;
  if (h.u == nullptr || curl_url_set(h.u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  out.scheme = lower(url_part(h.u, CURLUPART_SCHEME));
  out.host = url_part(h.u, CURLUPART_HOST);
  out.port = url_part(h.u, CURLUPART_PORT);
  out.path = url_part(h.u, CURLUPART_PATH);
  out.user = url_part(h.u, CURLUPART_USER);
  out.password = url_part(h.u, CURLUPART_PASSWORD);
  return !out.scheme.empty() && !out.host.empty();
}

bool is_loopback_host(const std::string& raw) {
  std::string host = lower(raw);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost" || host == "localhost.") return true;
  if (is_loopback_v4(host)) return true;
  in6_addr a6{};
  if (inet_pton(AF_INET6, host.c_str(), &a6) != 1) return false;
  if (std::memcmp(&a6, &in6addr_loopback, sizeof a6) == 0) return true;
  static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(a6.s6_addr, mapped, sizeof mapped) == 0 && a6.s6_addr[12] == 127;
}

bool transport_allowed(const std::string& url, std::string& message) {
  UrlParts p;
  std::string shown = url_for_messages(url);
  if (!split_url(url, p) || (p.scheme != "http" && p.scheme != "https")) {
    message = "kestrel sync: " + shown + ": not an http:// or https:// URL";
    return false;
  }
  if (p.scheme == "http" && !is_loopback_host(p.host)) {
    message = "kestrel sync: " + shown + ": plain HTTP is only for this machine; use https://";
    return false;
  }
  return true;
}

std::string url_for_messages(const std::string& url) {
  UrlHandle h;
  if (h.u == nullptr || curl_url_set(h.u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    // Not a URL: still never show what could be a password before an '@'.
    size_t at = url.rfind('@');
    return at == std::string::npos ? url : url.substr(at + 1);
  }
  curl_url_set(h.u, CURLUPART_USER, nullptr, 0);
  curl_url_set(h.u, CURLUPART_PASSWORD, nullptr, 0);
  return url_part(h.u, CURLUPART_URL);
}

std::string resolve_url(const std::string& base, const std::string& href) {
  UrlHandle h;
  if (h.u == nullptr || curl_url_set(h.u, CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return "";
  // Relative references resolve against the URL already set.
  if (curl_url_set(h.u, CURLUPART_URL, href.c_str(), 0) != CURLUE_OK) return "";
  return url_part(h.u, CURLUPART_URL);
}

HttpClient::HttpClient() {
  // libcurl's own process-wide set-up, done once for the process (libcurl
  // keeps it; it is thread-safe in the libcurl Debian ships).
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  curl_ = curl_easy_init();
}

HttpClient::~HttpClient() {
  if (curl_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

void HttpClient::set_login(const Login& login) {
  login_ = login;
  login_.host = lower(login.host);
}

void HttpClient::apply_login(const std::string& url) {
  CURL* c = static_cast<CURL*>(curl_);
  if (login_.netrc) {
    curl_easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
      std::string file = std::string(home) + "/.netrc";
      curl_easy_setopt(c, CURLOPT_NETRC_FILE, file.c_str());
    }
  }
  // The login is for the host it was given with; another host a redirect
  // or an href leads to gets none (its own ~/.netrc entry at most).
  if (host_and_port(url) != login_.host) return;
  curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
  if (login_.user.empty()) return;
  curl_easy_setopt(c, CURLOPT_USERNAME, login_.user.c_str());
  if (login_.has_password) curl_easy_setopt(c, CURLOPT_PASSWORD, login_.password.c_str());
  else if (!login_.netrc) curl_easy_setopt(c, CURLOPT_PASSWORD, "");
}

Result HttpClient::perform_once(const HttpRequest& request, const std::string& url, HttpResponse& response) {
  Result r;
  std::string shown = request.method + " " + url_for_messages(url);
  if (!transport_allowed(url, r.message)) {
    r.outcome = Outcome::NetworkError;
    return r;
  }
  CURL* c = static_cast<CURL*>(curl_);
  if (c == nullptr) return {Outcome::NetworkError, 0, "kestrel sync: " + shown + ": libcurl could not start"};
  // A reset keeps the open connection (keep-alive) and drops every option.
  curl_easy_reset(c);
  response = HttpResponse{};
  response.url = url;
  Transfer t{&response};
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "kestrel-sync/" KESTREL_VERSION);
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (!request.body.empty() || request.method == "PUT") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else if (request.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  for (const std::string& h : request.headers) headers = curl_slist_append(headers, h.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  apply_login(url);
  CURLcode code = curl_easy_perform(c);
  curl_slist_free_all(headers);
  if (t.too_large) return {Outcome::ServerError, 0, "kestrel sync: " + shown + ": the answer is too large"};
  if (code != CURLE_OK) {
    std::string why = error[0] != '\0' ? error : curl_easy_strerror(code);
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    return {Outcome::NetworkError, 0, "kestrel sync: " + shown + ": " + why};
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  return r;
}

Result HttpClient::perform(const HttpRequest& request, HttpResponse& response) {
  std::string url = request.url;
  for (int hop = 0;; ++hop) {
    Result r = perform_once(request, url, response);
    if (!r.ok() || !request.follow_redirects || !is_redirect(response.status) || response.location.empty()) return r;
    std::string shown = request.method + " " + url_for_messages(url);
    if (hop == kMaxRedirects)
      return {Outcome::ServerError, response.status, "kestrel sync: " + shown + ": too many redirects"};
    std::string next = resolve_url(url, response.location);
    UrlParts from, to;
    if (next.empty() || !split_url(url, from) || !split_url(next, to))
      return {Outcome::ServerError, response.status, "kestrel sync: " + shown + ": a redirect to a bad URL"};
    if (from.scheme == "https" && to.scheme != "https")
      return {Outcome::ServerError, response.status,
              "kestrel sync: " + shown + ": a redirect from https to " + url_for_messages(next) + " is not followed"};
    url = next;
  }
}

}  // namespace kestrel::dav
