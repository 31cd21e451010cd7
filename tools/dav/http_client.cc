#include "tools/dav/http_client.h"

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

// A 401's WWW-Authenticate headers offer Digest and not Basic.
bool asks_digest_only(const std::string& authenticate) {
  std::string a = lower(authenticate);
  return a.find("digest") != std::string::npos && a.find("basic") == std::string::npos;
}

bool is_redirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// What libcurl's callbacks fill in while one request runs.
struct Transfer {
  HttpResponse* response;
  bool too_large = false;
  std::string authenticate;  // WWW-Authenticate headers of the answer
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
    r.etag.clear(), r.location.clear(), r.content_type.clear(), r.reason.clear(), t->authenticate.clear();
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
  else if (name == "www-authenticate") t->authenticate += value + "\n";
  return n;
}

}  // namespace

HttpClient::HttpClient() {
  // libcurl's own process-wide set-up, done once for the process (libcurl
  // keeps it; it is thread-safe in the libcurl Debian ships).
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* c = curl_easy_init();
  curl_ = c;
  if (c == nullptr) return;
  // The options every request shares. The handle is never reset, so that
  // it keeps its connection (keep-alive) and a Digest login's nonce.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "kestrel-sync/" KESTREL_VERSION);
  // Compressed answers when the server offers them (listings of many
  // cards shrink tenfold); the size limit holds for the decoded bytes.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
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
  // Basic goes with the first request (over TLS, or on this machine); a
  // server that asks for Digest gets Digest from then on.
  curl_easy_setopt(c, CURLOPT_HTTPAUTH, digest_ ? static_cast<long>(CURLAUTH_DIGEST) : static_cast<long>(CURLAUTH_BASIC));
  // The login is for the host it was given with; another host a redirect
  // or an href leads to gets none.
  bool ours = !login_.user.empty() && host_and_port(url) == login_.host;
  curl_easy_setopt(c, CURLOPT_USERNAME, ours ? login_.user.c_str() : nullptr);
  curl_easy_setopt(c, CURLOPT_PASSWORD, ours ? login_.password.c_str() : nullptr);
}

void HttpClient::set_method_and_body(const HttpRequest& request) {
  CURL* c = static_cast<CURL*>(curl_);
  if (!request.body.empty() || request.method == "PUT") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method == "GET" ? nullptr : request.method.c_str());
}

Result HttpClient::perform_once(const HttpRequest& request, const std::string& url, HttpResponse& response) {
  Result r;
  std::string shown = request.method + " " + url_for_messages(url);
  if (!transport_allowed(url, r.message)) return {Outcome::NetworkError, 0, r.message};
  CURL* c = static_cast<CURL*>(curl_);
  if (c == nullptr) return {Outcome::NetworkError, 0, "kestrel sync: " + shown + ": libcurl could not start"};
  response = HttpResponse{};
  response.url = url;
  Transfer t{&response};
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  set_method_and_body(request);
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  for (const std::string& h : request.headers) headers = curl_slist_append(headers, h.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  apply_login(url);
  CURLcode code = curl_easy_perform(c);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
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
  if (response.status == 401 && !digest_ && asks_digest_only(t.authenticate)) {
    digest_ = true;
    return perform_once(request, url, response);
  }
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
    std::string next, why;
    if (!redirect_target(url, response.location, next, why))
      return {Outcome::ServerError, response.status, "kestrel sync: " + shown + ": " + why};
    url = next;
  }
}

}  // namespace kestrel::dav
