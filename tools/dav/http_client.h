// The HTTP side of the CardDAV client: one libcurl easy handle, reused for
// every request so that the connection to the server is kept alive, and
// the transport rule that every URL passes before a request is made.
//
// Promises:
// - plain http only to this machine's loopback (localhost, 127.0.0.0/8,
//   ::1); anything else must be https, verified against the system's
//   certificates (libcurl's defaults, never relaxed). The rule is checked on
//   the URL of every request and on every redirect target, before it is
//   contacted; a redirect never leads from https to http.
// - redirects are followed only when the request asks for it (discovery),
//   at most kMaxRedirects of them; the login goes only to the host it was
//   given for.
// - the password is never logged, printed or put into a message; URLs in
//   messages carry no user information.
// - connecting gives up after 10 s, a transfer that moves less than one
//   byte a second for 60 s is abandoned, and an answer larger than
//   kMaxAnswerBytes is refused.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/dav/card_server.h"

namespace kestrel::dav {

constexpr int kMaxRedirects = 5;
constexpr size_t kMaxAnswerBytes = 256u << 20;

struct HttpRequest {
  std::string method;                // "PROPFIND", "REPORT", "PUT", "DELETE", "GET", "MKCOL"
  std::string url;                   // absolute
  std::vector<std::string> headers;  // "Name: value"
  std::string body;                  // sent when not empty, or always for PUT
  bool follow_redirects = false;     // only for discovery
};

struct HttpResponse {
  int status = 0;
  std::string reason;        // the status line's reason phrase, "" when there was none
  std::string url;           // the URL that answered (after redirects)
  std::string etag;          // header values, "" when absent
  std::string location;
  std::string content_type;
  std::string body;
};

// True when `url` may be contacted: https to anywhere, http only to the
// loopback. `message` says why not ("kestrel sync: URL: plain HTTP is only
// for this machine; use https://").
bool transport_allowed(const std::string& url, std::string& message);

// True for "localhost", an IPv4 address in 127.0.0.0/8 and ::1 (with or
// without brackets, also as an IPv4-mapped address).
bool is_loopback_host(const std::string& host);

// `url` without user information, for messages.
std::string url_for_messages(const std::string& url);

// `href` (absolute, or a path on the server) made absolute against `base`;
// "" when it cannot be.
std::string resolve_url(const std::string& base, const std::string& href);

// The parts of an absolute URL, "" where missing ("https", "dav.example.com",
// "443" or "", "/path/").
struct UrlParts {
  std::string scheme, host, port, path, user, password;
};
bool split_url(const std::string& url, UrlParts& out);

// "host:port" of an absolute URL, the port filled in from the scheme
// ("dav.example.com:443"); what a login is tied to.
std::string host_and_port(const std::string& url);

// How the client logs in. The password comes from the caller
// (connect.cc: the password file, the environment); `netrc` lets libcurl
// take it from the user's ~/.netrc for the host instead.
struct Login {
  std::string user;      // "" for none
  std::string password;  // used when `has_password`
  bool has_password = false;
  bool netrc = false;
  std::string host;      // the host (and port) the login is for
};

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  void set_login(const Login& login);

  // Sends the request (following redirects when asked). Ok when an answer
  // came, whatever its status; NetworkError when none did (the transport
  // rule refused the URL, the connection failed or timed out), ServerError
  // for an answer too large or a redirect that breaks the rules.
  Result perform(const HttpRequest& request, HttpResponse& response);

 private:
  Result perform_once(const HttpRequest& request, const std::string& url, HttpResponse& response);
  void apply_login(const std::string& url);

  void* curl_;  // CURL*
  Login login_;
};

}  // namespace kestrel::dav
