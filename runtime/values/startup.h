// Start-up pieces that stand on their own: the command line, the lookup of
// the options file, and the reading of the switches.
//
// Command line: control characters become blanks; the text is split at
// blanks and commas, a double quote starting a part that runs to the next
// double quote. More than 19 parts is an error. A part "/L=value" (L one of
// X V B E L S M C F, either case) sets that letter's slot (at most 78
// characters; nothing after "=" sets one blank); every other part, a
// switch without "=" included, fills the next slot not set by a switch, in
// the letter order X V B E L S M C F. The argument count is the number of
// the last filled slot.
//
// Options file: "OPTIONS.CTL" in the current directory, else in the
// directories of PATH (separated by ";", or by ":" when there is no ";").
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "runtime/values/machine.h"

namespace kestrel::values {

constexpr int kMaxCommandLineParts = 19;
constexpr size_t kMaxSwitchValue = 78;
constexpr const char* kTooManyArguments = "\r\nToo many arguments on the command line!\r\n";
constexpr const char* kDosVersionTooLow = "\r\nMust be DOS Version 2.00 or greater\r\n";
constexpr const char* kOptionsFile = "OPTIONS.CTL";

std::vector<std::string> split_command_line(const std::string& text);

struct CommandLine {
  bool too_many = false;
  Switches switches;
};
CommandLine parse_command_line(const std::string& text);

// The command text of a process's arguments: joined by blanks, a part
// that is empty or holds a blank or a comma put between double quotes.
std::string command_text(int argc, char** argv);

// The full path of the options file, or "" when there is none.
std::string find_options_file(platform::FileSystem& files, const std::string& path_variable);
// Reads the options file into the locale tables when it is there and sound;
// returns whether the tables were replaced.
bool load_options_file(Machine& m);

// The switches as the run-time reads them.
int blank_minutes(const Switches& s);         // V: 0..60, 10 when not given
bool sound_on(const Switches& s);             // B: Y on; N or blank off; on when not given
bool enhanced_keyboard(const Switches& s);    // E: Y or blank
bool manage_num_lock(const Switches& s);      // L: Y
bool diagnostic_paging(const Switches& s);    // S: off for N or blank
bool fp_exceptions_fatal(const Switches& s);  // M: Y or blank
bool stop_screen_off(const Switches& s);      // C: Y or blank
bool skip_retrace_wait(const Switches& s);    // F: Y or blank

}  // namespace kestrel::values
