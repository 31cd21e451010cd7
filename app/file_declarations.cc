/*
 * Describes the address book's record layouts and keys to the file engine through chained builder
 * calls, each chain ending in done(). The password is resolved separately and passed in, so the
 * declaring code never reads the environment. The address file must be declared before the note
 * lines, because their array is placed at its memo offset.
 */
#include "app/file_declarations.h"

namespace kestrel::app {

using files::declare_file;
using files::kCreate;
using files::kEncrypt;
using files::kMemo;
using files::kOwner;
using files::kReclaim;
using files::kSpare;

std::string owner_password(platform::Environment& env) {
  std::string p = env.get("KESTREL_OWNER_PASSWORD");
  // A variable set to nothing counts as not set, so an empty password is never returned.
  return p.empty() ? kDefaultOwnerPassword : p;
}

AddressBookFiles declare_address_book_files(values::DeclarationBuilder& b, const std::string& password) {
  AddressBookFiles f;
  // The name key admits duplicates, so people with equal names can coexist; browsing tells them
  // apart by record number. Each phone picture holds 14 characters, giving 132 + 2 x 14 + 5 x 2 =
  // 170 bytes.
  f.address = declare_file(b, "ADDRESS.DAT", "ADD")
                  .attributes(kCreate | kReclaim | kMemo)
                  .record_label("RECORD")
                  .memo_label("NOTES")
                  .text("ADD:FULL_NAME", 30)
                  .text("ADD:LAST_NAME", 20)
                  .text("ADD:ADDRESS1", 25)
                  .text("ADD:ADDRESS2", 25)
                  .text("ADD:CITY", 20)
                  .text("ADD:STATE", 2)
                  .text("ADD:ZIP", 10)
                  .pictured("ADD:HPHONE", "p(###) ###-####p")
                  .pictured("ADD:WPHONE", "p(###) ###-####p")
                  .text("ADD:CAT_ABBR1", 2)
                  .text("ADD:CAT_ABBR2", 2)
                  .text("ADD:CAT_ABBR3", 2)
                  .text("ADD:CAT_ABBR4", 2)
                  .text("ADD:CAT_ABBR5", 2)
                  .memo("NOTES", 160)
                  .key("ADD:NAME_KEY", files::kKeyDuplicates | files::kKeyNoCase, {"ADD:LAST_NAME", "ADD:FULL_NAME"})
                  .done();
  // Neither key admits duplicates, so a repeated name or abbreviation makes ADD or PUT fail with
  // the duplicate-key error that save_step() handles.
  f.states = declare_file(b, "ADDRST.DAT", "STA")
                 .attributes(kCreate | kReclaim)
                 .record_label("RECORD")
                 .memo_label("NOTES")
                 .text("STA:STATE_NAME", 15)
                 .text("STA:STATE_ABBR", 2)
                 .key("STA:NAME_KEY", files::kKeyNoCase, {"STA:STATE_NAME"})
                 .key("STA:ABBR_KEY", files::kKeyNoCase, {"STA:STATE_ABBR"})
                 .done();
  f.categories = declare_file(b, "ADDRCAT.DAT", "CAT")
                     .attributes(kCreate | kReclaim)
                     .record_label("RECORD")
                     .memo_label("NOTES")
                     .text("CAT:CAT_ABBR", 2)
                     .text("CAT:CATEGORY", 25)
                     .key("CAT:KEY_CAT_ABBR", files::kKeyNoCase, {"CAT:CAT_ABBR"})
                     .done();
  f.settings = declare_file(b, "ADDRDEF.DAT", "DEF")
                   .attributes(kOwner | kEncrypt | kReclaim | kSpare)
                   .record_label("RECORD")
                   .memo_label("NOTES")
                   .owner(password)
                   .text("DEF:HEADING", 35)
                   .int32("DEF:SPARE")
                   .text("DEF:COLOR_MODE", 1)
                   .done();
  // 4 lines x 40 characters cover the 160-character memo exactly; change both sizes together.
  f.note_lines = b.array_at(f.address.memo_offset, values::DeclarationBuilder::Element::text(40), {4});
  return f;
}

}  // namespace kestrel::app
