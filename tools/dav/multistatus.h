// The reader of WebDAV answers (RFC 4918 multistatus, with the properties
// of RFC 6352 CardDAV and RFC 6578 sync-collection): a body from the
// server in, the responses it lists out, or why it could not be read.
//
// Element names are matched by namespace ("DAV:" and
// "urn:ietf:params:xml:ns:carddav"), never by prefix. Properties are taken
// only from a propstat whose status is 2xx. Hrefs are kept as the server
// sent them (no percent-decoding), so that they can be sent back as they
// came.
//
// The body is outside input: it is read with expat, and a document type
// declaration or an entity declaration stops the reader (no entity is ever
// expanded), as does a body over kMaxMultistatusBytes or elements nested
// deeper than kMaxMultistatusDepth. Whatever the bytes, the reader returns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::dav {

constexpr size_t kMaxMultistatusBytes = 256u << 20;
constexpr int kMaxMultistatusDepth = 64;

// One <response>: the resource at `href` with what its 2xx propstats told.
struct DavResponse {
  std::string href;
  int status = 0;  // the response's own status (e.g. 404 for a member gone), 0 when it has none
  bool has_properties = false;  // a propstat with a 2xx status was there
  std::string etag;             // getetag, quotes included
  bool collection = false;      // resourcetype holds DAV:collection
  bool address_book = false;    // resourcetype holds CARDDAV:addressbook
  bool principal = false;       // resourcetype holds DAV:principal
  bool has_address_data = false;
  std::string address_data;  // CARDDAV:address-data, the vCard text, its lines ended by CR LF
                             // (which XML reading turns into LF)
  std::string display_name;
  std::string content_type;                     // getcontenttype
  std::string current_user_principal;           // its href
  std::vector<std::string> address_book_homes;  // CARDDAV:addressbook-home-set hrefs
  bool sync_collection = false;                 // supported-report-set offers DAV:sync-collection
};

struct Multistatus {
  std::vector<DavResponse> responses;
  std::string sync_token;  // the top-level sync-token, "" when none
  // The body was a DAV:error (not a multistatus) naming the precondition
  // DAV:valid-sync-token: the token sent is no longer valid.
  bool is_error = false;
  bool valid_sync_token_error = false;
};

// Reads `body`. False, with `error` saying why, when it is no well-formed
// multistatus or DAV:error document, or breaks one of the limits above
// (`max_bytes` for the body).
bool read_multistatus(std::string_view body, Multistatus& out, std::string& error,
                      size_t max_bytes = kMaxMultistatusBytes);

// The status code of an HTTP status line ("HTTP/1.1 404 Not Found" -> 404):
// three digits from 100 to 599 after the first blank, 0 when there are none.
int status_of_line(std::string_view line);

}  // namespace kestrel::dav
