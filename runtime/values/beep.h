// The refusal beep of the run-time's own screens: a short tone on the
// console, sounded only when switch B is Y (the sound is off by default and
// with N or blank).
#pragma once

namespace kestrel::values {

class Machine;

void beep(Machine& m);

}  // namespace kestrel::values
