// Finding an address by any text it holds: the matching rule of the address
// list's search window (Ctrl-F) and of `kestrel query`.
//
// A needle is folded once; the text searched (code page 437 bytes, as the
// records hold them) is folded byte by byte through a table while it is
// scanned, without copying or allocating. Folding takes away case and
// accents: each letter of code page 437 becomes its lower-case letter
// without accent (E, e, É, é, è, ê, ë all fold to "e"; Æ to æ). A needle
// that has a digit and nothing but digits and the punctuation of telephone
// numbers (blank ( ) - . / +) is a number: it matches its digits in order
// with that punctuation between them skipped on both sides, so
// "415 555 0102" finds "(415) 555-0102". Any other needle matches as a run
// of folded characters. A needle matches within one piece of text (a field,
// the note, a kept value), never across two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/kept_store.h"

namespace kestrel::app {

// A letter of code page 437 folded as above; other bytes stay.
uint8_t fold_cp437(uint8_t c);

class SearchNeedle {
 public:
  SearchNeedle() = default;
  // `text` in code page 437; blanks at either end do not count.
  explicit SearchNeedle(std::string_view text);
  bool empty() const { return folded_.empty(); }
  bool is_number() const { return number_; }
  // Whether the code page 437 text holds the needle.
  bool found_in(const uint8_t* text, size_t length) const;
  bool found_in(std::string_view text) const {
    return found_in(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  // The same for text already folded (fold_cp437() byte by byte): a
  // folded text holds the needle exactly when its original does.
  bool found_in_folded(const uint8_t* text, size_t length) const;

 private:
  bool number_found_in(const uint8_t* text, size_t length) const;
  std::string folded_;  // folded, or for a number its digits
  bool number_ = false;
};

// Whether a kept entry holds the needle in a property's value (unescaped)
// or the text given for a field; the UTF-8 is transliterated to code page
// 437 for the comparison.
bool kept_entry_holds(const KeptEntry& e, const SearchNeedle& needle);

}  // namespace kestrel::app
