// The address book's four data files, declared as the engine and the files
// on disk expect them:
//
//   FILE      DOS NAME       PREFIX  RECORD  KEYS  MEMO        ATTRIBUTES
//   ADDRESS   "ADDRESS.DAT"  ADD     170     1     NOTES 160   0x00A8 create, reclaim, memo
//   ADDRST    "ADDRST.DAT"   STA     17      2     -           0x00A0 create, reclaim
//   ADDRCAT   "ADDRCAT.DAT"  CAT     27      1     -           0x00A0 create, reclaim
//   ADDRDEF   "ADDRDEF.DAT"  DEF     40      0     -           0x0066 owner, encrypt, reclaim, spare
//
// All carry the record label "RECORD" and the memo label "NOTES". The
// settings file has no create attribute and so no descriptor block; its
// records and header are enciphered with the owner password, a setting of
// the installation: KESTREL_OWNER_PASSWORD in the environment, else
// kDefaultOwnerPassword, the password the shipped settings file is written
// with. It is never printed or logged.
//
// NOTE_LINES, the global array of 4 Text 40 over the memo buffer of
// ADDRESS, is declared here too, since it lies over that buffer.
#pragma once

#include <string>

#include "platform/platform.h"
#include "runtime/files/file_declaration.h"
#include "runtime/values/declaration_builder.h"

namespace kestrel::app {

constexpr const char* kDefaultOwnerPassword = "KESTREL ADR";  // 11 characters

std::string owner_password(platform::Environment& env);

struct AddressBookFiles {
  files::FileDeclaration address, states, categories, settings;
  values::OperandNumber note_lines = values::kNoOperand;
};

// Declares the four files (and NOTE_LINES) in the global table.
AddressBookFiles declare_address_book_files(values::DeclarationBuilder& global, const std::string& password);

}  // namespace kestrel::app
