#include "tools/kestrel_commands.h"
namespace kestrel::tool {
int command_rebuild(const Invocation&, std::ostream&, std::ostream&) { return 0; }
int command_export(const Invocation&, std::ostream&, std::ostream&) { return 0; }
int command_import(const Invocation&, std::ostream&, std::ostream&) { return 0; }
}
