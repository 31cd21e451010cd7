// Steps that the menu, the forms and the picker take alike.
//
// start_pass_through(): Ctrl-Enter. TAKEFIELDS of every field, GOTOFIELD
// of the current field, then GOTOFIELD without a field: ACCEPT runs on
// through the remaining fields without waiting, as if Enter were pressed
// in each, and the form's checks still run as each field is passed.
//
// run_dialog(): the loop of a dialog (the menu, the colour choice, the
// category picker). Each turn: before_accept(), then the exit keys cleared
// and Ctrl-Enter and Ctrl-Esc set, ACCEPT. Ctrl-Esc leaves; Ctrl-Enter
// starts the pass-through; Esc on field 1 leaves; any other end goes to
// on_field(LASTFIELD), which returns false to leave.
//
// save_step(): the last field of a form. ADD, PUT or DELETE of `file` by
// ACTION (1, 2, 3). A duplicate key (40) shows its error text as the
// action message and sends the cursor back to `first_entry_field`: the
// form goes on (true). Any other error shows the Program Stop screen with
// the error text (Esc ends the program, Enter goes on). Then ACTION := 0
// and the form returns (false).
#pragma once

#include <functional>

#include "app/address_book.h"

namespace kestrel::app {

void start_pass_through(screen::ScreenEngine& s, const Globals& g, OperandNumber current_field);

// A dialog's operands for its exit keys and for the pass-through.
struct DialogKeys {
  OperandNumber ctrl_enter = values::kNoOperand, ctrl_esc = values::kNoOperand;
  OperandNumber current_field = values::kNoOperand;
};
void run_dialog(screen::ScreenEngine& s, const Globals& g, const DialogKeys& keys,
                const std::function<void()>& before_accept, const std::function<bool(int field)>& on_field);

bool save_step(values::Machine& m, AddressBook& book, OperandNumber file, OperandNumber first_entry_field);

}  // namespace kestrel::app
