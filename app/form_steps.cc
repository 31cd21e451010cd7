/*
 * Sends file changes and field movement through the engines for the forms, with ACTION choosing
 * the statement and, once 0, telling the calling list that the form finished.
 */
#include "app/form_steps.h"

#include "app/conditions.h"
#include "runtime/files/file_statements.h"
#include "runtime/screen/screen_statements.h"

namespace kestrel::app {

using namespace files;
using namespace screen;

void start_pass_through(ScreenEngine& s, const Globals& g, OperandNumber current_field) {
  TAKEFIELDS(s, g.FIRST_OF_ALL_FIELDS, g.LAST_OF_ALL_FIELDS);
  GOTOFIELD(s, current_field);
  GOTOFIELD(s);
}

bool save_step(values::Machine& m, AddressBook& book, OperandNumber file, OperandNumber first_entry_field) {
  const Globals& g = book.g;
  if (is(m, g.ACTION, 1)) {
    ADD(book.files, file);
  } else if (is(m, g.ACTION, 2)) {
    PUT(book.files, file);
  } else if (is(m, g.ACTION, 3)) {
    DELETE(book.files, file);
  }
  // Tested before the general error check, which would otherwise stop the program for a duplicate.
  // ACTION keeps its value here, so completing the form again retries the same statement.
  if (error_is(m, values::kDuplicateKey)) {
    values::error_text(m);
    values::pop_text_into(m, g.ACTION_MESSAGE);
    GOTOFIELD(*book.screens, first_entry_field);
    return true;
  }
  if (!no_error(m)) {
    values::error_text(m);
    values::stop_with(m, values::kTextTop);
  }
  values::assign_literal(m, 0, g.ACTION);
  return false;
}

}  // namespace kestrel::app
