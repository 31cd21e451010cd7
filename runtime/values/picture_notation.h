// The source notation of pictures: how a picture is written in declarations
// and in the picture table of a data file, and its compiler to the record
// bytes of picture_record.h.
//
// Every notation starts with a class letter:
//
//   n<template>n<options>   numeric        e<template>e<options>  exponent
//   p<template>p<options>   pattern        d<format>[sep][options] date
//   t<format>[sep][options] time           s<width>               string
//
// The template of n, e and p runs up to the LAST occurrence of the class
// letter, so options (a fill character too) must not contain that letter.
// Each template character is one display position:
//
//   #      digit position (a leading zero there shows as 0)
//   z      digit position whose leading zero shows as a blank
//   \c     the character c as a literal (for a literal #, z, $, -, ...)
//   other  a literal, shown as it stands (brackets, blanks, slashes, letters)
//
// Numeric and exponent templates add:
//
//   .      the decimal point (at most one)
//   ,      a group separator; blanked left of the number when the nearest
//          digit position to its left is a z
//   -  (   before the first digit: the leading sign place, showing - or ( for
//          a negative value
//   -  )   after the last digit (numeric only): the trailing sign place
//   $      before the first digit: a currency place showing $
//   [txt]  before the first digit: currency places showing txt (with $ places,
//          7 characters at most, none of them a digit, "-" or "(")
//   E      exponent class: the exponent mark; it must be followed by + or -
//          (the exponent sign place) and one or more # (exponent digits)
//
// Anything else in a numeric or exponent template is a literal, and is
// blanked left of the number when the symbols float.
//
// Options (any order): b blank when zero (every class but s); numeric only:
// f<c> fill the leading positions with c (the sign then stays in its place),
// x sign and currency at fixed places (the sign at its place, the currency at
// the start of the field, everything else left of the number blank),
// k symbols stay where the template puts them (no floating), c decimal comma
// (',' is the point and '.' the group separator). Without f, x or k the sign
// and currency float: they are written just left of the number and every
// position further left shows a blank.
//
// Date formats (separator default "/", "," for 3 and 4, "-" for 7 and 8;
// formats 11 and 12 take none); N is a name area of blanks:
//
//   1 ##/##/##  month, day, year        7  ##-NNN-##    day, month, year
//   2 ##/##/####                        8  ##-NNN-####
//   3 NNN ##,####  month day, year      9  ##/##/##     year, month, day
//   4 NNNNNNNNN ##, ####                10 ####/##/##
//   5 ##/##/##  day, month, year        11 ######       yymmdd
//   6 ##/##/####                        12 ########     yyyymmdd
//
// Time formats (separator default ":"): 1 ##:## (hours, minutes),
// 2 #### (hhmm), 3 ##:##NN (12-hour, "AM"/"PM" in the name area),
// 4 ##:##:## (hours, minutes, seconds).
//
// Examples (value -> shown):
//   "p(###) ###-####p"  5551234567 -> "(555) 123-4567", 1234567 -> "(000) 123-4567"
//   "nzzz,zz#n"         1234 -> "  1,234", 0 -> "      0", 1234567 -> "*******"
//   "n-$zzz,zz#.##n"    -1234.5 -> "  $-1,234.50", 12 -> "      $12.00"
//   "nzz#.##-nf*"       -3.5 -> "**3.50-"
//   "n(zz#)n"           -12 -> " (12)"
//   "e-#.###E+##e"      -1234.5 -> "-1.235E+03"
//   "d1/"  69039 -> " 1/05/90"     "d3"  69039 -> "JAN 05,1990"     "d12" 69039 -> "19900105"
//   "t1"   1 -> "24:00"            "t3"  1 -> "12:00AM"             "s15" a text cut or padded to 15
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::values {

// The record bytes (width byte first) for a picture notation, or an empty
// vector when the notation is not valid.
std::vector<uint8_t> compile_picture(const std::string& notation);

}  // namespace kestrel::values
