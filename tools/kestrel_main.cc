// The `kestrel` tool for the address book's data files (docs/kestrel.md).
// Data goes to standard output through a checked buffer: when it cannot be
// written whole the tool says why and ends with exit code 2. Ctrl-C sets
// the flag that the commands look at between records.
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
  // No SA_RESTART: a read that waits for standard input ends at Ctrl-C.
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  std::vector<std::string> args(argv + 1, argv + argc);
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
