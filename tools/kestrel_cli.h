// The command line of the `kestrel` tool: `kestrel COMMAND [OPTIONS] ARGS`,
// its help texts, and the dispatch to the commands (kestrel_commands.h).
//
// Options are "--name VALUE" or "--name=VALUE" for those that take a value
// (given again, each value is kept), "--name" for flags; "--help" is known
// everywhere; "--" ends the options; "-" is an argument. Anything the
// command does not know is a usage error (exit code 64) with the command's
// usage line.
#pragma once

#include <csignal>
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
  std::vector<std::pair<std::string, std::string>> given;  // every value option in order
  const volatile std::sig_atomic_t* interrupt = nullptr;   // set by SIGINT (kestrel_main.cc)

  bool interrupted() const { return interrupt != nullptr && *interrupt != 0; }
  std::vector<std::string> values(const std::string& name) const {
    std::vector<std::string> v;
    for (const auto& [n, value] : given)
      if (n == name) v.push_back(value);
    return v;
  }

  bool flag(const std::string& name) const { return flags.count(name) != 0; }
  std::string option(const std::string& name, const std::string& otherwise = "") const {
    auto it = options.find(name);
    return it == options.end() ? otherwise : it->second;
  }
  bool has_option(const std::string& name) const { return options.count(name) != 0; }
};

// Runs the tool; returns the exit code. `interrupt`, when given, is the
// flag the SIGINT handler sets; commands that change files stop between
// records when it is set.
int run_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const volatile std::sig_atomic_t* interrupt = nullptr);

}  // namespace kestrel::tool
