// A vdir: a folder of vCard files, one address per file named after its
// UID ("UID.vcf"), the layout other contact programs share a folder in.
//
// The file name is the UID as it is when that is a safe name. Otherwise
// the bytes that are not are percent-encoded ("%2F"): '/', '%' itself (so
// that no two UIDs share a name), NUL and the other control characters,
// and a UID that is "." or ".." whole. A name still longer than
// kVdirNameLimit bytes is cut (never inside an escape or a UTF-8
// character) and ended by '-' and 16 hex digits of a 64-bit FNV-1a hash of
// the whole UID. No name holds a '/', so every file is inside the folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::tool {

constexpr size_t kVdirNameLimit = 200;  // bytes of the name before ".vcf"

// The file name (with ".vcf") of the card whose UID is `uid`; an address
// without a UID is "no-uid-N.vcf", N its record number.
std::string vdir_file_name(const std::string& uid, uint32_t record);

// The *.vcf files of `folder` that are regular files (or links to them),
// their names sorted bytewise; `error` says why the folder could not be
// read ("" when it could).
std::vector<std::string> vdir_files(const std::string& folder, std::string& error);

}  // namespace kestrel::tool
