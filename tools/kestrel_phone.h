// Telephone numbers from outside for the address file's phone fields,
// whose picture "(###) ###-####" holds a North American number: a
// three-digit area code that does not begin with 0 or 1, then seven digits.
//
// A number goes through that picture only when it is plainly such a number:
//   - behind the country code 1 or +1, ten digits in one group or in groups
//     of 3, 3 and 4 or of 3 and 7 ("+1 (555) 201-3344", "1-555-201-3344",
//     "15552013344", "+1 555 2013344");
//   - without it, ten digits in the groups 3, 3 and 4 ("555-201-3344",
//     "(555) 201-3344", "555.201.3344", "555 201 3344");
// and in both cases an area code beginning with 2 to 9. Between the groups
// only blanks, "-", ".", "/" and the parentheses of the area code. Any other
// number ("030 7654321", "08-123 456 78", "+34 612 345 678", "9876543210",
// "555-1234", "555-201-3344 ext. 5") is no number of that picture: the
// caller keeps it as written instead of reshaping it.
//
// A phone text without a digit other than 0 (blank, or the "(000) 000-0000"
// the picture shows for an empty field) is no number at all.
#pragma once

#include <string>

namespace kestrel::tool {

// The ten digits ("5552013344"), or "" when `text` is no such number.
std::string pattern_phone_digits(const std::string& text);

// True when `text` holds a digit other than 0.
bool holds_phone_number(const std::string& text);

}  // namespace kestrel::tool
