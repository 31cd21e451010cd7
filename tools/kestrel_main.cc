// The `kestrel` tool for the address book's data files (docs/kestrel.md).
#include <iostream>

#include "tools/kestrel_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kestrel::tool::run_tool(args, std::cout, std::cerr);
}
