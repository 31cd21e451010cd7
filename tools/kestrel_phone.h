// Telephone numbers from outside for the address file's phone fields,
// whose picture "(###) ###-####" holds a ten-digit number.
//
// A number is taken only when it is written as such a number: its digits
// are ten, in one group or in groups of 3, 3 and 4 or of 3 and 7 ("5552013344",
// "555-201-3344", "(555) 201 3344", "555.201.3344", "555 2013344"), optionally
// behind the country code 1 ("1 555 201 3344", "+1 (555) 201-3344",
// "1-555-201-3344", "15552013344"); between the groups only blanks, "-", ".",
// "/" and the parentheses of the area code. Anything else ("08-123 456 78",
// "+34 612 345 678", "555-1234", "555-201-3344 ext. 5") is no number of that
// picture, and the caller keeps it elsewhere instead of reshaping it.
#pragma once

#include <string>

namespace kestrel::tool {

// The ten digits ("5552013344"), or "" when `text` is no such number.
std::string pattern_phone_digits(const std::string& text);

}  // namespace kestrel::tool
