#include "tools/kestrel_kept_store.h"

#include "app/kept_store.h"

namespace kestrel::tool {

namespace {

std::unique_ptr<Session> store_session(const std::string& directory, bool read_only) {
  auto s = std::make_unique<Session>(directory, read_only);
  s->declare_own(kKeptStoreName, app::declare_kept_store);
  return s;
}

}  // namespace

KeptStore::KeptStore(const std::string& directory, bool read_only)
    : KeptStoreSession{store_session(directory, read_only)},
      app::KeptStore(KeptStoreSession::session->engine(), KeptStoreSession::session->target().decl, read_only) {}

}  // namespace kestrel::tool
