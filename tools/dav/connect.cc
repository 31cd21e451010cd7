// Discovery of the address book behind a URL, as RFC 6352 (section 7) and
// RFC 6764 describe it:
//   1. PROPFIND Depth 0 on the URL: an address book collection is the answer.
//   2. Else the principal: the URL's own current-user-principal, or the one
//      /.well-known/carddav on the host leads to (redirects followed); and
//      from it (or from the URL itself) the addressbook-home-set.
//   3. A URL that is a collection below a home set but no address book is
//      refused (books live directly in their home set).
//   4. PROPFIND Depth 1 on each home set lists its address books.
#include "tools/dav/connect.h"

#include <utility>

#include "tools/dav/carddav_server.h"
#include "tools/dav/credentials.h"
#include "tools/dav/http_client.h"
#include "tools/dav/multistatus.h"

namespace kestrel::dav {
namespace {

constexpr const char* kDiscoveryBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:prop>"
    "<d:resourcetype/><d:displayname/><d:supported-report-set/>"
    "<d:current-user-principal/><c:addressbook-home-set/>"
    "</d:prop></d:propfind>";

// One PROPFIND of discovery and what it told.
struct Probe {
  Result result;
  HttpResponse response;  // response.url: where it was answered, after redirects
  Multistatus answer;
  const DavResponse* first() const { return answer.responses.empty() ? nullptr : &answer.responses.front(); }
};

Probe propfind(HttpClient& http, const std::string& url, const char* depth) {
  Probe p;
  HttpRequest q{"PROPFIND", url, {"Content-Type: application/xml; charset=utf-8", std::string("Depth: ") + depth},
                kDiscoveryBody, true};
  p.result = http.perform(q, p.response);
  if (!p.result.ok()) return p;
  if (p.response.status != 207) {
    p.result = failed_request("PROPFIND", p.response.url, p.response);
    return p;
  }
  std::string why;
  if (!read_multistatus(p.response.body, p.answer, why))
    p.result = {Outcome::ServerError, p.response.status,
                "kestrel sync: PROPFIND " + url_for_messages(p.response.url) + ": " + why};
  return p;
}

Result not_address_book(const std::string& url) {
  return {Outcome::NotAddressBook, 0, "kestrel sync: " + url_for_messages(url) + ": no address book collection there"};
}

Result refused_login(const Probe& p) {
  Result r = p.result;
  r.message = "kestrel sync: " + url_for_messages(p.response.url) + ": the server refused the login (" +
              std::to_string(p.response.status) + (p.response.reason.empty() ? "" : " " + p.response.reason) + ")";
  return r;
}

// True when `url` lies strictly inside the collection `home`.
bool below(const std::string& url, const std::string& home) {
  UrlParts u, h;
  if (!split_url(url, u) || !split_url(home, h)) return false;
  std::string base = h.path.empty() || h.path.back() != '/' ? h.path + "/" : h.path;
  std::string path = u.path.empty() || u.path.back() != '/' ? u.path + "/" : u.path;
  return path.size() > base.size() && path.compare(0, base.size(), base) == 0;
}

bool is_root(const std::string& url) {
  UrlParts u;
  return split_url(url, u) && (u.path.empty() || u.path == "/");
}

class Discovery {
 public:
  Discovery(HttpClient& http, std::string url) : http_(http), url_(std::move(url)) {}

  // Fills `homes` (absolute URLs) from the URL, its principal or the
  // well-known location; `book` when the URL is an address book itself.
  Result find(std::string& book, bool& offers_sync, std::vector<std::string>& homes) {
    std::string principal;
    if (Result r = look_at_url(book, offers_sync, homes, principal); !r.ok() || !book.empty()) return r;
    if (homes.empty() && principal.empty())
      if (Result r = ask_well_known(principal); !r.ok()) return r;
    if (homes.empty() && !principal.empty())
      if (Result r = homes_of(principal, homes); !r.ok()) return r;
    for (const std::string& home : homes)
      if (below(url_, home)) return not_address_book(url_);
    return homes.empty() ? not_address_book(url_) : Result{};
  }

