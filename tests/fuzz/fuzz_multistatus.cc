// Fuzz target for the WebDAV answer reader (tools/dav/multistatus.h): any
// bytes are read without a crash, and an answer that reads is written
// back (hrefs, statuses, ETags, address data, the sync token, escaped) and
// must read to the same again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/dav/carddav_server.h"
#include "tools/dav/multistatus.h"

namespace {

// `s` escaped for XML text, carriage returns too (a reader turns a raw one
// into a line feed).
std::string text(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\r' ? std::string("&#13;") : kestrel::dav::xml_escaped(std::string(1, c));
  return out;
}

std::string written(const kestrel::dav::Multistatus& m) {
  std::string b = "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\">";
  if (!m.sync_token.empty()) b += "<d:sync-token>" + text(m.sync_token) + "</d:sync-token>";
  for (const auto& r : m.responses) {
    b += "<d:response><d:href>" + text(r.href) + "</d:href>";
    if (r.has_properties) {
      b += "<d:propstat><d:prop>";
      if (!r.etag.empty()) b += "<d:getetag>" + text(r.etag) + "</d:getetag>";
      if (r.has_address_data) b += "<c:address-data>" + text(r.address_data) + "</c:address-data>";
      b += "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>";
    }
    if (r.status != 0) b += "<d:status>HTTP/1.1 " + std::to_string(r.status) + " X</d:status>";
    b += "</d:response>";
  }
  return b + "</d:multistatus>";
}

bool same(const kestrel::dav::Multistatus& a, const kestrel::dav::Multistatus& b) {
  if (a.sync_token != b.sync_token || a.responses.size() != b.responses.size()) return false;
  for (size_t i = 0; i < a.responses.size(); ++i) {
    const auto &x = a.responses[i], &y = b.responses[i];
    if (x.href != y.href || x.status != y.status || x.etag != y.etag || x.has_properties != y.has_properties ||
        x.has_address_data != y.has_address_data || x.address_data != y.address_data)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  kestrel::dav::Multistatus m;
  std::string error;
  if (!kestrel::dav::read_multistatus(body, m, error) || m.is_error) return 0;
  for (const auto& r : m.responses) (void)kestrel::dav::same_resource(r.href, "/alice/book/");
  kestrel::dav::Multistatus again;
  if (!kestrel::dav::read_multistatus(written(m), again, error) || !same(m, again)) std::abort();
  return 0;
}
