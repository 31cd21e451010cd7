/*
 * Feeds a WebDAV answer to expat, whose callbacks fill a Multistatus as elements open and close.
 * on_start and on_end keep a stack of open elements in Reader; start() resets what is about to be
 * collected, and end() files the gathered text by the closed element and its parent. Properties
 * wait in props until their propstat closes, are merged into response, and reach the output when
 * the response closes. Handlers refuse input through Reader::stop(), after which
 * read_multistatus() returns an empty result and the reason.
 */
#include "tools/dav/multistatus.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kestrel::dav {
namespace {

// The elements the reader knows; every other one is Other.
enum class Tag {
  Other,
  Multistatus,
  Response,
  Href,
  Status,
  Propstat,
  Prop,
  Getetag,
  Resourcetype,
  Collection,
  Principal,
  AddressBook,
  AddressData,
  DisplayName,
  ContentType,
  CurrentUserPrincipal,
  AddressBookHomeSet,
  SupportedReportSet,
  SyncCollection,
  SyncToken,
  Error,
  ValidSyncToken,
};

// The namespace is implied by the table that holds the pair, so a new element belongs in the table
// of its own namespace.
struct Name {
  const char* local;
  Tag tag;
};

constexpr Name kDavNames[] = {
    {"multistatus", Tag::Multistatus},
    {"response", Tag::Response},
    {"href", Tag::Href},
    {"status", Tag::Status},
    {"propstat", Tag::Propstat},
    {"prop", Tag::Prop},
    {"getetag", Tag::Getetag},
    {"resourcetype", Tag::Resourcetype},
    {"collection", Tag::Collection},
    {"principal", Tag::Principal},
    {"displayname", Tag::DisplayName},
    {"getcontenttype", Tag::ContentType},
    {"current-user-principal", Tag::CurrentUserPrincipal},
    {"supported-report-set", Tag::SupportedReportSet},
    {"sync-collection", Tag::SyncCollection},
    {"sync-token", Tag::SyncToken},
    {"error", Tag::Error},
    {"valid-sync-token", Tag::ValidSyncToken},
};

constexpr Name kCardDavNames[] = {
    {"addressbook", Tag::AddressBook},
    {"address-data", Tag::AddressData},
    {"addressbook-home-set", Tag::AddressBookHomeSet},
};

constexpr char kSeparator = '\x01';  // between namespace and local name (never in either)

// Expat joins namespace and local name with the separator, so "DAV:", '\x01', "href" gives Href. A
// name in no namespace has no separator and gives Other, as does "addressbook" under "DAV:".
Tag tag_of(const char* name) {
  const char* sep = std::strchr(name, kSeparator);
  if (sep == nullptr) return Tag::Other;
  std::string_view ns(name, static_cast<size_t>(sep - name));
  const char* local = sep + 1;
  if (ns == "DAV:") {
    for (const Name& n : kDavNames)
      if (std::strcmp(local, n.local) == 0) return n.tag;
  } else if (ns == "urn:ietf:params:xml:ns:carddav") {
    for (const Name& n : kCardDavNames)
      if (std::strcmp(local, n.local) == 0) return n.tag;
  }
  return Tag::Other;
}

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// `s` with every line feed not after a carriage return made CR LF: an XML
// reader turns the CR LF that ends each vCard line into LF, and a vCard's
// lines end in CR LF.
std::string with_crlf(const std::string& s) {
  std::string out;
  // Room for one added CR per 32 bytes; shorter lines merely make the string grow again.
  out.reserve(s.size() + s.size() / 32);
  for (size_t i = 0; i < s.size(); ++i) {
    // "A\nB\r\n" becomes "A\r\nB\r\n": the pair already there is not doubled.
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
    out += s[i];
  }
  return out;
}

// The reader's state while expat walks the body.
struct Reader {
  XML_Parser parser = nullptr;
  Multistatus* out = nullptr;
  std::vector<Tag> open;  // the elements entered, outermost first
  std::string text;       // character data of the innermost element
  std::string error;

  DavResponse response;           // the <response> being read
  std::vector<std::string> hrefs;  // its hrefs (several share one status)
  // Kept apart from response because the status may follow the prop it governs; merge_propstat()
  // decides once both are known.
  DavResponse props;              // what the current propstat tells
  int propstat_status = 0;

  // Counts from the innermost open element: with Multistatus and Response open, parent(0) is
  // Response and parent(1) is Multistatus.
  Tag parent(size_t up = 1) const { return open.size() > up ? open[open.size() - 1 - up] : Tag::Other; }
  bool inside(Tag t) const {
    for (Tag o : open)
      if (o == t) return true;
    return false;
  }

