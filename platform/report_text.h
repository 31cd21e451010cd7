// A report's bytes as text for today's printers and for editors: what the
// print queue gets by default, and what a report file holds when
// KESTREL_REPORT_BYTES=utf8.
//
// The report bands are code page 437 with LF CR or CR LF line ends (a band
// may be a lone CR). As text: every character in UTF-8, every carriage
// return left out (so each line ends in one LF, and a lone CR, which only
// returns the print head, leaves nothing), line feeds and form feeds kept,
// NUL (the low value of a cleared field) a blank. Byte by byte: a report's
// bytes may be converted in any pieces.
#pragma once

#include <string>

namespace kestrel::platform {

std::string report_text(const std::string& bytes);

// What a report's page break is in its text: a form feed.
constexpr char kPageBreak = '\f';

}  // namespace kestrel::platform
