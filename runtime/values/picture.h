// Display pictures: formatting a value into the fixed-width text a field
// shows, and deformatting such a text back into the text of a value.
//
// A picture is handled as its record bytes from the display-width byte on
// (picture_record.h); pictures are written in the notation of
// picture_notation.h. Values travel as text: numbers as their digits (or the
// %.14g-style text of a Float64), dates and times as their Int32 numbers
// (dates.h).
//
// Promises: picture_format returns exactly picture_width characters for every
// record and every value text (asterisks when the value does not fit);
// picture_deformat returns a plain number ("-", digits, optional point and
// fraction, optional exponent) for the numeric, exponent, pattern and string
// classes and the decimal digits of the day or time number for the date and
// time classes. A null picture deformats as the string class. Month texts
// and "AM"/"PM" come from the locale tables.
//
// What is shown reads back as the same value: a negative number in a numeric
// picture without a sign place shows asterisks (unsigned it would read back
// as another number), and deformatting also takes a "-" or "(" that a
// floating sign left over a literal or currency place, and the picture's own
// trailing sign character, as the mark of a negative value. Time format 3
// shows "AM"/"PM" right after the minutes ("12:00AM").
#pragma once

#include <cstdint>
#include <string>

#include "runtime/values/locale.h"
#include "runtime/values/picture_notation.h"
#include "runtime/values/picture_record.h"

namespace kestrel::values {

// REQUIRES: picture points at a whole record (picture_size bytes).
std::string picture_format(const Locale& locale, const uint8_t* picture, const std::string& value_text);
std::string picture_deformat(const Locale& locale, const uint8_t* picture, const std::string& shown);

}  // namespace kestrel::values
