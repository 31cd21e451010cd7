// The address book as a program on the run-time: its global module (the
// four files and the globals) and its procedures, installed on a machine.
//
// install_address_book() builds the global module, makes the record-file
// engine (owned by the machine), and sets the global entry, which calls the
// first procedure, ADDRESS.
#pragma once

#include "app/file_declarations.h"
#include "runtime/files/file_engine.h"
#include "runtime/values/machine.h"

namespace kestrel::app {

struct AddressBook {
  explicit AddressBook(values::Machine& m) : files(m) {}
  files::FileEngine files;
  AddressBookFiles declared;
  values::OperandNumber address_procedure = values::kNoOperand;
};

// Installs the program on `m` (which has no modules yet) and returns it; the
// machine owns it.
AddressBook& install_address_book(values::Machine& m);

// The procedures.
void ADDRESS(values::Machine& m, AddressBook& book);

}  // namespace kestrel::app