  // The address books directly in `home`.
  Result list(const std::string& home, std::vector<BookInfo>& books, std::vector<bool>& sync) {
    Probe p = propfind(http_, home, "1");
    if (p.result.outcome == Outcome::Unauthorized) return refused_login(p);
    if (!p.result.ok()) return p.result;
    for (const DavResponse& r : p.answer.responses) {
      if (!r.address_book || same_resource(r.href, p.response.url)) continue;
      books.push_back({resolve_url(p.response.url, r.href), r.display_name});
      sync.push_back(r.sync_collection);
    }
    return {};
  }

 private:
  // Step 1: the URL itself, an address book, or what it says of the
  // principal and the home sets.
  Result look_at_url(std::string& book, bool& offers_sync, std::vector<std::string>& homes, std::string& principal) {
    Probe here = propfind(http_, url_, "0");
    if (here.result.outcome == Outcome::Unauthorized) return refused_login(here);
    if (here.result.outcome == Outcome::NetworkError) return here.result;
    if (!here.result.ok() || here.first() == nullptr) {
      // Nothing there to start from: only a server's root leads on to the
      // well-known location.
      if (is_root(url_)) return {};
      return here.result.outcome == Outcome::NotFound ? not_address_book(url_) : here.result;
    }
    const DavResponse& r = *here.first();
    if (r.address_book) {
      std::string at = resolve_url(here.response.url, r.href);
      book = at.empty() ? here.response.url : at;
      offers_sync = r.sync_collection;
      return {};
    }
    add_homes(here.response.url, r.address_book_homes, homes);
    if (!r.current_user_principal.empty()) principal = resolve_url(here.response.url, r.current_user_principal);
    return {};
  }

  // Step 2 for a URL that names no principal: the one /.well-known/carddav
  // on its host leads to ("" when none).
  Result ask_well_known(std::string& principal) {
    Probe known = propfind(http_, resolve_url(url_, "/.well-known/carddav"), "0");
    if (known.result.outcome == Outcome::Unauthorized) return refused_login(known);
    if (known.result.ok() && known.first() != nullptr && !known.first()->current_user_principal.empty())
      principal = resolve_url(known.response.url, known.first()->current_user_principal);
    return {};
  }

  // The principal's address book home sets.
  Result homes_of(const std::string& principal, std::vector<std::string>& homes) {
    Probe p = propfind(http_, principal, "0");
    if (p.result.outcome == Outcome::Unauthorized) return refused_login(p);
    if (!p.result.ok()) return p.result;
    if (p.first() != nullptr) add_homes(p.response.url, p.first()->address_book_homes, homes);
    return {};
  }

  static void add_homes(const std::string& base, const std::vector<std::string>& hrefs, std::vector<std::string>& homes) {
    for (const std::string& h : hrefs)
      if (std::string u = resolve_url(base, h); !u.empty()) homes.push_back(u);
  }

  HttpClient& http_;
  std::string url_;
};

}  // namespace

Result connect(const ConnectOptions& options, std::unique_ptr<CardServer>& server, std::vector<BookInfo>& books) {
  server.reset();
  books.clear();
  std::string message;
  if (!transport_allowed(options.url, message)) return {Outcome::NetworkError, 0, message};
  UrlParts parts;
  split_url(options.url, parts);
  if (!parts.user.empty() || !parts.password.empty())
    return {Outcome::Unauthorized, 0,
            "kestrel sync: " + url_for_messages(options.url) +
                ": a login in the URL is not accepted; give the user with --user and the password in a file, "
                "KESTREL_SYNC_PASSWORD or ~/.netrc"};
  Login login;
  if (Result r = gather_login(options, host_and_port(options.url), login); !r.ok()) return r;
  auto http = std::make_unique<HttpClient>();
  http->set_login(login);

  Discovery discovery(*http, options.url);
  std::string book;
  bool offers_sync = false;
  std::vector<std::string> homes;
  if (Result r = discovery.find(book, offers_sync, homes); !r.ok()) return r;
  std::vector<bool> sync;
  if (book.empty()) {
    for (const std::string& home : homes)
      if (Result r = discovery.list(home, books, sync); !r.ok()) return r;
    if (books.empty()) return not_address_book(options.url);
    if (books.size() > 1) return {};
    book = books.front().url;
    offers_sync = sync.front();
    books.clear();
  }
  server = std::make_unique<CarddavServer>(std::move(http), book, offers_sync);
  return {};
}

}  // namespace kestrel::dav
