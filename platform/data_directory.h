// Where the address book keeps its files, and the files shipped with the
// program, decided once at the process's start before the run-time starts.
//
// The data directory, the first that applies:
//   1. --dir DIR on the command line;
//   2. the environment variable KESTREL_DATA;
//   3. the current directory, when it holds ADDRESS.DAT or ADDRDEF.DAT
//      (either in any case);
//   4. $XDG_DATA_HOME/kestrel, or ~/.local/share/kestrel when XDG_DATA_HOME
//      is unset or not an absolute path.
// The current directory is used as it is: nothing is written there that the
// program itself does not write. Any other data directory is made when it
// is missing (with its parents) and seeded from the shipped files: the
// settings file ADDRDEF.DAT when missing, the help file ADDRESS.HLP when
// missing or different from the shipped one (it is program text, kept up
// to date), and the states table ADDRST.DAT with its key files when
// ADDRST.DAT is missing. Then the process's current directory becomes the
// data directory, so the run-time's file names (ADDRESS.DAT, ...) name its
// files.
//
// The shipped files lie in share/kestrel of the installation prefix, found
// from the executable itself (/proc/self/exe): its directory's
// KESTREL_SHARED_FROM_BIN (../share/kestrel), else ../shipped (the build
// tree: build/app/address beside build/shipped). The first that holds
// ADDRDEF.DAT is taken; none found is "".
#pragma once

#include <string>
#include <vector>

namespace kestrel::platform {

enum class DataSource { Option, Environment, Current, Home };

struct DataDirectoryInputs {
  std::string option;         // --dir DIR, "" when not given
  std::string environment;    // KESTREL_DATA
  std::string xdg_data_home;  // XDG_DATA_HOME
  std::string home;           // HOME
  std::string current;        // the current directory
  bool current_holds_book = false;
};

struct DataDirectory {
  std::string path;
  DataSource source = DataSource::Current;
};

// The rule above, without touching the disk.
DataDirectory choose_data_directory(const DataDirectoryInputs& in);

// Whether `directory` holds ADDRESS.DAT or ADDRDEF.DAT in any case.
bool holds_address_book(const std::string& directory);

// The inputs from this process's environment and current directory, with
// `option` the --dir value.
DataDirectoryInputs data_directory_inputs(const std::string& option);

// The directory of the shipped files, or "".
std::string shipped_directory();

// The files of the shipped states table.
const std::vector<std::string>& shipped_state_files();

// Makes and seeds `dir` as above (a Current directory is left alone) and
// makes it the current directory. "" or the reason it failed, in the
// system's words ("cannot make the data directory X: Permission denied").
std::string enter_data_directory(const DataDirectory& dir, const std::string& shipped);

// Copies the shipped states table over the one in the current directory
// (an empty one: the caller decides). "" or the reason.
std::string copy_shipped_states(const std::string& shipped);

}  // namespace kestrel::platform
