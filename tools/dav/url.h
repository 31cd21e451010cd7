// URLs as the CardDAV client handles them: their parts (parsed by
// libcurl's URL parser, never by hand), an href made absolute against the
// URL it came from, a URL fit for a message (no user information), and the
// transport rule: https to anywhere, plain http only to this machine's
// loopback (localhost, 127.0.0.0/8, ::1).
#pragma once

#include <string>

namespace kestrel::dav {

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

// Where a redirect from `from` with Location `location` leads (`next`,
// absolute), or why it is not followed (`why`: a bad URL, or one that
// leaves https). The transport rule is checked on `next` when it is
// requested.
bool redirect_target(const std::string& from, const std::string& location, std::string& next, std::string& why);

// "host:port" of an absolute URL, the port filled in from the scheme
// ("dav.example.com:443"); what a login is tied to.
std::string host_and_port(const std::string& url);

}  // namespace kestrel::dav
