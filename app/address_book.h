// The address book as a program on the run-time: its global module (the
// four files and the globals) and its procedures, installed on a machine.
//
// install_address_book() builds the global module (the files, the globals
// through which the procedures talk to each other, and one procedure record
// per procedure), makes the record-file, screen, memory-table and help
// engines (owned by the machine), adds the procedures' modules in the order of ModuleIndex
// and sets the global entry, which calls the first procedure, ADDRESS.
//
// Every procedure is global and takes no parameters; each module is
// declared by the source of its procedure group, which keeps the operand
// numbers of the module's locals and screens in a struct owned by the
// module's code.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/file_declarations.h"
#include "app/kept_store.h"
#include "runtime/files/file_engine.h"
#include "runtime/help/help_engine.h"
#include "runtime/screen/screen_engine.h"
#include "runtime/tables/table_engine.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/machine.h"

namespace kestrel::app {

using values::OperandNumber;

// The modules, in the order they are added to the machine. ADDRESS,
// G_OPENFILES and SETMEMMSG share the first; every other procedure has one
// of its own.
enum ModuleIndex : int {
  kGlobalModule = 0,
  kAddressModule,
  kMainModule,
  kListAddrModule,
  kAddAddrModule,
  kListStateModule,
  kAddStateModule,
  kListCatModule,
  kAddCatModule,
  kSelCatModule,
  kPrintAddrModule,
  kPrintLabelsModule,
  kSelColorModule,
  kRoloAllModule,
  kRoloOneModule,
  kLabelsCatModule,
  kSelDevModule,
  kModuleCount,
};

// The values of ACTION, the hand-over between a list and its form: what the
// list asks for, and kActionDone once the form has carried it out.
enum Action : int16_t {
  kActionDone = 0,
  kActionAdd = 1,
  kActionChange = 2,
  kActionDelete = 3,
  kActionPickOne = 4,  // a list called to choose an entry: Enter hands it back with kActionDone
};

// The global module's names: the globals and the procedure records.
struct Globals {
  OperandNumber ACTION = values::kNoOperand;             // Int16: an Action
  OperandNumber ACTION_MESSAGE = values::kNoOperand;     // Text 30
  OperandNumber REPORT_TARGET = values::kNoOperand;      // Text 40: "LPT1", "CON" or a file name
  OperandNumber SELECTED_CATEGORY = values::kNoOperand;  // Text 2
  OperandNumber REPORT_PAGE = values::kNoOperand;        // Decimal 3.0
  OperandNumber REPORT_LINE = values::kNoOperand;        // Decimal 3.0
  OperandNumber NOTE_LINES = values::kNoOperand;         // 4 x Text 40 over the memo of ADDRESS

  OperandNumber ADDRESS = values::kNoOperand, G_OPENFILES = values::kNoOperand, SETMEMMSG = values::kNoOperand;
  OperandNumber MAIN = values::kNoOperand, LIST_ADDR = values::kNoOperand, ADD_ADDR = values::kNoOperand;
  OperandNumber PRINT_ADDR = values::kNoOperand, PRINT_LABELS = values::kNoOperand, SEL_COLOR = values::kNoOperand;
  OperandNumber ROLO_ALL = values::kNoOperand, ROLO_ONE = values::kNoOperand;
  OperandNumber LIST_STATE = values::kNoOperand, ADD_STATE = values::kNoOperand;
  OperandNumber LIST_CAT = values::kNoOperand, ADD_CAT = values::kNoOperand, SEL_CAT = values::kNoOperand;
  OperandNumber LABELS_CAT = values::kNoOperand, SELDEV = values::kNoOperand;

  // Every field of the open screen as a range, 1 to 255, for SHOWFIELDS and
  // TAKEFIELDS: their form without a range runs past the field list.
  OperandNumber FIRST_OF_ALL_FIELDS = values::kNoOperand, LAST_OF_ALL_FIELDS = values::kNoOperand;
};

struct AddressBook {
  explicit AddressBook(values::Machine& m) : files(m) {}
  files::FileEngine files;
  screen::ScreenEngine* screens = nullptr;
  tables::TableEngine* tables = nullptr;
  help::HelpEngine* help = nullptr;
  AddressBookFiles declared;
  Globals g;
  // The companion store beside ADDRESS.DAT (kept_addresses.h); declared
  // after the modules, opened by G_OPENFILES.
  values::Module* kept_module = nullptr;
  files::FileDeclaration kept_declared;
  std::unique_ptr<KeptStore> kept;
};

// Installs the program on `m` (which has no modules yet) and returns it; the
// machine owns it.
AddressBook& install_address_book(values::Machine& m);

// Adds the module of `index` to `m` (it must be the next one) and returns it.
values::Module& add_module(values::Machine& m, ModuleIndex index, const std::string& name);

// The procedure groups: each adds its module(s) and sets their code.
void install_start_up(values::Machine& m, AddressBook& book);    // ADDRESS, G_OPENFILES, SETMEMMSG; MAIN
void install_address_list(values::Machine& m, AddressBook& book);  // LIST_ADDR
void install_address_form(values::Machine& m, AddressBook& book);  // ADD_ADDR
void install_tables(values::Machine& m, AddressBook& book);  // LIST_STATE, ADD_STATE, LIST_CAT, ADD_CAT, SEL_CAT
void install_reports(values::Machine& m, AddressBook& book);  // PRINT_ADDR ... SELDEV

// A picture of a module, from its notation (picture_notation.h).
OperandNumber declare_picture(values::DeclarationBuilder& b, const char* notation);

// SETMEMMSG (ACTION_MESSAGE from ACTION): its code is the form's, its
// module ADDRESS's; this declares its texts in `b` and returns its code.
std::function<void(values::Machine&)> declare_SETMEMMSG(values::DeclarationBuilder& b, AddressBook& book);

}  // namespace kestrel::app
