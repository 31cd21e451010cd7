// The tool's commands. Each takes the parsed command line, writes its
// result to `out` and its complaints to `err`, and returns the exit code
// (kestrel_records.h).
#pragma once

#include <ostream>

#include "tools/kestrel_cli.h"

namespace kestrel::tool {

int command_info(const Invocation& in, std::ostream& out, std::ostream& err);
int command_dump(const Invocation& in, std::ostream& out, std::ostream& err);
int command_check(const Invocation& in, std::ostream& out, std::ostream& err);
int command_rebuild(const Invocation& in, std::ostream& out, std::ostream& err);
int command_create(const Invocation& in, std::ostream& out, std::ostream& err);
int command_export(const Invocation& in, std::ostream& out, std::ostream& err);
int command_query(const Invocation& in, std::ostream& out, std::ostream& err);
int command_import(const Invocation& in, std::ostream& out, std::ostream& err);
int command_settings(const Invocation& in, std::ostream& out, std::ostream& err);
int command_sync(const Invocation& in, std::ostream& out, std::ostream& err);
int command_help_build(const Invocation& in, std::ostream& out, std::ostream& err);
int command_help_show(const Invocation& in, std::ostream& out, std::ostream& err);

// A FILE argument split into its folder and its DOS name.
struct FileArgument {
  std::string directory;  // "." when none was given
  std::string name;       // e.g. "ADDRESS.DAT"; ".DAT" added when there is no extension
};
FileArgument split_file_argument(const std::string& path);

}  // namespace kestrel::tool
