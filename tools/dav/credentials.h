// Where the password for a CardDAV server comes from, in this order: the
// password file the user names (a regular file of the user's own that no
// one else may read or write; its first line is the password), the
// environment (KESTREL_SYNC_PASSWORD, handed in by the caller), the entry
// for the host in the user's ~/.netrc ($HOME/.netrc: its login and
// password, or its password for the user given), and with a user but none
// of these an empty password. Nothing ever prompts, and no password is
// ever put into a message.
#pragma once

#include <string>

#include "tools/dav/card_server.h"
#include "tools/dav/connect.h"
#include "tools/dav/http_client.h"

namespace kestrel::dav {

// The password file's first line, without its line end. Unauthorized, with
// a message naming the file, when it cannot be read, is no regular file, is
// another user's, or has any group or other permission bit set:
// "kestrel sync: FILE: permissions 0644; the password file must be readable
// by its owner only (chmod 600 FILE)".
Result read_password_file(const std::string& file, std::string& password);

// The login for `host` ("dav.example.com:443") from `options`.
Result gather_login(const ConnectOptions& options, const std::string& host, Login& out);

// The first entry of a netrc file's `text` for `host` ("machine HOST", or
// "default") whose login is `user` (any login when `user` is "", any user
// when the entry names no login).
struct NetrcEntry {
  std::string login, password;
};
bool find_netrc_entry(const std::string& text, const std::string& host, const std::string& user, NetrcEntry& out);

}  // namespace kestrel::dav
