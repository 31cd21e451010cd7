// Reaching a user's address book on a CardDAV server: the credentials
// gathered from where the user keeps them, the transport rule (plain HTTP
// only to this machine's loopback, HTTPS with the system's certificates
// anywhere else) and the collection found from whatever URL was given (the
// collection itself, a server root through /.well-known/carddav, or a
// principal through current-user-principal and addressbook-home-set).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/dav/card_server.h"

namespace kestrel::dav {

struct ConnectOptions {
  std::string url;
  std::string user;           // "" when none was given
  std::string password_file;  // "" when none was given; must be readable by its owner only
  // The password from the environment (KESTREL_SYNC_PASSWORD), null when
  // it is not set. Without a password file or this, the user's ~/.netrc
  // is asked for the host; with a user and no password anywhere, the user
  // is sent with an empty password. Nothing ever prompts.
  const char* environment_password = nullptr;
};

struct BookInfo {
  std::string url;   // the collection's absolute URL
  std::string name;  // its display name, "" when it has none
};

// On success `server` speaks to the one address book the URL leads to.
// When it leads to several, `server` stays empty and `books` lists them
// (the caller asks which one and connects again with its URL). A failure
// gives its Outcome with a message for the user (NotAddressBook when the
// URL holds no address book; Unauthorized for a password file with the
// wrong permissions or a login the server refuses). No password is ever
// written into a message.
Result connect(const ConnectOptions& options, std::unique_ptr<CardServer>& server, std::vector<BookInfo>& books);

}  // namespace kestrel::dav
