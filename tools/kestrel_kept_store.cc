#include "tools/kestrel_kept_store.h"

#include "app/kept_store.h"
#include "runtime/files/file_statements.h"

namespace kestrel::tool {

// The store on a session of its own, which joins it to ADDRESS.DAT
// (Session::joined_to()).
KeptStoreSession::KeptStoreSession(const std::string& directory, bool read_only)
    : own(std::make_unique<Session>(directory, read_only)), session(own.get()) {
  own->declare_own(kKeptStoreName, app::declare_kept_store);
  decl = own->target().decl;
}

// The store declared in a module of its own on the address file's session.
KeptStoreSession::KeptStoreSession(Session& address_session)
    : session(&address_session), address(address_session.target().file) {
  values::Module& module = address_session.machine().add_module("ADDRKEPT");
  // Local to its module: the session's global operands stay as they are.
  values::DeclarationBuilder b(module, false);
  decl = app::declare_kept_store(b);
  b.finish();
  declaring = std::make_unique<values::ModuleScope>(address_session.machine(), &module);
}

KeptStore::KeptStore(const std::string& directory, bool read_only)
    : KeptStoreSession(directory, read_only),
      app::KeptStore(KeptStoreSession::session->engine(), KeptStoreSession::decl, read_only) {}

KeptStore::KeptStore(Session& address_session, bool read_only)
    : KeptStoreSession(address_session),
      app::KeptStore(KeptStoreSession::session->engine(), KeptStoreSession::decl, read_only) {
  declaring.reset();
  join(*address);
}

void KeptStore::one_statement(const std::function<void()>& body) {
  if (own != nullptr) {
    body();
    return;
  }
  files::ONE_STATEMENT(KeptStoreSession::session->engine(), KeptStoreSession::session->target().decl.file, body);
}

}  // namespace kestrel::tool
