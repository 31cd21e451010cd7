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
//   given for. Basic goes with the first request; a server that answers
//   401 asking for Digest only gets Digest from then on.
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
#include "tools/dav/url.h"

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

// How the client logs in (credentials.h gathers it): a user with its
// password ("" when none was found), sent only to `host`.
struct Login {
  std::string user;  // "" for none: no login is sent
  std::string password;
  bool has_password = false;  // the password came from somewhere
  std::string host;           // host_and_port() of the URL the login is for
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
  void set_method_and_body(const HttpRequest& request);
  void apply_login(const std::string& url);

  void* curl_;  // CURL*
  Login login_;
  bool digest_ = false;  // the server asked for Digest
};

}  // namespace kestrel::dav
