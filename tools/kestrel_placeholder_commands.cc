/*
 * Defines command_rebuild to return 0, leaving its arguments and streams untouched.
 */
#include "tools/kestrel_commands.h"
namespace kestrel::tool {
int command_rebuild(const Invocation&, std::ostream&, std::ostream&) { return 0; }
}
