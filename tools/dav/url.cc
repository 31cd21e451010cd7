/*
 * Answers questions about URLs by handing each string to libcurl's URL parser and reading the
 * parts back. split_url() is the base for host_and_port(), transport_allowed() and
 * redirect_target(), while resolve_url() and url_for_messages() edit a parsed URL and read it back
 * whole. No state is kept between calls, and failure shows as false or an empty string.
 */
#include "tools/dav/url.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cctype>
#include <cstring>

namespace kestrel::dav {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One part of a parsed URL, "" when it is missing.
std::string url_part(CURLU* u, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(u, part, &value, 0) != CURLUE_OK || value == nullptr) return "";
  std::string s(value);
  // libcurl allocated the string, so it is copied first and released with curl_free.
  curl_free(value);
  return s;
}

// Frees the handle on every return path. `u` is null when memory ran out, which each user tests
// first.
struct UrlHandle {
  CURLU* u = curl_url();
  ~UrlHandle() { curl_url_cleanup(u); }
};

bool is_loopback_v4(const std::string& host) {
  in_addr a{};
  if (inet_pton(AF_INET, host.c_str(), &a) != 1) return false;
  return (ntohl(a.s_addr) >> 24) == 127;
}

}  // namespace

std::string host_and_port(const std::string& url) {
  UrlParts p;
  if (!split_url(url, p)) return "";
  return lower(p.host) + ":" + (p.port.empty() ? (p.scheme == "https" ? "443" : "80") : p.port);
}

bool split_url(const std::string& url, UrlParts& out) {
  UrlHandle h;
  // With no flags set, libcurl refuses a URL without a scheme instead of guessing one; `out` is
  // then left untouched.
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
  // An IPv6 host in a URL comes in brackets, which inet_pton does not accept.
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
  // Setting a part to null removes it.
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

bool redirect_target(const std::string& from, const std::string& location, std::string& next, std::string& why) {
  next = resolve_url(from, location);
  UrlParts a, b;
  if (next.empty() || !split_url(from, a) || !split_url(next, b)) {
    why = "a redirect to a bad URL";
    return false;
  }
  // Only the step down from https is refused here; http to https passes, as does http to http.
  if (a.scheme == "https" && b.scheme != "https") {
    why = "a redirect from https to " + url_for_messages(next) + " is not followed";
    return false;
  }
  return true;
}

}  // namespace kestrel::dav
