// The WebDAV answer reader over bodies shaped as servers send them:
// Radicale's sync-collection, multiget and PROPFIND answers, the examples
// of RFC 6578 and RFC 6352, other prefixes and namespaces, and hostile
// input. Each answer is written out as one line per response so a case is
// its body and what it must read as.
#include <gtest/gtest.h>

#include <string>

#include "tools/dav/multistatus.h"

namespace kestrel::dav {
namespace {

// "token=T" then per response "href status etag flags name= principal=
// homes= data=" (empty parts left out).
std::string described(const Multistatus& m) {
  std::string s;
  // The token always prints first, wherever the body has it: Radicale sends it before the
  // responses and the RFC 6578 examples after them, and both must read the same.
  if (!m.sync_token.empty()) s += "token=" + m.sync_token + "\n";
  // An error document is a successful read too: it gives this line and no responses. The
  // precondition is told apart because an expired token is something other than a general refusal.
  if (m.is_error) s += m.valid_sync_token_error ? "error valid-sync-token\n" : "error\n";
  // Responses print in the order of the body. The Radicale multiget row has its 404 ahead of the
  // card that was found, and must keep it there.
  for (const DavResponse& r : m.responses) {
    // The href is shown as the reader left it, so the rows also pin that it is not
    // percent-decoded: "/b/%7Eme%20x.vcf" goes in and comes out unchanged.
    s += r.href;
    // Zero stands for a response without a status of its own. The 200 inside a propstat does not
    // count: in the first row a.vcf prints no number, while b.vcf, whose status sits directly
    // under the response, prints 404.
    if (r.status != 0) s += " " + std::to_string(r.status);
    // This differs from properties that were sent but not recognised. The row with foreign
    // namespaces has a good propstat with nothing usable in it, and prints the bare href without
    // "no-props".
    if (!r.has_properties) s += " no-props";
    // Quotes and a weak "W/" mark belong to the ETag and stay in it, as W/"w1" shows.
    if (!r.etag.empty()) s += " " + r.etag;
    // This flag and the next two come from the children of a DAV: resourcetype. A d:collection
    // inside some other namespace's resourcetype must not set it, and an addressbook element
    // counts only in the CardDAV namespace.
    if (r.collection) s += " collection";
    if (r.address_book) s += " addressbook";
    if (r.principal) s += " principal";
    // Set when the supported-report-set names sync-collection. The Radicale collection row lists
    // that report between two others, so the whole set has to be searched.
    if (r.sync_collection) s += " sync";
    if (!r.display_name.empty()) s += " name=" + r.display_name;
    if (!r.content_type.empty()) s += " type=" + r.content_type;
    // Not to be confused with the bare " principal" above: that one says the resource is a
    // principal, this one names the principal of the logged-in user. In the Radicale row "/" has
    // the value and "/alice/" has the flag.
    if (!r.current_user_principal.empty()) s += " principal=" + r.current_user_principal;
    // A home set may hold several hrefs, and each gets its own part, in order: /h1/ and /h2/ print
    // as two. An empty home-set element prints nothing.
    for (const std::string& h : r.address_book_homes) s += " home=" + h;
    // The flag is asked, not the text, so a card that came back empty would still show as data=[].
    // The brackets make a line end at the close of the card visible in the comparison.
    if (r.has_address_data) s += " data=[" + r.address_data + "]";
    s += "\n";
  }
  return s;
}

// One body and its expected reading. Both are plain C strings, so a body ends at its first NUL
// byte.
struct Case {
  const char* name;
  const char* body;
  const char* read;  // described(), or the start of the error for a refused body
  // Rows that leave this out expect a successful read; only refused bodies spell out false.
  bool ok = true;
};

// The expected text is as much about what is missing as what is there. In the row with a property
// not found, the second propstat has status 404, so its display name and its ETag "no" must not
// appear. Address data is expected with CR LF whatever the body used: "FN:A" followed by a lone LF
// reads as "FN:A\r\n", and the escaped CR before an LF does not become a second line end. Two
// hrefs under one status turn into two responses with the same 404.
const Case kCases[] = {
    {"radicale_sync_collection",
     "<?xml version='1.0' encoding='utf-8'?>\n<multistatus xmlns=\"DAV:\"><sync-token>http://radicale.org/ns/sync/"
     "c128</sync-token><response><href>/alice/book/a.vcf</href><propstat><prop><getetag>\"8f6d\"</getetag></prop>"
     "<status>HTTP/1.1 200 OK</status></propstat></response><response><href>/alice/book/b.vcf</href><status>"
     "HTTP/1.1 404 Not Found</status></response></multistatus>",
     "token=http://radicale.org/ns/sync/c128\n/alice/book/a.vcf \"8f6d\"\n/alice/book/b.vcf 404 no-props\n"},
    {"radicale_multiget",
     "<?xml version='1.0' encoding='utf-8'?>\n<multistatus xmlns=\"DAV:\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\">"
     "<response><href>/alice/book/b.vcf</href><status>HTTP/1.1 404 Not Found</status></response><response><href>"
     "/alice/book/a.vcf</href><propstat><prop><getetag>\"e90d\"</getetag><CR:address-data>BEGIN:VCARD\nVERSION:3.0\n"
     "UID:a\nFN:A &amp; B &lt;x&gt;\nEND:VCARD\n</CR:address-data></prop><status>HTTP/1.1 200 OK</status></propstat>"
     "</response></multistatus>",
     "/alice/book/b.vcf 404 no-props\n"
     "/alice/book/a.vcf \"e90d\" data=[BEGIN:VCARD\r\nVERSION:3.0\r\nUID:a\r\nFN:A & B <x>\r\nEND:VCARD\r\n]\n"},
    {"radicale_propfind_collection",
     "<?xml version='1.0' encoding='utf-8'?>\n<multistatus xmlns=\"DAV:\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\">"
     "<response><href>/alice/book/</href><propstat><prop><resourcetype><CR:addressbook /><collection /></resourcetype>"
     "<supported-report-set><supported-report><report><expand-property /></report></supported-report><supported-report>"
     "<report><sync-collection /></report></supported-report><supported-report><report><CR:addressbook-multiget />"
     "</report></supported-report></supported-report-set><displayname>alice/book</displayname></prop><status>HTTP/1.1 "
     "200 OK</status></propstat></response></multistatus>",
     "/alice/book/ collection addressbook sync name=alice/book\n"},
    {"radicale_principal_and_a_property_not_found",
     "<?xml version='1.0' encoding='utf-8'?>\n<multistatus xmlns=\"DAV:\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\">"
     "<response><href>/</href><propstat><prop><current-user-principal><href>/alice/</href></current-user-principal>"
     "<resourcetype><collection /></resourcetype></prop><status>HTTP/1.1 200 OK</status></propstat><propstat><prop>"
     "<CR:addressbook-home-set /><displayname>not this</displayname><getetag>\"no\"</getetag></prop><status>HTTP/1.1 "
     "404 Not Found</status></propstat></response><response><href>/alice/</href><propstat><prop><CR:addressbook-home-set>"
     "<href>/alice/</href></CR:addressbook-home-set><resourcetype><principal /><collection /></resourcetype></prop>"
     "<status>HTTP/1.1 200 OK</status></propstat></response></multistatus>",
     "/ collection principal=/alice/\n/alice/ collection principal home=/alice/\n"},
    {"rfc6578_initial_and_later_sync",  // RFC 6578 3.8 and 3.9, D: prefix and whitespace
     "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
     "   <D:multistatus xmlns:D=\"DAV:\">\n"
     "     <D:response>\n"
     "       <D:href\n"
     "   >http://webdav.example.com/home/cyrusdaboo/test.doc</D:href>\n"
     "       <D:propstat>\n"
     "         <D:prop>\n"
     "           <D:getetag>\"00001-abcd1\"</D:getetag>\n"
     "         </D:prop>\n"
     "         <D:status>HTTP/1.1 200 OK</D:status>\n"
     "       </D:propstat>\n"
     "     </D:response>\n"
     "     <D:response>\n"
     "       <D:href\n"
     "   >http://webdav.example.com/home/cyrusdaboo/vcard.vcf</D:href>\n"
     "       <D:status>HTTP/1.1 404 Not Found</D:status>\n"
     "     </D:response>\n"
     "     <D:sync-token>http://example.com/ns/sync/1234</D:sync-token>\n"
     "   </D:multistatus>\n",
     "token=http://example.com/ns/sync/1234\nhttp://webdav.example.com/home/cyrusdaboo/test.doc \"00001-abcd1\"\n"
     "http://webdav.example.com/home/cyrusdaboo/vcard.vcf 404 no-props\n"},
    {"rfc6578_truncated",  // RFC 6578 3.10: 507 on the collection
     "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>http://webdav.example.com/home/cyrusdaboo/</D:href>"
     "<D:status>HTTP/1.1 507 Insufficient Storage</D:status><D:error><D:number-of-matches-within-limits/></D:error>"
     "</D:response><D:sync-token>http://example.com/ns/sync/1233</D:sync-token></D:multistatus>",
     "token=http://example.com/ns/sync/1233\nhttp://webdav.example.com/home/cyrusdaboo/ 507 no-props\n"},
    {"rfc6352_multiget_with_a_missing_card",  // RFC 6352 8.7.1
     "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<D:multistatus xmlns:D=\"DAV:\"\n"
     "               xmlns:C=\"urn:ietf:params:xml:ns:carddav\">\n"
     "  <D:response>\n    <D:href>/home/bernard/addressbook/vcf102.vcf</D:href>\n    <D:propstat>\n"
     "      <D:prop>\n        <D:getetag>\"23ba4d-ff11fb\"</D:getetag>\n"
     "        <C:address-data>BEGIN:VCARD\nVERSION:3.0\nNICKNAME:me\nUID:34222-232@example.com\nFN:Cyrus Daboo\n"
     "EMAIL:daboo@example.com\nEND:VCARD\n</C:address-data>\n      </D:prop>\n"
     "      <D:status>HTTP/1.1 200 OK</D:status>\n    </D:propstat>\n  </D:response>\n"
     "  <D:response>\n    <D:href>/home/bernard/addressbook/vcf1.vcf</D:href>\n"
     "    <D:status>HTTP/1.1 404 Resource not found</D:status>\n  </D:response>\n</D:multistatus>\n",
     "/home/bernard/addressbook/vcf102.vcf \"23ba4d-ff11fb\" data=[BEGIN:VCARD\r\nVERSION:3.0\r\nNICKNAME:me\r\n"
     "UID:34222-232@example.com\r\nFN:Cyrus Daboo\r\nEMAIL:daboo@example.com\r\nEND:VCARD\r\n]\n"
     "/home/bernard/addressbook/vcf1.vcf 404 no-props\n"},
    {"odd_prefixes_and_a_default_namespace_inside",
     "<x:multistatus xmlns:x=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\"><response xmlns=\"DAV:\">"
     "<href>/b/%7Eme%20x.vcf</href><propstat><prop><getetag>W/\"w1\"</getetag><getcontenttype>text/vcard</getcontenttype>"
     "<resourcetype/></prop><status>HTTP/1.1 200 OK</status></propstat></response><x:response><x:href>/b/</x:href>"
     "<x:propstat><x:prop><x:resourcetype><x:collection/><card:addressbook/></x:resourcetype>"
     "<card:addressbook-home-set><x:href>/h1/</x:href><x:href>/h2/</x:href></card:addressbook-home-set></x:prop>"
     "<x:status>HTTP/1.1 200 OK</x:status></x:propstat></x:response></x:multistatus>",
     "/b/%7Eme%20x.vcf W/\"w1\" type=text/vcard\n/b/ collection addressbook home=/h1/ home=/h2/\n"},
    {"same_names_in_other_namespaces_are_not_read",
     "<d:multistatus xmlns:d=\"DAV:\" xmlns:o=\"urn:other\"><d:response><d:href>/b/a.vcf</d:href><d:propstat><d:prop>"
     "<o:getetag>\"other\"</o:getetag><o:resourcetype><d:collection/></o:resourcetype><d:resourcetype><o:addressbook/>"
     "</d:resourcetype><o:address-data>x</o:address-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
     "</d:response><o:sync-token>no</o:sync-token></d:multistatus>",
     "/b/a.vcf\n"},
    {"address_data_in_crlf_lf_and_escaped_cr",  // raw CR LF, raw LF and &#13; LF all end in CR LF
     "<multistatus xmlns=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><response><href>/b/a.vcf</href>"
     "<propstat><prop><c:address-data>BEGIN:VCARD\r\nFN:A\nNOTE:x&#13;\nEND:VCARD\r\n</c:address-data></prop>"
     "<status>HTTP/1.1 200 OK</status></propstat></response></multistatus>",
     "/b/a.vcf data=[BEGIN:VCARD\r\nFN:A\r\nNOTE:x\r\nEND:VCARD\r\n]\n"},
    {"several_hrefs_share_one_status",
     "<multistatus xmlns=\"DAV:\"><response><href>/b/1.vcf</href><href>/b/2.vcf</href><status>HTTP/1.1 404 Not Found"
     "</status></response></multistatus>",
     "/b/1.vcf 404 no-props\n/b/2.vcf 404 no-props\n"},
    {"an_empty_multistatus", "<multistatus xmlns=\"DAV:\"/>", ""},
    {"the_token_is_no_longer_valid",  // RFC 6578 3.7, as Radicale answers it (403)
     "<?xml version='1.0' encoding='utf-8'?>\n<error xmlns=\"DAV:\"><valid-sync-token /></error>",
     "error valid-sync-token\n"},
    {"another_error", "<D:error xmlns:D=\"DAV:\"><D:number-of-matches-within-limits/></D:error>", "error\n"},
    // Hostile or broken bodies.
    {"billion_laughs",
     "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;\">"
     "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]><multistatus xmlns=\"DAV:\"><response><href>&lol3;</href>"
     "</response></multistatus>",
     "the answer declares a document type", false},
    {"external_entity",
     "<?xml version=\"1.0\"?><!DOCTYPE m SYSTEM \"file:///etc/passwd\"><multistatus xmlns=\"DAV:\"/>",
     "the answer declares a document type", false},
    {"not_xml", "The requested resource could not be found.", "the answer is not well-formed XML", false},
    {"empty", "", "the answer is not well-formed XML", false},
    {"cut_short", "<multistatus xmlns=\"DAV:\"><response><href>/a", "the answer is not well-formed XML", false},
    {"an_undeclared_prefix", "<D:multistatus><D:response/></D:multistatus>", "the answer is not well-formed XML", false},
    {"another_root", "<html><body>Service Unavailable</body></html>", "the answer is not a WebDAV multistatus", false},
    {"dav_root_without_namespace", "<multistatus><response/></multistatus>", "the answer is not a WebDAV multistatus",
     false},
};

// Empty, since there is nothing to set up, but TEST_P needs a fixture class that carries the
// parameter type.
class MultistatusReading : public ::testing::TestWithParam<Case> {};

TEST_P(MultistatusReading, ReadsAsExpected) {
  const Case& c = GetParam();
  Multistatus m;
  std::string error;
  bool ok = read_multistatus(c.body, m, error);
  // Fatal on purpose: after a wrong verdict the branches below would compare against the wrong
  // kind of text. The error is printed because it tells why a body was refused.
  ASSERT_EQ(ok, c.ok) << error;
  if (c.ok) {
    // The whole text is compared, so a response or property too many fails just as a missing one
    // does.
    EXPECT_EQ(described(m), c.read);
  } else {
    // Only the start is fixed, which lets the message go on with details. An error shorter than
    // the expected start is taken whole by substr and then simply does not match.
    EXPECT_EQ(error.substr(0, std::string(c.read).size()), c.read) << error;
    // A refused body must leave no half-read responses behind. The row that is cut short has
    // already opened a response and its href when the input ends.
    EXPECT_TRUE(m.responses.empty());
  }
}

// The row name becomes the end of the test name, so it must be unique and made of letters, digits
// and underscores, or GoogleTest rejects the suite.
INSTANTIATE_TEST_SUITE_P(Bodies, MultistatusReading, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MultistatusLimits, DeepNestingAndHugeBodiesAreRefused) {
  std::string deep = "<multistatus xmlns=\"DAV:\">";
  // These elements are never closed, so the body is also malformed. Expecting the depth message
  // below means the limit has to stop the reader on the way down, before the end of the input is
  // reached.
  for (int i = 0; i < kMaxMultistatusDepth + 10; ++i) deep += "<x>";
  Multistatus m;
  std::string error;
  EXPECT_FALSE(read_multistatus(deep, m, error));
  EXPECT_EQ(error, "the answer nests too deep");

  // Just inside the limit is read.
  std::string nested = "<multistatus xmlns=\"DAV:\">";
  // Counting from 1 leaves room for the root, which is a level itself. If the limit were 4, three
  // nested elements inside multistatus would make exactly 4 levels, and that must still be read.
  for (int i = 1; i < kMaxMultistatusDepth; ++i) nested += "<x>";
  for (int i = 1; i < kMaxMultistatusDepth; ++i) nested += "</x>";
  EXPECT_TRUE(read_multistatus(nested + "</multistatus>", m, error)) << error;

  std::string body = "<multistatus xmlns=\"DAV:\"/>";
  // The fourth argument is the largest size accepted, in bytes, and it is inclusive: this body is
  // 27 characters long, so a limit of 27 reads it and 26 refuses it.
  EXPECT_TRUE(read_multistatus(body, m, error, body.size())) << error;
  EXPECT_FALSE(read_multistatus(body, m, error, body.size() - 1));
  EXPECT_EQ(error, "the answer is too large");
}

TEST(MultistatusLimits, StatusLines) {
  // A line that does not hold a three-digit code from 100 up gives 0, the same value that stands
  // for no status. "20" is too short, "0144" does not start a valid code and "099" is below 100.
  // The reason phrase may be absent and the version may have no minor number, as in "HTTP/2 507".
  const std::pair<const char*, int> lines[] = {{"HTTP/1.1 200 OK", 200},       {"HTTP/1.1 404 Not Found", 404},
                                               {"HTTP/2 507", 507},            {"HTTP/1.1 20", 0},
                                               {"HTTP/1. 0144 Not Found", 0}, {"HTTP/1.1 099 x", 0},
                                               {"nonsense", 0},                {"", 0}};
  // The line is printed on failure, as the loop would otherwise not show which entry was wrong.
  for (const auto& [line, code] : lines) EXPECT_EQ(status_of_line(line), code) << line;
}

}  // namespace
}  // namespace kestrel::dav
