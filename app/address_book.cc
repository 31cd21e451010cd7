/*
 * Builds the application on a machine: one shared object holds the engines and operand numbers,
 * the global module is declared and finished first, and the procedure groups then add their
 * modules one after another. The groups read the file and global operands from that AddressBook,
 * so these must be filled in before a group is installed. Running the machine's global entry calls
 * ADDRESS through its procedure record.
 */
#include "app/address_book.h"

#include "app/kept_addresses.h"

#include <cassert>
#include <memory>

#include "runtime/values/calls.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/picture_notation.h"

namespace kestrel::app {

namespace {

// The globals and the procedure records of the global table.
void declare_globals(values::DeclarationBuilder& g, AddressBook& book) {
  Globals& G = book.g;
  G.NOTE_LINES = book.declared.note_lines;
  G.ACTION = g.int16_var();
  G.ACTION_MESSAGE = g.text_var(30);
  G.REPORT_TARGET = g.text_var(40);
  G.SELECTED_CATEGORY = g.text_var(2);
  G.REPORT_PAGE = g.decimal_var(3, 0);
  G.REPORT_LINE = g.decimal_var(3, 0);
  G.FIRST_OF_ALL_FIELDS = g.int16_const(1);
  G.LAST_OF_ALL_FIELDS = g.int16_const(255);

  // A record names its module by index although only the global module exists at this point, so
  // the indices must agree with the order in which the modules are added later.
  G.ADDRESS = g.procedure_record("ADDRESS", kAddressModule);
  G.G_OPENFILES = g.procedure_record("G_OPENFILES", kAddressModule);
  G.SETMEMMSG = g.procedure_record("SETMEMMSG", kAddressModule);
  G.MAIN = g.procedure_record("MAIN", kMainModule);
  G.LIST_ADDR = g.procedure_record("LIST_ADDR", kListAddrModule);
  G.ADD_ADDR = g.procedure_record("ADD_ADDR", kAddAddrModule);
  G.PRINT_ADDR = g.procedure_record("PRINT_ADDR", kPrintAddrModule);
  G.PRINT_LABELS = g.procedure_record("PRINT_LABELS", kPrintLabelsModule);
  G.SEL_COLOR = g.procedure_record("SEL_COLOR", kSelColorModule);
  G.ROLO_ALL = g.procedure_record("ROLO_ALL", kRoloAllModule);
  G.ROLO_ONE = g.procedure_record("ROLO_ONE", kRoloOneModule);
  G.LIST_STATE = g.procedure_record("LIST_STATE", kListStateModule);
  G.ADD_STATE = g.procedure_record("ADD_STATE", kAddStateModule);
  G.LIST_CAT = g.procedure_record("LIST_CAT", kListCatModule);
  G.ADD_CAT = g.procedure_record("ADD_CAT", kAddCatModule);
  G.SEL_CAT = g.procedure_record("SEL_CAT", kSelCatModule);
  G.LABELS_CAT = g.procedure_record("LABELS_CAT", kLabelsCatModule);
  G.SELDEV = g.procedure_record("SELDEV", kSelDevModule);
}

}  // namespace

OperandNumber declare_picture(values::DeclarationBuilder& b, const char* notation) {
  return b.picture(values::compile_picture(notation));
}

values::Module& add_module(values::Machine& m, ModuleIndex index, const std::string& name) {
  assert(static_cast<int>(m.modules.size()) == index && "the modules are added in the order of ModuleIndex");
  (void)index;
  return m.add_module(name);
}

AddressBook& install_address_book(values::Machine& m) {
  auto book = std::make_shared<AddressBook>(m);
  // The machine's engine list shares ownership, which keeps the raw pointers and the returned
  // reference valid after this function's own shared pointer is gone.
  m.engines.push_back(book);
  book->screens = &screen::install_screen_engine(m);
  book->tables = &tables::install_table_engine(m);
  book->help = &help::install_help_engine(*book->screens);

  values::Module& global = m.add_module("ADDRESS");
  values::DeclarationBuilder g(global, true);
  book->declared = declare_address_book_files(g, owner_password(m.platform.env));
  declare_globals(g, *book);
  g.finish();

  // This order fills the indices without a gap: 1 and 2 for start-up, 3 for the list, 4 for the
  // form, 5 to 9 for the tables and 10 to 16 for the reports.
  install_start_up(m, *book);
  install_address_list(m, *book);
  install_address_form(m, *book);
  install_tables(m, *book);
  install_reports(m, *book);
  declare_kept_addresses(m, *book);

  AddressBook* self = book.get();
  global.entry = [self](values::Machine& machine) {
    values::call(machine, self->g.ADDRESS, values::kProcedureFrame, {});
  };
  return *book;
}

}  // namespace kestrel::app
