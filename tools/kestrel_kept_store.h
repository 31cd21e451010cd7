// The companion store (app/kept_store.h) as the tool's commands use it,
// and its check and rebuild against ADDRESS.DAT.
//
// A command that changes addresses (import, the vdir import, sync) runs the
// store on the session of ADDRESS.DAT, joined to it (KeptStore(Session&)):
// one engine, one journal, and one_statement() makes an address's ADD, PUT
// or DELETE and its entry's change one statement (one record of
// ADDRESS.JNL: a crash leaves both or neither, and the next OPEN of
// ADDRESS.DAT replays both). A command that only reads addresses runs the
// store on a session of its own in the folder (KeptStore(directory)),
// joined to ADDRESS.DAT all the same, which it never opens there: the
// store's OPEN replays (or, beside a living writer, reads) what
// ADDRESS.JNL holds for it first, so no reader misses a statement that
// lives in the address file's journal; a reader that may not write and
// finds one a crash left gets the failure of that replay instead of an
// entry without its address.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/kept_store.h"
#include "runtime/values/module_scope.h"
#include "tools/kestrel_session.h"
#include "tools/kestrel_vcard.h"

namespace kestrel::tool {

using app::kept_entry_belongs;
using app::KeptEntry;
using app::kKeptPiece;
using app::kKeptStoreName;
using app::UidSource;
using app::decode_kept;
using app::encode_kept;
using app::parse_kept_line;

// The session that a tool's store runs on, and the store's declaration in
// it: made before the store.
struct KeptStoreSession {
  KeptStoreSession(const std::string& directory, bool read_only);
  explicit KeptStoreSession(Session& address);
  std::unique_ptr<Session> own;  // a session of its own, or none
  Session* session = nullptr;    // the one it runs on
  files::FileDeclaration decl;
  files::OpenFile* address = nullptr;  // on the address file's session: that file
  std::unique_ptr<values::ModuleScope> declaring;  // the store's module, while the store is made
};

class KeptStore : private KeptStoreSession, public app::KeptStore {
 public:
  // On a session of its own: `directory` holds the address book; a
  // read-only store never creates or changes a file.
  KeptStore(const std::string& directory, bool read_only);
  // On the session of ADDRESS.DAT (its target, open before the store's
  // OPEN when addresses are to change), joined to it.
  KeptStore(Session& address, bool read_only);
  Session& session() { return *KeptStoreSession::session; }

  // "Write this address record and this store entry as one statement":
  // runs `body`, which makes the address's ADD, PUT or DELETE on the
  // session's file (files::ADD and the like, on session().target()) and
  // the store's put(), put_new() or remove() for it, as one statement of
  // the engine (files::ONE_STATEMENT): one journal record, one sync with
  // write-through. A fatal error inside body (EngineFailure) leaves none of
  // it on the disk; statements that return an error code wrote nothing.
  // On a store of its own session there is no address statement to join:
  // body runs as it is.
  void one_statement(const std::function<void()>& body);
};

// For "kestrel check ADDRESS.DAT" (the session's file): the store's own
// files and its entries against the live addresses, one line per problem.
void check_kept_store(Session& address, const std::string& directory, std::vector<std::string>& problems);
// For "kestrel rebuild ADDRESS.DAT", after the address file's keys: the
// store's own files mended and its keys built, the entries of addresses
// that no longer exist removed (sync records stay), and every address
// without an entry given one with a new UID. "" or why it failed.
std::string rebuild_kept_store(const std::string& directory, std::ostream& out);

}  // namespace kestrel::tool
