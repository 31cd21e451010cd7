/*
 * Picks the member of the old disposition's handler union by its SA_SIGINFO flag, and falls
 * through to the default action when that member holds no handler.
 */
#include "platform/signal_chain.h"

namespace kestrel::platform {

void pass_on(const struct sigaction& previous, int sig, siginfo_t* info, void* context) {
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) {
      previous.sa_sigaction(sig, info, context);
      return;
    }
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
    previous.sa_handler(sig);
    return;
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace kestrel::platform