  // The first reason wins. XML_FALSE makes the stop final, so XML_Parse reports an error, but
  // expat may still deliver a few callbacks before it returns.
  void stop(const std::string& why) {
    if (error.empty()) error = why;
    XML_StopParser(parser, XML_FALSE);
  }

  // Runs before on_start pushes `t`, so parent(0) is the parent of `t` and an empty stack means
  // `t` is the root.
  void start(Tag t) {
    text.clear();
    if (open.empty() && t != Tag::Multistatus && t != Tag::Error)
      return stop("the answer is not a WebDAV multistatus");
    if (t == Tag::Error && open.empty()) out->is_error = true;
    // The size test ties this to an error that is the root; one nested in a response does not set
    // the flag.
    if (t == Tag::ValidSyncToken && parent(0) == Tag::Error && open.size() == 1) out->valid_sync_token_error = true;
    // The comma puts both resets under the condition, so nothing carries over from the previous
    // response.
    if (t == Tag::Response && parent(0) == Tag::Multistatus) response = DavResponse{}, hrefs.clear();
    if (t == Tag::Propstat && parent(0) == Tag::Response) props = DavResponse{}, propstat_status = 0;
    // Below, an element's presence is its value, so it is noted on opening; text values wait for
    // end().
    if (!inside(Tag::Prop)) return;
    if (t == Tag::Collection && parent(0) == Tag::Resourcetype) props.collection = true;
    if (t == Tag::AddressBook && parent(0) == Tag::Resourcetype) props.address_book = true;
    if (t == Tag::Principal && parent(0) == Tag::Resourcetype) props.principal = true;
    // Looks at all ancestors, because supported-report and report elements, both Other here, stand
    // between the two.
    if (t == Tag::SyncCollection && inside(Tag::SupportedReportSet)) props.sync_collection = true;
    if (t == Tag::AddressData) props.has_address_data = true;
  }

  // `t` has just been left; open.back() is its parent.
  void end(Tag t) {
    Tag up = open.empty() ? Tag::Other : open.back();
    // The parent decides what a name means: an href directly in a response names the resource,
    // while one in current-user-principal is a property value.
    if (t == Tag::Href && up == Tag::Response) hrefs.push_back(trimmed(text));
    else if (t == Tag::Status && up == Tag::Response) response.status = status_of_line(trimmed(text));
    else if (t == Tag::Status && up == Tag::Propstat) propstat_status = status_of_line(trimmed(text));
    else if (t == Tag::SyncToken && up == Tag::Multistatus) out->sync_token = trimmed(text);
    else if (t == Tag::Propstat && up == Tag::Response) merge_propstat();
    else if (t == Tag::Response && up == Tag::Multistatus) finish_response();
    else if (inside(Tag::Prop)) end_property(t, up);
    text.clear();
  }

  // Address data is not trimmed, since blanks and line ends belong to the vCard.
  void end_property(Tag t, Tag up) {
    if (t == Tag::Getetag && up == Tag::Prop) props.etag = trimmed(text);
    else if (t == Tag::AddressData && up == Tag::Prop) props.address_data = with_crlf(text);
    else if (t == Tag::DisplayName && up == Tag::Prop) props.display_name = trimmed(text);
    else if (t == Tag::ContentType && up == Tag::Prop) props.content_type = trimmed(text);
    else if (t == Tag::Href && up == Tag::CurrentUserPrincipal) props.current_user_principal = trimmed(text);
    else if (t == Tag::Href && up == Tag::AddressBookHomeSet) props.address_book_homes.push_back(trimmed(text));
  }

  void merge_propstat() {
    // A missing or unreadable status leaves 0, which fails here too, so such a propstat adds
    // nothing.
    if (propstat_status < 200 || propstat_status > 299) return;
    DavResponse& r = response;
    r.has_properties = true;
    // Several 2xx propstats may add up, so an empty value does not erase an earlier one and flags
    // are only ever turned on.
    if (!props.etag.empty()) r.etag = props.etag;
    r.collection |= props.collection;
    r.address_book |= props.address_book;
    r.principal |= props.principal;
    if (props.has_address_data) r.has_address_data = true, r.address_data = props.address_data;
    if (!props.display_name.empty()) r.display_name = props.display_name;
    if (!props.content_type.empty()) r.content_type = props.content_type;
    if (!props.current_user_principal.empty()) r.current_user_principal = props.current_user_principal;
    for (const std::string& h : props.address_book_homes) r.address_book_homes.push_back(h);
    r.sync_collection |= props.sync_collection;
  }

