// What a data file says about itself: its 85-byte header and, for a file
// written with the create attribute, the descriptor block behind it (field,
// key and picture descriptors). The bytes are decoded with the record-file
// engine's own header functions; owner files are deciphered with the owner
// password. From a description the tool declares a file that the engine
// then opens and checks like any declared file.
//
// Descriptor block, from offset 85 (enciphered in owner files, except the
// length words of the pictures):
//   field (27 bytes)      0 type code, 1 name (16), 17 offset (2), 19 length (2),
//                         21 four bytes 0, 25 picture number (2, 1-based, 0 none)
//   key (19 bytes)        0 component count, 1 name (16), 17 flags, 18 key length,
//                         then per component (6 bytes): 0 type code,
//                         1 field number (2), 3 offset (2), 5 length
//   picture               2 bytes text length + 1, the text, a zero byte
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "runtime/files/data_file_format.h"
#include "runtime/files/file_declaration.h"
#include "runtime/values/declaration_builder.h"

namespace kestrel::tool {

struct FieldDescriptor {
  uint8_t type = 3;
  std::string name;
  uint16_t offset = 0, length = 0, picture = 0;
};

struct ComponentDescriptor {
  uint8_t type = 3;
  uint16_t field = 0, offset = 0;
  uint8_t length = 0;
};

struct KeyDescriptor {
  std::string name;
  uint8_t flags = 0, length = 0;
  std::vector<ComponentDescriptor> components;
};

struct FileDescription {
  files::DataFileHeader header;
  bool has_descriptors = false;  // the create attribute: the block is there
  std::vector<FieldDescriptor> fields;
  std::vector<KeyDescriptor> keys;
  std::vector<std::string> pictures;
};

// Reads the header and, with the create attribute, the descriptors of the
// data file `name`. Returns 0, the file system's code when it cannot be
// opened, 36 ("INVALID DATA FILE") for a short header, a wrong signature or
// an owner checksum that does not match, or 47 ("INVALID RECORD
// DECLARATION") for a descriptor block that cannot be read whole.
int read_description(platform::FileSystem& fs, const std::string& name, const std::string& password,
                     FileDescription& out);

// Declares the described file under `dos_name`. "" on success, else why the
// description cannot be declared (fields that do not lie one after another,
// a field or memo of length 0, a key over an unknown field).
std::string declare_described(values::DeclarationBuilder& b, const FileDescription& d, const std::string& dos_name,
                              const std::string& password, files::FileDeclaration& out);

// "" when the header is free; else what holds it: the locked bit or a
// non-zero busy word, which make every reader through the engine wait.
std::string held_mark(const FileDescription& d);

// The descriptor type code's name ("text", "pictured text", ...).
const char* type_code_name(uint8_t code);
// Trailing blanks removed.
std::string trimmed(const std::string& s);

}  // namespace kestrel::tool
