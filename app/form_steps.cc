#include "app/form_steps.h"

#include <optional>

#include "app/conditions.h"
#include "app/kept_addresses.h"
#include "app/search_addresses.h"
#include "runtime/files/file_statements.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen_statements.h"

namespace kestrel::app {

using namespace files;
using namespace screen;

void start_pass_through(ScreenEngine& s, const Globals& g, OperandNumber current_field) {
  TAKEFIELDS(s, g.FIRST_OF_ALL_FIELDS, g.LAST_OF_ALL_FIELDS);
  GOTOFIELD(s, current_field);
  GOTOFIELD(s);
}

void run_dialog(ScreenEngine& s, const Globals& g, const DialogKeys& keys, const std::function<void()>& before_accept,
                const std::function<bool(int field)>& on_field) {
  for (;;) {
    before_accept();
    EXITKEY(s);
    EXITKEY(s, keys.ctrl_enter);
    EXITKEY(s, keys.ctrl_esc);
    ACCEPT(s);
    if (LASTKEY(s) == kKeyCtrlEsc) return;
    if (LASTKEY(s) == kKeyCtrlEnter) {
      start_pass_through(s, g, keys.current_field);
      continue;
    }
    if (LASTFIELD(s) == 1 && LASTKEY(s) == kKeyEsc) return;
    if (!on_field(LASTFIELD(s))) return;
  }
}

bool save_step(values::Machine& m, AddressBook& book, OperandNumber file, OperandNumber first_entry_field) {
  const Globals& g = book.g;
  // The address's record number, for its entry in the companion store.
  const bool address = file == book.declared.address.file;
  const int error_before = m.error_code;
  uint32_t slot = address ? static_cast<uint32_t>(files::POINTER(book.files, file)) : 0;
  // The search file's stamps before the statement: it takes the change
  // only when it was current.
  const SearchStamps search_before = address ? address_search_stamps(book) : SearchStamps{};
  m.error_code = error_before;
  // An address's statement and its entry's change in the store are one
  // statement (kept_addresses.h); keep_address() follows a statement that
  // succeeded.
  std::optional<KeptChange> kept;
  auto save = [&] {
    if (is(m, g.ACTION, kActionAdd)) {
      ADD(book.files, file);
      kept = KeptChange::Added;
    } else if (is(m, g.ACTION, kActionChange)) {
      PUT(book.files, file);
      kept = KeptChange::Changed;
    } else if (is(m, g.ACTION, kActionDelete)) {
      DELETE(book.files, file);
      kept = KeptChange::Deleted;
    }
    if (address && kept && no_error(m)) {
      if (*kept == KeptChange::Added) slot = static_cast<uint32_t>(files::POINTER(book.files, file));
      keep_address(book, *kept, slot);
    }
  };
  if (address) ONE_STATEMENT(book.files, file, save);
  else save();
  // Once the statement has committed, the search file takes the change.
  if (address && kept && no_error(m)) note_address_search(book, search_before, slot, *kept == KeptChange::Deleted);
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
  values::assign_literal(m, kActionDone, g.ACTION);
  return false;
}

}  // namespace kestrel::app
