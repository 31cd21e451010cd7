// The `kestrel` tool for the address book's data files (docs/kestrel.md).
// Data goes to standard output through a checked buffer: when it cannot be
// written whole the tool says why and ends with exit code 2 (a closed pipe
// ends it quietly through SIGPIPE). During an import, a rebuild or a sync Ctrl-C
// sets the flag that it looks at between steps.
#include <unistd.h>

#include <csignal>
#include <iostream>

#include "tools/kestrel_cli.h"
#include "tools/kestrel_output.h"
#include "tools/kestrel_records.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int) { interrupted = 1; }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A reader that stops early (kestrel export ... | head) ends the tool
  // quietly, as it ends every other command, even when the signal was
  // ignored by whoever started it.
  std::signal(SIGPIPE, SIG_DFL);
  // An import, a rebuild or a sync stops between steps at Ctrl-C; the other
  // commands keep the signal's usual effect until their session takes it
  // as the break key (kestrel_session.h). No SA_RESTART: a read of standard
  // input ends.
  if (!args.empty() && (args[0] == "import" || args[0] == "rebuild" || args[0] == "sync")) {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
  }
  kestrel::tool::FdOutput standard_output(STDOUT_FILENO);
  std::ostream out(&standard_output);
  int code = kestrel::tool::run_tool(args, out, std::cerr, &interrupted);
  std::string why = kestrel::tool::output_failure(out);
  if (!why.empty() && code != kestrel::tool::kExitUnreadable) {
    std::cerr << "kestrel: standard output: " << why << "\n";
    return kestrel::tool::kExitUnreadable;
  }
  return code;
}
