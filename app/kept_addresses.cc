#include "app/kept_addresses.h"

#include "app/memo_text.h"
#include "platform/cp437.h"
#include "runtime/values/assign.h"
#include "runtime/values/module_scope.h"
#include "runtime/values/resolve.h"

namespace kestrel::app {

namespace {

std::string trimmed(const std::string& s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// A turn of the store: its operands are its own module's, and the memory
// its files hold is its own, not counted against the program's (the free
// memory the screens show stays as it was). The error code the program
// had is given back.
class StoreTurn {
 public:
  explicit StoreTurn(AddressBook& book)
      : m_(book.files.machine()), scope_(m_, book.kept_module), held_(m_.held_bytes), error_(m_.error_code) {}
  ~StoreTurn() {
    m_.held_bytes = held_;
    m_.error_code = error_;
  }
  StoreTurn(const StoreTurn&) = delete;
  StoreTurn& operator=(const StoreTurn&) = delete;

 private:
  values::Machine& m_;
  values::ModuleScope scope_;
  int64_t held_;
  int error_;
};

}  // namespace

void declare_kept_addresses(values::Machine& m, AddressBook& book) {
  values::Module& module = m.add_module("ADDRKEPT");
  // Local to its module: the program's global operands stay as they are.
  values::DeclarationBuilder b(module, false);
  files::FileDeclaration decl = declare_kept_store(b);
  b.finish();
  book.kept_module = &module;
  book.kept_declared = decl;
}

bool open_kept_addresses(AddressBook& book) {
  files::OpenFile& address = book.files.file(book.declared.address.file, "ERROR IN OPEN");
  StoreTurn turn(book);
  if (book.kept == nullptr) book.kept = std::make_unique<KeptStore>(book.files, book.kept_declared, false);
  book.kept->join(address);
  return book.kept->open().empty();
}

std::map<std::string, std::string> address_values(AddressBook& book) {
  values::Machine& m = book.files.machine();
  const files::FileDeclaration& d = book.declared.address;
  files::OpenFile& f = book.files.file(d.file, "ERROR IN OPEN");
  std::map<std::string, std::string> out;
  for (const auto& [name, op] : d.fields) {
    values::OperandDesc desc = values::resolve(m, op, values::Access::Read);
    if (!values::is_text_kind(desc.kind)) {
      out[name] = trimmed(values::text_value(m, op));
      continue;
    }
    out[name] = platform::cp437_to_utf8(trimmed(std::string(reinterpret_cast<const char*>(desc.storage), desc.length)));
  }
  if (f.memo.buffer != nullptr) {
    std::string lines = memo_rows_to_lines(std::string(reinterpret_cast<const char*>(f.memo.buffer), f.memo.length));
    out["NOTES"] = platform::cp437_to_utf8(lines);
  }
  return out;
}

void keep_address(AddressBook& book, KeptChange change, uint32_t address) {
  KeptStore* store = book.kept.get();
  if (store == nullptr || !store->exists() || address == 0) return;
  // The address's values first, in the program's own module.
  std::map<std::string, std::string> now = change == KeptChange::Deleted ? std::map<std::string, std::string>{} : address_values(book);
  StoreTurn turn(book);
  switch (change) {
    case KeptChange::Added: {
      // A slot the address book reused after a delete may still hold the
      // old address's entry: it gives way.
      KeptEntry e;
      e.address = address;
      e.uid = store->new_uid();
      e.stored = now;
      store->put(e);
      break;
    }
    case KeptChange::Changed: {
      KeptEntry e;
      if (!store->find(address, e)) break;
      bool dropped = false;
      for (auto it = e.original.begin(); it != e.original.end();) {
        auto stored = e.stored.find(it->first);
        std::string before = stored == e.stored.end() ? "" : stored->second;
        if (now[it->first] != before) {
          it = e.original.erase(it);
          dropped = true;
        } else {
          ++it;
        }
      }
      if (dropped) store->put(e);
      break;
    }
    case KeptChange::Deleted:
      store->remove(address);
      break;
  }
}

}  // namespace kestrel::app
