/*
 * Edits the bytes while they are still code page 437, then converts what is kept to UTF-8.
 */
#include "platform/report_text.h"

#include "platform/cp437.h"

namespace kestrel::platform {

std::string report_text(const std::string& bytes) {
  std::string kept;
  kept.reserve(bytes.size());
  for (char c : bytes) {
    if (c == '\r') continue;
    kept += c == '\0' ? ' ' : c;
  }
  return cp437_to_utf8(kept);
}

}  // namespace kestrel::platform
