// The memo as text outside: 160 characters that the address form shows in
// rows of 40, written so that a reader sees the note's text and an import
// gives back the same characters.
//
// Writing: the memo without its trailing blanks, row after row. A row that
// is full (its last character is not a blank) runs on into the next without
// a break; a row that ends in blanks is written without them and ended by a
// line break. A full row followed by a blank row is ended by a line break
// of its own, so that the blank row's line break still counts.
//
// Reading lays the text into the rows character by character; a line break
// fills the rest of its row with blanks, except directly after characters
// that filled a row to its end, where it only ends that row. CR LF and a
// lone CR count as one line break. Text that needs more than the memo's
// length is cut, and said so.
#pragma once

#include <cstddef>
#include <string>

namespace kestrel::tool {

constexpr size_t kMemoRowWidth = 40;

// The memo's characters as text with "\n" line breaks (code page 437 both).
std::string memo_rows_to_lines(const std::string& memo);
// Text laid into rows of the memo's `length`; `cut` is set when it did not
// fit.
std::string memo_lines_to_rows(const std::string& lines, size_t length, bool& cut);

}  // namespace kestrel::tool
