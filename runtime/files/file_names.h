// Names of the disk files of a declared file. The data-file name comes from
// the declaration's name operand: trailing blanks removed, ".DAT" added when
// there is no extension, checked as a DOS name (optional drive and colon;
// components of 1 to 8 characters with an optional extension of up to 3,
// made of letters, digits and @ ! # $ % & ' ( ) - _ ` { }; "." and ".."
// allowed except last), expanded to a full path, and its extension refused
// when reserved (.MEM, .M00, .LOG, .T00, and K or I followed by a digit and a
// digit 1..9). The related files replace the extension of the full path.
#pragma once

#include <string>

namespace kestrel::files {

// 0, or 45 (invalid name). `with_extension` gets ".DAT" when none was given.
int check_dos_name(const std::string& name, std::string& with_extension);
// 0, or 66 for a reserved extension of a full path.
int check_extension(const std::string& full_path);
// The path with its extension (after the last "." of the last component)
// replaced by `extension` (".MEM", ".K01", ...).
std::string with_extension(const std::string& path, const std::string& extension);
// ".K01" for key 1, ".I0B" for index 11: two base-36 digits.
std::string key_extension(int number, bool is_index);

}  // namespace kestrel::files
