// The process's file table: the run-time keeps many files open at once
// (data, key and memo files, reports, the help file) and needs room for at
// least kMinOpenFiles of them.
#pragma once

namespace kestrel::platform {

class PlatformSet;

constexpr int kMinOpenFiles = 255;
constexpr char kFileTableMessage[] = "\r\nUNABLE TO ALLOCATE FILE TABLE\r\n";
constexpr int kFileTableExitCode = 255;

// Raises the limit on open files to at least n; false when the system
// refuses.
bool ensure_open_file_limit(int n);

// The start-up check: 0 when the table holds kMinOpenFiles files; otherwise
// gives the terminal back (when `set` is given), writes kFileTableMessage to
// standard output and returns kFileTableExitCode, with which the program
// must end.
int check_file_table(PlatformSet* set = nullptr);

}  // namespace kestrel::platform
