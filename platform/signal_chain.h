// Handing a signal on to the handler that was in place before ours. Every
// handler this program installs for a crash signal keeps the disposition it
// replaced and ends by passing the signal on with pass_on(), so that each
// one installed earlier (the file mappings' guard, a sanitizer's report)
// still sees it, whatever order they were installed in.
#pragma once

#include <signal.h>

namespace kestrel::platform {

// Async-signal-safe. Calls the previous handler (either form); when there
// was none (default or ignored), restores the default action and raises the
// signal again, which ends the process once the signal is delivered (at
// once, or when the running handler returns for a signal it blocks).
void pass_on(const struct sigaction& previous, int sig, siginfo_t* info, void* context);

}  // namespace kestrel::platform
