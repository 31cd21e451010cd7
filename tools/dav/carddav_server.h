// One address book collection on a CardDAV server (RFC 6352), spoken to
// over HTTP: the CardServer that `kestrel sync` uses against a real server.
//
// list() asks for the collection's changes with sync-collection (RFC 6578,
// sync-level 1, getetag) when the collection offers that report, and
// otherwise lists every member with PROPFIND Depth 1; the collection's own
// href and any sub-collection are never cards. fetch() reads cards with
// addressbook-multiget, kFetchBatch hrefs a request. create() PUTs a new
// card with If-None-Match: *, update() with If-Match, remove() DELETEs with
// If-Match (an empty ETag gives PreconditionFailed without a request: no
// blind write). Statuses map to Outcome as card_server.h says; a message
// names the method, the URL and the status, never the login.
//
// REQUIRES: `collection_url` is the absolute URL of an address book
// collection that passed the transport rule (connect() makes sure of it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/dav/card_server.h"
#include "tools/dav/http_client.h"
#include "tools/dav/multistatus.h"

namespace kestrel::dav {

constexpr size_t kFetchBatch = 100;

class CarddavServer final : public CardServer {
 public:
  // `offers_sync` is whether the collection's supported-report-set names
  // sync-collection (asked once, when connecting).
  CarddavServer(std::unique_ptr<HttpClient> http, std::string collection_url, bool offers_sync);

  Result list(const std::string& token, Listing& out) override;
  Result fetch(const std::vector<std::string>& hrefs, std::vector<Card>& out) override;
  Result create(const std::string& uid, const std::string& text, CardRef& out) override;
  Result update(const std::string& href, const std::string& etag, const std::string& text,
                std::string& new_etag) override;
  Result remove(const std::string& href, const std::string& etag) override;
  std::string url() const override { return url_for_messages(url_); }

  bool offers_sync() const { return offers_sync_; }

 private:
  struct SyncChanges;
  Result sync_collection(const std::string& token, Listing& out);
  // One sync-collection request from `since`.
  Result sync_round(const std::string& since, Multistatus& answer);
  Result propfind_members(Listing& out);
  Result multiget(const std::vector<std::string>& hrefs, size_t from, size_t to, std::vector<Card>& out);
  Result put(const std::string& url, const std::string& condition, const std::string& text, HttpResponse& response);
  // Sends a request whose answer must be a multistatus (207) and reads it.
  Result ask(HttpRequest request, Multistatus& answer, HttpResponse& response);
  Result read_answer(const HttpRequest& request, const HttpResponse& response, Multistatus& answer);
  // update() and remove() without an ETag: PreconditionFailed, nothing sent
  // (a blind write could overwrite a change made elsewhere).
  Result no_etag(const std::string& method, const std::string& href) const;
  bool is_collection_itself(const std::string& href) const;
  std::string absolute(const std::string& href) const;

  std::unique_ptr<HttpClient> http_;
  std::string url_;   // the collection, ending in '/'
  std::string path_;  // its path on the server
  bool offers_sync_;
};

// The resource name made from a UID: every byte but the unreserved
// characters of RFC 3986 (letters, digits, "-", ".", "_", "~")
// percent-encoded, so the name is one safe path segment.
std::string uid_segment(const std::string& uid);

// The outcome an HTTP status stands for (2xx Ok, 412 PreconditionFailed,
// 404 and 410 NotFound, 401 and 403 Unauthorized, anything else
// ServerError).
Outcome outcome_of_status(int status);

// "kestrel sync: METHOD URL: 412 Precondition Failed", with a Result of the
// status's outcome.
Result failed_request(const std::string& method, const std::string& url, const HttpResponse& response);

// Two hrefs (absolute or paths) naming the same resource: the same path
// once percent-decoded, a trailing "/" aside.
bool same_resource(const std::string& a, const std::string& b);

// `s` with the five XML special characters escaped, for a request body.
std::string xml_escaped(const std::string& s);

}  // namespace kestrel::dav
