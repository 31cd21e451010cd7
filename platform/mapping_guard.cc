#include "platform/mapping_guard.h"

#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <cstring>

#include "platform/signal_chain.h"

namespace kestrel::platform {

namespace {

// Set only for the length of one copy on this thread.
thread_local sigjmp_buf* copy_jump = nullptr;
struct sigaction previous_bus_handler;

void on_bus_error(int sig, siginfo_t* info, void* context) {
  resume_guarded_copy();
  pass_on(previous_bus_handler, sig, info, context);
}

}  // namespace

void resume_guarded_copy() {
  if (sigjmp_buf* jump = copy_jump) siglongjmp(*jump, 1);
}

// SA_NODEFER: the handler leaves by a jump that does not restore the signal
// mask, so SIGBUS must not be blocked while it runs.
void install_mapping_guard() {
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_sigaction = on_bus_error;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    return ::sigaction(SIGBUS, &sa, &previous_bus_handler) == 0;
  }();
  (void)installed;
}

bool copy_guarded(char* to, const char* from, size_t count) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {
    copy_jump = nullptr;
    return false;
  }
  copy_jump = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);  // the handler sees the jump before the copy starts
  std::memcpy(to, from, count);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  copy_jump = nullptr;
  return true;
}

}  // namespace kestrel::platform
