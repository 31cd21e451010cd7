/*
 * Binds the terminal and POSIX services into one Platform.
 */
#include "platform/terminal_platform.h"

namespace kestrel::platform {

TerminalPlatform::TerminalPlatform(std::string printer, PrintBytes bytes)
    : devices_(std::move(printer), PrintQueue::System, bytes),
      platform_{console_, keyboard_, clock_, files_, signals_, env_, devices_} {
  // console_ is declared before devices_, so it outlives this pointer.
  devices_.console = &console_;
}

}  // namespace kestrel::platform
