// kestrel sync ADDRESS.DAT --url URL: the address book synced with an
// address book collection on a CardDAV server (kestrel_sync.h), as a
// command: the server reached through a connect function (dav::connect()
// in the program, a collection in memory in tests), the book chosen when
// the URL leads to several, the running address book waited for, and the
// summary said.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "tools/dav/connect.h"
#include "tools/kestrel_cli.h"

namespace kestrel::tool {

using SyncConnect = std::function<dav::Result(const dav::ConnectOptions&, std::unique_ptr<dav::CardServer>&,
                                              std::vector<dav::BookInfo>&)>;

// Where the command talks to its user: `answers` is the terminal to read
// the choice of a book from (null when standard input is none), `progress`
// whether standard error is a terminal (a progress line is shown there).
struct SyncTerminal {
  std::istream* answers = nullptr;
  bool progress = false;
};

int sync_command(const Invocation& in, std::ostream& err, const SyncConnect& connect, const SyncTerminal& terminal);

}  // namespace kestrel::tool
