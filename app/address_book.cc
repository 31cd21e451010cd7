#include "app/address_book.h"

#include <memory>

#include "runtime/values/calls.h"
#include "runtime/values/declaration_builder.h"

namespace kestrel::app {

AddressBook& install_address_book(values::Machine& m) {
  auto book = std::make_shared<AddressBook>(m);
  m.engines.push_back(book);

  values::Module& global = m.add_module("ADDRESS");
  values::DeclarationBuilder g(global, true);
  book->declared = declare_address_book_files(g, owner_password(m.platform.env));
  const int address_module = static_cast<int>(m.modules.size());
  book->address_procedure = g.procedure_record("ADDRESS", address_module);
  g.finish();

  values::Module& module = m.add_module("ADDRESS");
  values::DeclarationBuilder b(module, false);
  b.procedure_header(book->address_procedure, 0);
  b.finish();
  AddressBook* self = book.get();
  module.entry = [self](values::Machine& machine) { ADDRESS(machine, *self); };

  global.entry = [self](values::Machine& machine) {
    values::call(machine, self->address_procedure, values::kProcedureFrame, {});
  };
  return *book;
}

}  // namespace kestrel::app