  // Two hrefs sharing a 404 become two entries with status 404; a response without an href yields
  // none.
  void finish_response() {
    for (const std::string& h : hrefs) {
      out->responses.push_back(response);
      out->responses.back().href = h;
    }
  }
};

void XMLCALL on_start(void* user, const XML_Char* name, const XML_Char**) {
  auto* r = static_cast<Reader*>(user);
  // Tested before the push: 64 open elements are accepted and the 65th is refused, with unknown
  // elements counted as well.
  if (static_cast<int>(r->open.size()) >= kMaxMultistatusDepth) return r->stop("the answer nests too deep");
  Tag t = tag_of(name);
  r->start(t);
  r->open.push_back(t);
}

void XMLCALL on_end(void* user, const XML_Char*) {
  auto* r = static_cast<Reader*>(user);
  if (r->open.empty()) return;
  Tag t = r->open.back();
  r->open.pop_back();
  r->end(t);
}

// Expat may split one run of text over several calls and does not terminate it, hence the append
// with a length.
void XMLCALL on_text(void* user, const XML_Char* s, int len) {
  auto* r = static_cast<Reader*>(user);
  r->text.append(s, static_cast<size_t>(len));
}

void XMLCALL on_doctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<Reader*>(user)->stop("the answer declares a document type, which is not accepted");
}

// XML allows entity declarations only within a document type, so on_doctype normally stops first;
// this upholds the rule by itself.
void XMLCALL on_entity(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                       const XML_Char*, const XML_Char*) {
  static_cast<Reader*>(user)->stop("the answer declares an entity, which is not accepted");
}

}  // namespace

// For "HTTP/1.1 404 Not Found" the code starts at "404" and the fourth character is no digit,
// giving 404. "HTTP/1.1 2000" fails on its fourth digit, and a second blank before the code also
// gives 0.
int status_of_line(std::string_view line) {
  size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  std::string_view code = line.substr(space + 1);
  auto digit = [&](size_t i) { return i < code.size() && std::isdigit(static_cast<unsigned char>(code[i])); };
  if (!digit(0) || !digit(1) || !digit(2) || digit(3)) return 0;
  int n = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
  return n >= 100 && n <= 599 ? n : 0;
}

bool read_multistatus(std::string_view body, Multistatus& out, std::string& error, size_t max_bytes) {
  out = Multistatus{};
  if (body.size() > max_bytes) {
    error = "the answer is too large";
    return false;
  }
  Reader r;
  r.out = &out;
  r.parser = XML_ParserCreateNS(nullptr, kSeparator);
  if (r.parser == nullptr) {
    error = "no memory for the XML reader";
    return false;
  }
  // The parser keeps a pointer to the local `r`, so it must be freed before this function returns.
  XML_SetUserData(r.parser, &r);
  XML_SetElementHandler(r.parser, on_start, on_end);
  XML_SetCharacterDataHandler(r.parser, on_text);
  XML_SetStartDoctypeDeclHandler(r.parser, on_doctype);
  XML_SetEntityDeclHandler(r.parser, on_entity);
  // Fed in pieces, since expat takes an int length.
  constexpr size_t kPiece = 1u << 20;
  bool ok = true;
  size_t at = 0;
  // The body runs at least once, so an empty answer still gets a final call and is reported as
  // malformed. A body of 2.5 MiB goes in as 1, 1 and 0.5 MiB, with `last` set only for the third.
  do {
    size_t n = std::min(kPiece, body.size() - at);
    bool last = at + n == body.size();
    if (XML_Parse(r.parser, body.data() + at, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      ok = false;
      break;
    }
    at += n;
  } while (at < body.size());
  // A reason set by a handler is kept, as expat would only say that parsing was aborted. Its error
  // code and line must be read before the parser is freed.
  if (!ok && r.error.empty())
    r.error = std::string("the answer is not well-formed XML (") + XML_ErrorString(XML_GetErrorCode(r.parser)) +
              " at line " + std::to_string(XML_GetCurrentLineNumber(r.parser)) + ")";
  XML_ParserFree(r.parser);
  if (!r.error.empty()) {
    error = r.error;
    // Drops responses gathered before the failure, so a caller does not act on half an answer.
    out = Multistatus{};
    return false;
  }
  return true;
}

}  // namespace kestrel::dav
