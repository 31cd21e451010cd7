// The companion store (app/kept_store.h) as the tool's commands use it: on
// a session of its own in the address book's folder, and its check and
// rebuild against ADDRESS.DAT.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/kept_store.h"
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

// The session that a tool's store runs on: made before the store.
struct KeptStoreSession {
  std::unique_ptr<Session> session;
};

class KeptStore : private KeptStoreSession, public app::KeptStore {
 public:
  // `directory` holds the address book; a read-only store never creates or
  // changes a file.
  KeptStore(const std::string& directory, bool read_only);
  Session& session() { return *KeptStoreSession::session; }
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
