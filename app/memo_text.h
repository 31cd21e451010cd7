// The memo as text outside: 160 characters that the address form shows in
// rows of 40, laid and written so that a reader sees the paragraphs that
// were typed and an import gives back the same characters.
//
// Reading lays the text into the rows as the text box's word wrap lays the
// same text typed: each line of the text starts a row; a word (a run of
// characters other than the blank) that would reach the row's last column
// from anywhere but the row's start moves on to the next row, the blanks
// before it staying where they are; a word of 40 characters or more fills
// rows on its own and runs on, cut at each row's end. Blanks are laid as
// they come. A line break directly after characters that filled a row to
// its end only ends that row. CR LF and a lone CR count as one line break.
// Text that needs more than the memo's length is cut, and said so.
//
// Writing: the memo without its trailing blanks, row after row; a row
// without its trailing blanks is followed by
//   - nothing, when its last column holds a character (a long word, or a
//     memo laid 40 characters to a row before notes were word-wrapped):
//     the text runs on; but a line break when the row after it is blank,
//     so that the blank row's line break still counts;
//   - a blank, when the wrap ended it: the next row starts with a word that
//     would not have fitted after that blank;
//   - a line break otherwise (the writer ended the line there).
// So text -> rows -> text -> rows gives the same rows.
#pragma once

#include <cstddef>
#include <string>

namespace kestrel::app {

constexpr size_t kMemoRowWidth = 40;

// The memo's characters as text with "\n" line breaks (code page 437 both).
std::string memo_rows_to_lines(const std::string& memo);
// Text laid into rows of the memo's `length`; `cut` is set when it did not
// fit.
std::string memo_lines_to_rows(const std::string& lines, size_t length, bool& cut);

}  // namespace kestrel::app
