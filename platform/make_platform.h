// The platform a run uses, chosen from the environment:
//
//   KESTREL_SCRIPT set   headless: a memory console, the keyboard fed from
//                        that key script (docs/scripting.md), the clock fixed
//                        at KESTREL_CLOCK ("YYYY-MM-DD HH:MM:SS") when set
//                        (else the system clock), snapshots to the file
//                        KESTREL_SCREEN (appended; standard output when
//                        unset); POSIX files, environment, signals, devices
//   otherwise            the terminal (terminfo) with the same POSIX services;
//                        standard input and output must be a terminal
//
// KESTREL_PRINTER names where printer output goes, KESTREL_PRINTER_RAW=1
// sends the print queue the report's bytes unchanged (posix_devices.h).
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace kestrel::platform {

// nullptr when the platform cannot be set up (a script that cannot be read
// or does not parse, a KESTREL_CLOCK not in its form, no usable terminal);
// the reason goes to *error, or to standard error when error is null.
std::unique_ptr<PlatformSet> make_platform(std::string* error = nullptr);

// The headless set for a script given as text (what make_platform builds
// for KESTREL_SCRIPT); `clock` empty for the system clock, `screen_file`
// empty for standard output. nullptr with *error on a bad script or clock.
std::unique_ptr<PlatformSet> make_headless_platform(const std::string& script, const std::string& clock,
                                                    const std::string& screen_file, std::string* error);

}  // namespace kestrel::platform
