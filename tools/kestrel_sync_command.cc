/*
 * Runs one sync from the command line. sync_command() checks the options and the address file,
 * reaches the server, waits until the address book can be opened, and then hands both sides to
 * sync_book(). The order matters: a mistake in the arguments is reported before any request is
 * made, and the address book is not held while the user is choosing a collection. Messages and
 * progress go to the error stream, and the way the run ended decides the exit code.
 */
#include "tools/kestrel_sync_command.h"

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <cstdlib>
#include <string>
#include <thread>

#include "tools/kestrel_commands.h"
#include "tools/kestrel_records.h"
#include "tools/kestrel_sync_book.h"

namespace kestrel::tool {

namespace {

constexpr int kDefaultWait = 60;  // seconds
constexpr auto kPoll = std::chrono::milliseconds(250);

// The collection the URL leads to, a book chosen at the terminal when it
// leads to several; kExitOk or the exit code after saying why not.
int reach(const Invocation& in, const SyncConnect& connect, const SyncTerminal& terminal, std::ostream& err,
          std::unique_ptr<dav::CardServer>& server) {
  dav::ConnectOptions options;
  options.url = in.option("url");
  options.user = in.option("user");
  options.password_file = in.option("password-file");
  options.environment_password = std::getenv("KESTREL_SYNC_PASSWORD");
  // The first round may end in a list of books, and the second connects to the one chosen. If that
  // URL leads to several again, the run ends with the advice to use --url instead of asking twice.
  for (int round = 0; round < 2; ++round) {
    std::vector<dav::BookInfo> books;
    dav::Result r = connect(options, server, books);
    if (!r.ok()) {
      err << "kestrel sync: " << r.message << "\n";
      return kExitUnreadable;
    }
    // A server that is set means the URL led to one collection; otherwise `books` holds the
    // choices.
    if (server != nullptr) return kExitOk;
    err << "kestrel sync: " << options.url << " holds " << books.size() << " address books:\n";
    for (size_t i = 0; i < books.size(); ++i)
      err << "  " << i + 1 << ". " << books[i].url << (books[i].name.empty() ? "" : "  " + books[i].name) << "\n";
    if (terminal.answers == nullptr || round > 0) {
      err << "kestrel sync: give the URL of one of them with --url\n";
      return kExitUnreadable;
    }
    err << "Which one (1-" << books.size() << ")? " << std::flush;
    std::string answer;
    std::getline(*terminal.answers, answer);
    char* end = nullptr;
    unsigned long n = std::strtoul(answer.c_str(), &end, 10);
    // The whole answer must be a number: "2x" leaves `end` at the x. An empty answer, also what a
    // failed read gives, needs its own test because `end` then points at the closing zero. "-1"
    // wraps round to a huge number and fails the upper bound.
    if (answer.empty() || *end != '\0' || n < 1 || n > books.size()) {
      err << "kestrel sync: no such book; give the URL of one of them with --url\n";
      return kExitUnreadable;
    }
    options.url = books[n - 1].url;
  }
  return kExitUnreadable;
}

std::string today(Session& s) {
  platform::DateTime t = s.clock().now();
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
  return text;
}

std::string counts(const SyncResult& r) {
  return "sent " + std::to_string(r.sent) + ", received " + std::to_string(r.received) + ", deleted here " +
         std::to_string(r.deleted_here) + ", deleted there " + std::to_string(r.deleted_there) + ", conflicts " +
         std::to_string(r.conflicts);
}

}  // namespace

int sync_command(const Invocation& in, std::ostream& err, const SyncConnect& connect, const SyncTerminal& terminal) {
  // The option is looked for only to be refused, before anything else is done.
  if (in.has_option("password")) {
    err << "kestrel sync: no password on the command line (others can read it there): give it in a file "
           "readable by you only (--password-file FILE), in KESTREL_SYNC_PASSWORD, or in ~/.netrc\n";
    return kExitUsage;
  }
  if (!in.has_option("url")) {
    err << "kestrel sync: --url URL is needed (the address book on the server)\n";
    return kExitUsage;
  }
  int wait = kDefaultWait;
  if (in.has_option("wait")) {
    const std::string& w = in.option("wait");
    char* end = nullptr;
    long v = std::strtol(w.c_str(), &end, 10);
    // From 0 to 86400 seconds, one day. With 0 the file is tried once, since the deadline has
    // passed by the time the first try fails.
    if (w.empty() || *end != '\0' || v < 0 || v > 86400) {
      err << "kestrel sync: --wait " << w << ": a number of seconds is needed\n";
      return kExitUsage;
    }
    wait = static_cast<int>(v);
  }
  FileArgument file = split_file_argument(in.args[0]);
  if (Session::application_file(file.name) != "ADDRESS") {
    err << "kestrel sync: " << in.args[0] << ": sync is for the address file (ADDRESS.DAT)\n";
    return kExitUsage;
  }
  {
    // Finds a missing or unusable file before the server is asked for anything. The block ends
    // this session before the sync opens its own.
    Session probe(file.directory, true);
    int code = 0;
    if (std::string why = probe.declare_existing(file.name, code); !why.empty()) {
      err << "kestrel sync: " << in.args[0] << ": " << why << "\n";
      return kExitUnreadable;
    }
  }
  std::unique_ptr<dav::CardServer> server;
  if (int code = reach(in, connect, terminal, err, server); code != kExitOk) return code;

  // The running address book holds the files: waited for, never written
  // beside.
  std::unique_ptr<AddressBookSync> book;
  // A steady clock, so setting the system time neither shortens nor lengthens the wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait);
  for (bool said = false;;) {
    // Each try starts with a new object, since a failed open() may leave the old one partly set
    // up.
    book = std::make_unique<AddressBookSync>(file.directory);
    std::string why = book->open();
    if (why.empty()) break;
    // Only a file held by another program is worth waiting for; any other reason would still be
    // there at the next try.
    if (!book->held()) {
      err << "kestrel sync: " << in.args[0] << ": " << why << "\n";
      return kExitUnreadable;
    }
    // Dropped before the sleep, so this program keeps no session on the files while it waits.
    book.reset();
    if (std::chrono::steady_clock::now() >= deadline || in.interrupted()) {
      err << "kestrel sync: " << in.args[0] << ": the address book is open in another program\n";
      return kExitUnreadable;
    }
    if (!said && terminal.progress) err << "kestrel sync: waiting up to " << wait << " s for the address book to close\n";
    said = true;
    std::this_thread::sleep_for(kPoll);
  }

  SyncOptions options;
  {
    Session clock(file.directory, true);
    options.today = today(clock);
  }
  options.new_collection = in.flag("new-collection");
  // Ctrl-C may be noticed by the command or by the book's session, so both are asked. `book` is
  // captured by reference and must stay alive until sync_book() returns.
  options.stop = [&] { return in.interrupted() || book->stop_asked(); };
  bool progressed = false;
  if (terminal.progress)
    options.progress = [&](const std::string& where) {
      // Goes back to the start of the line and erases to its end, so a shorter text leaves nothing
      // of a longer one behind.
      err << "\rkestrel sync: " << where << "\033[K" << std::flush;
      progressed = true;
    };
  SyncResult r;
  try {
    r = sync_book(*book, *server, options);
    // Also reached when the sync stopped early, since that comes back as a result and not as an
    // exception. Inside the try, so that an engine failure while closing is reported too. When
    // sync_book() itself throws, the book's destructor does the closing.
    book->close();
  } catch (const EngineFailure& failure) {
    if (progressed) err << "\n";
    err << "kestrel sync: " << failure.text() << "\n";
    return kExitUnreadable;
  }
  if (progressed) err << "\r\033[K";
  // Printed however the run stopped, because the cards already taken stay in the book.
  for (const std::string& line : book->changes()) err << line << "\n";
  for (const std::string& line : r.reports) err << "kestrel sync: " << line << "\n";
  switch (r.stop) {
    case SyncStop::None:
      err << "kestrel sync: " << counts(r) << "; in sync\n";
      // The run reached its end, yet a card not taken or not sent still gives an exit code of its
      // own, so a script can tell.
      return r.problems > 0 ? kExitProblems : kExitOk;
    case SyncStop::OtherCollection:
      err << "kestrel sync: " << in.args[0] << ": " << r.message << "; --new-collection syncs it with "
          << server->url() << " as a first sync (cards paired by UID, nothing deleted on either side)\n";
      return kExitUnreadable;
    case SyncStop::Asked:
      err << "kestrel sync: stopped by Ctrl-C after " << counts(r) << "; the next sync finishes the work\n";
      return kExitInterrupted;
    case SyncStop::Server:
      // The failed request is reported below the switch, with what was done before it.
      break;
  }
  err << "kestrel sync: " << r.message << "\n";
  err << "kestrel sync: stopped after " << counts(r) << "; what was done is kept, and the next sync finishes "
                                                           "the work\n";
  return kExitUnreadable;
}

int command_sync(const Invocation& in, std::ostream& out, std::ostream& err) {
  (void)out;  // a sync writes no data, only what it did
  SyncTerminal terminal;
  // The question is written to standard error and answered on standard input, so both must be
  // terminals. Progress needs only standard error: with input from a pipe it is still shown, but
  // nothing is asked.
  if (::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO)) terminal.answers = &std::cin;
  terminal.progress = ::isatty(STDERR_FILENO) != 0;
  return sync_command(in, err, dav::connect, terminal);
}

}  // namespace kestrel::tool
