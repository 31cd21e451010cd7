#include "runtime/values/beep.h"

#include "runtime/values/machine.h"

namespace kestrel::values {

void beep(Machine& m) {
  const std::string& b = m.switches.slot('B');
  if (b == "Y" || b == "y") m.platform.console.beep();
}

}  // namespace kestrel::values
