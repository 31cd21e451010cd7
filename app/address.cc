// ADDRESS: the application's first procedure.
#include "app/address_book.h"

namespace kestrel::app {

// The start-up, file opening and main menu come with the application's
// procedures; until then the first procedure returns at once, which ends
// the program normally.
void ADDRESS(values::Machine&, AddressBook&) {}

}  // namespace kestrel::app
