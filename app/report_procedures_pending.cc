// The report and dialog procedures reached from the menu and the address
// list: PRINT_ADDR, PRINT_LABELS, SEL_COLOR, ROLO_ALL, ROLO_ONE, LABELS_CAT
// and SELDEV. Until they are written each is a real procedure of its own
// module whose code is empty, so a call returns at once.
#include "app/address_book.h"
#include "runtime/values/declaration_builder.h"

namespace kestrel::app {

namespace {

void pending(values::Machine& m, ModuleIndex index, const char* name, OperandNumber procedure) {
  values::Module& module = add_module(m, index, name);
  values::DeclarationBuilder b(module, false);
  b.procedure_header(procedure, 0);
  b.finish();
}

}  // namespace

void install_reports(values::Machine& m, AddressBook& book) {
  const Globals& g = book.g;
  pending(m, kPrintAddrModule, "PRINT_ADDR", g.PRINT_ADDR);
  pending(m, kPrintLabelsModule, "PRINT_LABELS", g.PRINT_LABELS);
  pending(m, kSelColorModule, "SEL_COLOR", g.SEL_COLOR);
  pending(m, kRoloAllModule, "ROLO_ALL", g.ROLO_ALL);
  pending(m, kRoloOneModule, "ROLO_ONE", g.ROLO_ONE);
  pending(m, kLabelsCatModule, "LABELS_CAT", g.LABELS_CAT);
  pending(m, kSelDevModule, "SELDEV", g.SELDEV);
}

}  // namespace kestrel::app
