/*
 * Carries out the address book calls as HTTP requests and turns the replies into Results. Listing
 * and fetching send XML and read a multistatus answer, through ask() or sync_round(); create(),
 * update() and remove() are single requests with a condition on the card's ETag or absence. Hrefs
 * are handed out in the spelling of canonical_href(), so a caller can compare them as plain
 * strings. The object keeps its URL, its path and whether sync is offered, and no state passes
 * from one call to the next.
 */
#include "tools/dav/carddav_server.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

namespace kestrel::dav {
namespace {

constexpr const char* kXmlBody = "Content-Type: application/xml; charset=utf-8";

// A truncated sync-collection answer (507 on the collection, RFC 6578
// section 3.6) is continued from the token it gave, at most this often.
constexpr int kMaxSyncRounds = 10000;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in one pass, so "%2541" becomes "%41" and not "A". A percent sign without two
// hexadecimal digits after it is kept as it stands.
std::string percent_decoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    int hi = 0, lo = 0;
    // The bound makes sure both digits exist before they are read. "%41" gives 4 * 16 + 1 = 65,
    // the letter A.
    if (s[i] == '%' && i + 2 < s.size() && (hi = hex_value(s[i + 1])) >= 0 && (lo = hex_value(s[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The path of an href: itself when it is a path, the path part of an
// absolute URL otherwise.
std::string path_of(const std::string& href) {
  if (!href.empty() && href[0] == '/') return href;
  UrlParts p;
  // An href that cannot be split as a URL is returned unchanged.
  return split_url(href, p) ? p.path : href;
}

// Stops at one character, so the root path "/" survives.
std::string without_trailing_slash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

// The answer of update() and remove() when the ETag is empty: without one there is no If-Match
// condition to send, so no request is made and the status is 0.
Result CarddavServer::no_etag(const std::string& method, const std::string& href) const {
  return {Outcome::PreconditionFailed, 0,
          method + " " + url_for_messages(absolute(href)) + ": no ETag known for the card"};
}

// Encodes byte by byte everything outside the unreserved characters, the slash included, so a UID
// stays within one path segment: "a/b" becomes "a%2Fb".
std::string uid_segment(const std::string& uid) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned because isalnum() must not get a negative value, and because c >> 4 is used
  // as an index.
  for (unsigned char c : uid) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The whole 2xx range counts as Ok here, so a caller that needs one particular status has to check
// it itself. Whatever is not named, such as a redirect or a 400, becomes ServerError.
Outcome outcome_of_status(int status) {
  if (status >= 200 && status <= 299) return Outcome::Ok;
  if (status == 412) return Outcome::PreconditionFailed;
  if (status == 404 || status == 410) return Outcome::NotFound;
  if (status == 401 || status == 403) return Outcome::Unauthorized;
  return Outcome::ServerError;
}

Result failed_request(const std::string& method, const std::string& url, const HttpResponse& response) {
  std::string status = std::to_string(response.status);
  if (!response.reason.empty()) status += " " + response.reason;
  Outcome o = outcome_of_status(response.status);
  if (o == Outcome::Ok) o = Outcome::ServerError;  // a 2xx that was not what the request needed
  return {o, response.status, method + " " + url_for_messages(url) + ": " + status};
}

std::string canonical_href(const std::string& href) {
  std::string path = path_of(href), out;
  // The end position itself is allowed, so a path ending in a slash finishes with an empty segment
  // and keeps that slash.
  for (size_t at = 0; at <= path.size();) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    out += uid_segment(percent_decoded(path.substr(at, slash - at)));
    if (slash < path.size()) out += '/';
    at = slash + 1;
  }
  return out;
}

// Ignores a trailing slash, which canonical_href() keeps, since a server may name the collection
// with or without it.
bool same_resource(const std::string& a, const std::string& b) {
  return without_trailing_slash(percent_decoded(path_of(a))) == without_trailing_slash(percent_decoded(path_of(b)));
}

std::string xml_escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

CarddavServer::CarddavServer(std::unique_ptr<HttpClient> http, std::string collection_url, bool offers_sync)
    : http_(std::move(http)), url_(std::move(collection_url)), offers_sync_(offers_sync) {
  // The slash is needed twice over: a relative href resolved against the URL would otherwise
  // replace the last segment, and create() appends the card's name directly to path_. So path_ has
  // to be taken after this line.
  if (url_.empty() || url_.back() != '/') url_ += '/';
  path_ = canonical_href(url_);
}

std::string CarddavServer::absolute(const std::string& href) const { return resolve_url(url_, href); }

bool CarddavServer::is_collection_itself(const std::string& href) const { return same_resource(href, path_); }

// A request that got no usable reply returns its own Result first; the response is looked at only
// after perform() succeeded.
Result CarddavServer::ask(HttpRequest request, Multistatus& answer, HttpResponse& response) {
  Result r = http_->perform(request, response);
  if (!r.ok()) return r;
  return read_answer(request, response, answer);
}

Result CarddavServer::read_answer(const HttpRequest& request, const HttpResponse& response, Multistatus& answer) {
  // Nothing but 207 will do. A plain 200 passes outcome_of_status() as Ok, and failed_request()
  // makes it a ServerError.
  if (response.status != 207) return failed_request(request.method, request.url, response);
  std::string why;
  if (!read_multistatus(response.body, answer, why))
    return {Outcome::ServerError, response.status,
            request.method + " " + url_for_messages(request.url) + ": " + why};
  return {};
}

Result CarddavServer::list(const std::string& token, Listing& out) {
  out = Listing{};
  // Without sync-collection the token is ignored and every listing is complete.
  return offers_sync_ ? sync_collection(token, out) : propfind_members(out);
}

// The changes of a sync-collection listing by href, over the rounds of a
// truncated answer: a later round's word on a card overrides an earlier's.
struct CarddavServer::SyncChanges {
  std::map<std::string, std::string> changed;  // href -> etag
  std::set<std::string> gone;

  // Takes one round's members; true when the round was truncated (507 on
  // the collection itself).
  bool take(const Multistatus& answer, const CarddavServer& server) {
    bool truncated = false;
    for (const DavResponse& m : answer.responses) {
      // The collection's own entry is not a card; all it can contribute is the 507 that marks a
      // truncated round.
      if (server.is_collection_itself(m.href)) {
        truncated |= m.status == 507;
      } else if (m.status == 404) {
        // The two containers are kept disjoint. A card changed in round 1 and reported 404 in
        // round 2 ends up only in gone, and one that comes back later moves the other way.
        changed.erase(canonical_href(m.href));
        gone.insert(canonical_href(m.href));
      } else if (m.has_properties && !m.collection) {
        // Reached for cards alone: subcollections and entries without properties are passed over.
        gone.erase(canonical_href(m.href));
        changed[canonical_href(m.href)] = m.etag;
      }
    }
    return truncated;
  }
};

Result CarddavServer::sync_round(const std::string& since, Multistatus& answer) {
  HttpRequest q{"REPORT", url_, {kXmlBody, "Depth: 0"}, {}};
  q.body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:sync-collection xmlns:d=\"DAV:\">"
           "<d:sync-token>" + xml_escaped(since) + "</d:sync-token><d:sync-level>1</d:sync-level>"
           "<d:prop><d:getetag/></d:prop></d:sync-collection>";
  HttpResponse response;
  if (Result r = http_->perform(q, response); !r.ok()) return r;
  std::string why;
  // A 403 or 409 means an expired token only if its body says so. Otherwise it falls through to
  // read_answer(), which reports the 403 as Unauthorized and the 409 as ServerError.
  if ((response.status == 403 || response.status == 409) && read_multistatus(response.body, answer, why) &&
      answer.valid_sync_token_error)
    return {Outcome::TokenInvalid, response.status,
            "REPORT " + url() + ": the server no longer knows the sync token"};
  return read_answer(q, response, answer);
}

Result CarddavServer::sync_collection(const std::string& token, Listing& out) {
  // Decided from the caller's token, because since moves on with each round and is no longer empty
  // after the first.
  out.complete = token.empty();
  SyncChanges changes;
  std::string since = token;
  for (int round = 0;; ++round) {
    Multistatus answer;
    if (Result r = sync_round(since, answer); !r.ok()) return r;
    bool truncated = changes.take(answer, *this);
    out.token = answer.sync_token;
    // Goes on only while the answer is truncated and gives a new token. With an empty token there
    // is nothing to continue from, and with the same one the request would merely be repeated. The
    // round count bounds a server that keeps handing out new tokens.
    if (!truncated || answer.sync_token.empty() || answer.sync_token == since || round == kMaxSyncRounds) break;
    since = answer.sync_token;
  }
  for (auto& [href, etag] : changes.changed) out.changed.push_back({href, etag});
  // In a complete listing a deleted card is simply absent from changed, so gone stays empty.
  if (!out.complete) out.gone.assign(changes.gone.begin(), changes.gone.end());
  return {};
}

Result CarddavServer::propfind_members(Listing& out) {
  HttpRequest q{"PROPFIND", url_, {kXmlBody, "Depth: 1"}, {}};
  // The resource type is requested so that subcollections can be told from cards and left out
  // below.
  q.body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:propfind xmlns:d=\"DAV:\">"
           "<d:prop><d:getetag/><d:resourcetype/></d:prop></d:propfind>";
  HttpResponse response;
  Multistatus answer;
  if (Result r = ask(std::move(q), answer, response); !r.ok()) return r;
  out.complete = true;
  for (const DavResponse& m : answer.responses)
    if (!is_collection_itself(m.href) && m.has_properties && !m.collection)
      out.changed.push_back({canonical_href(m.href), m.etag});
  return {};
}

// An empty list sends no request. If a batch fails, the remaining ones are not sent, and out still
// holds the cards of the batches before it.
Result CarddavServer::fetch(const std::vector<std::string>& hrefs, std::vector<Card>& out) {
  out.clear();
  for (size_t from = 0; from < hrefs.size(); from += kFetchBatch)
    if (Result r = multiget(hrefs, from, std::min(hrefs.size(), from + kFetchBatch), out); !r.ok()) return r;
  return {};
}

Result CarddavServer::multiget(const std::vector<std::string>& hrefs, size_t from, size_t to, std::vector<Card>& out) {
  HttpRequest q{"REPORT", url_, {kXmlBody, "Depth: 0"}, {}};
  q.body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<c:addressbook-multiget xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\">"
           "<d:prop><d:getetag/><c:address-data/></d:prop>";
  // Takes hrefs[from] up to but not including hrefs[to]. Each is sent as a path even if it was
  // given as an absolute URL, and escaped because it may contain an ampersand.
  for (size_t i = from; i < to; ++i) q.body += "<d:href>" + xml_escaped(path_of(hrefs[i])) + "</d:href>";
  q.body += "</c:addressbook-multiget>";
  HttpResponse response;
  Multistatus answer;
  if (Result r = ask(std::move(q), answer, response); !r.ok()) return r;
  // Not const, since the card text is moved out of the answer. Entries without address data, such
  // as cards that no longer exist, produce no Card.
  for (DavResponse& m : answer.responses)
    if (m.has_address_data && !is_collection_itself(m.href))
      out.push_back({canonical_href(m.href), m.etag, std::move(m.address_data)});
  return {};
}

// The condition is a complete header line. On success the caller finds the ETag and location in
// response; a 412 comes back as PreconditionFailed.
Result CarddavServer::put(const std::string& url, const std::string& condition, const std::string& text,
                          HttpResponse& response) {
  HttpRequest q{"PUT", url, {"Content-Type: text/vcard; charset=utf-8", condition}, text};
  Result r = http_->perform(q, response);
  if (!r.ok()) return r;
  if (outcome_of_status(response.status) != Outcome::Ok) return failed_request("PUT", url, response);
  return r;
}

Result CarddavServer::create(const std::string& uid, const std::string& text, CardRef& out) {
  out = CardRef{};
  if (uid.empty()) return {Outcome::ServerError, 0, "a card without a UID cannot be sent"};
  // With the path "/user/book/" and the UID "a/b" this is "/user/book/a%2Fb.vcf". The same UID
  // leads to the same location each time, which is how a second attempt meets the card already
  // there.
  std::string href = path_ + uid_segment(uid) + ".vcf";
  HttpResponse response;
  if (Result r = put(absolute(href), "If-None-Match: *", text, response); !r.ok()) {
    // On any other failure out stays empty.
    if (r.outcome == Outcome::PreconditionFailed) out.href = href;
    return r;
  }
  // A server that stores the card elsewhere says where.
  out.href = response.location.empty() ? href : canonical_href(resolve_url(absolute(href), response.location));
  out.etag = response.etag;
  return {};
}

Result CarddavServer::update(const std::string& href, const std::string& etag, const std::string& text,
                             std::string& new_etag) {
  // Cleared first, so a failed update cannot leave an older ETag in the caller's variable.
  new_etag.clear();
  if (etag.empty()) return no_etag("PUT", href);
  HttpResponse response;
  if (Result r = put(absolute(href), "If-Match: " + etag, text, response); !r.ok()) return r;
  new_etag = response.etag;
  return {};
}

Result CarddavServer::remove(const std::string& href, const std::string& etag) {
  if (etag.empty()) return no_etag("DELETE", href);
  std::string url = absolute(href);
  HttpRequest q{"DELETE", url, {"If-Match: " + etag}, {}};
  HttpResponse response;
  Result r = http_->perform(q, response);
  if (!r.ok()) return r;
  // A card that is already gone is reported as NotFound, not as success, so the caller decides
  // what that means.
  if (outcome_of_status(response.status) != Outcome::Ok) return failed_request("DELETE", url, response);
  return r;
}

}  // namespace kestrel::dav
