/*
 * Sounds the console's beep when the machine's switches leave sound on.
 */
#include "runtime/values/beep.h"

#include "runtime/values/machine.h"
#include "runtime/values/startup.h"

namespace kestrel::values {

void beep(Machine& m) {
  if (sound_on(m.switches)) m.platform.console.beep();
}

}  // namespace kestrel::values
