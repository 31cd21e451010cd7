// The guard over copies into and out of file mappings. Touching a page of a
// mapping that the file no longer has (someone cut the file short from
// outside) or that the system cannot find room for on the disk raises
// SIGBUS; a copy made with copy_guarded() turns that into a failed copy
// (the caller then asks the file plainly) instead of ending the program.
//
// The guard's SIGBUS handler is installed by install_mapping_guard(), before
// the first mapping is made, and passes every other SIGBUS on to the handler
// it replaced (signal_chain.h). A crash handler for SIGBUS installed after
// the guard replaces it, so such a handler must call resume_guarded_copy()
// before anything else: the guard sees its own faults first.
#pragma once

#include <cstddef>

namespace kestrel::platform {

// Installs the guard once per process; later calls do nothing.
void install_mapping_guard();

// memcpy(to, from, count); false when the copy met a page that raised SIGBUS
// (then some of the bytes may have been copied).
bool copy_guarded(char* to, const char* from, size_t count);

// Async-signal-safe. Inside a guarded copy on this thread: jumps back to
// it, which then fails, and does not return. Otherwise returns at once.
void resume_guarded_copy();

}  // namespace kestrel::platform
