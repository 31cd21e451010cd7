// The refusal beep of the run-time's own screens: a short tone on the
// console, sounded unless switch B is N or blank (given with nothing after
// "="); like the other switches, leaving B out keeps the sound on.
#pragma once

namespace kestrel::values {

class Machine;

void beep(Machine& m);

}  // namespace kestrel::values
