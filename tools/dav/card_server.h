// What sync needs of a CardDAV address book collection (RFC 6352), as one
// interface: the tool's HTTP client (tools/dav/) speaks it to a real
// server, and tests put an in-memory collection behind it. Every call is
// one request or one batch of requests; none keeps state that a later run
// relies on, so a sync killed between two calls loses nothing that the
// next run cannot find again (a card that was written is found by its UID,
// which names its resource).
#pragma once

#include <string>
#include <vector>

namespace kestrel::dav {

// How a request ended. Anything but Ok leaves the collection as it was
// before the request, or as the request made it: never half-written.
enum class Outcome {
  Ok,
  PreconditionFailed,  // 412: the card's ETag is no longer the one given (or, for a
                       // new card, a card already has that location)
  NotFound,            // 404 (or 410): the card is not there
  TokenInvalid,        // the sync token is no longer valid: list again without it
  Unauthorized,        // 401 or 403
  ServerError,         // a 5xx answer, or an answer that could not be read
  NetworkError,        // no answer: connection refused, reset, timed out
  NotAddressBook,      // the URL is no address book collection
};

struct Result {
  Outcome outcome = Outcome::Ok;
  int status = 0;       // the HTTP status, 0 when there was none
  std::string message;  // for the user: what failed, with the URL ("URL: no address book
                        // collection there"); the command puts "kestrel sync: " before it
  bool ok() const { return outcome == Outcome::Ok; }
};

// A card's resource in the collection.
struct CardRef {
  std::string href;  // the path of the resource, as the server names it ("/user/book/uid.vcf")
  std::string etag;  // its entity tag, quotes included, as the server gave it
};

struct Card {
  std::string href, etag;
  std::string text;  // the vCard, as the server sent it
};

// The collection's members, or its changes since a sync token.
struct Listing {
  std::string token;               // the collection's new sync token ("" when it offers none)
  bool complete = false;           // true: `changed` is every member (no token, or
                                   // the server lacks sync-collection); false:
                                   // only what changed since the token given
  std::vector<CardRef> changed;    // members added or changed (every member when complete)
  std::vector<std::string> gone;   // hrefs deleted since the token (empty when complete)
};

class CardServer {
 public:
  virtual ~CardServer() = default;

  // The collection's changes since `token` (sync-collection, RFC 6578), or
  // all its members with their ETags when `token` is empty or the server
  // does not offer sync-collection (PROPFIND, Depth 1). A token the server
  // no longer knows gives TokenInvalid.
  virtual Result list(const std::string& token, Listing& out) = 0;

  // The cards at `hrefs` (addressbook-multiget, in batches as the server
  // allows); a card that is no longer there is left out of `out`.
  virtual Result fetch(const std::vector<std::string>& hrefs, std::vector<Card>& out) = 0;

  // A new card at the location made from its UID (collection + name +
  // ".vcf"), PUT with If-None-Match: *. `out` gets its href and, when the
  // server tells it, its ETag ("" otherwise: list() gives it later).
  // PreconditionFailed when a card already has that location; `out.href`
  // then names it, so the card there can be fetched.
  virtual Result create(const std::string& uid, const std::string& text, CardRef& out) = 0;

  // Replaces the card at `href`, PUT with If-Match: `etag`. `new_etag`
  // gets the ETag the server gives ("" when it gives none).
  virtual Result update(const std::string& href, const std::string& etag, const std::string& text,
                        std::string& new_etag) = 0;

  // Deletes the card at `href`, DELETE with If-Match: `etag`.
  virtual Result remove(const std::string& href, const std::string& etag) = 0;

  // The collection's URL, for messages.
  virtual std::string url() const = 0;
};

}  // namespace kestrel::dav
