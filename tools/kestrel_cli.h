// The command line of the `kestrel` tool: `kestrel COMMAND [OPTIONS] ARGS`,
// its help texts, and the dispatch to the commands (kestrel_commands.h).
//
// Options are "--name VALUE" or "--name=VALUE" for those that take a value,
// "--name" for flags; "--help" is known everywhere. Anything the command does
// not know is a usage error (exit code 64) with the command's usage line.
#pragma once

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace kestrel::tool {

struct Invocation {
  std::string command;
  std::vector<std::string> args;
  std::map<std::string, std::string> options;
  std::set<std::string> flags;

  bool flag(const std::string& name) const { return flags.count(name) != 0; }
  std::string option(const std::string& name, const std::string& otherwise = "") const {
    auto it = options.find(name);
    return it == options.end() ? otherwise : it->second;
  }
  bool has_option(const std::string& name) const { return options.count(name) != 0; }
};

// Runs the tool; returns the exit code.
int run_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kestrel::tool
