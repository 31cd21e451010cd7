// The address book program: finds its data directory (platform/
// data_directory.h) and goes into it, picks the platform (the terminal, or
// headless under a key script), starts the run-time and installs the
// address book.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/address_book.h"
#include "platform/data_directory.h"
#include "platform/file_table.h"
#include "platform/make_platform.h"
#include "runtime/files/data_file_format.h"
#include "runtime/values/device_error.h"
#include "runtime/values/errors.h"
#include "runtime/values/program.h"
#include "runtime/values/program_end.h"

namespace {

constexpr const char* kUsage =
    "Usage: address [--dir DIR] [/V=minutes] [/B=value] [/E=value] [/L=value]\n"
    "               [/S=value] [/M=value] [/C=value] [/F=value]\n"
    "       address -h | --help | --version\n"
    "\n"
    "The address book for a 25 x 80 text console. Its files lie in the data\n"
    "directory: DIR of --dir, else $KESTREL_DATA, else the current directory when\n"
    "it holds ADDRESS.DAT or the settings file, else $XDG_DATA_HOME/kestrel (by\n"
    "default ~/.local/share/kestrel). A data directory other than the current one\n"
    "is made on the first start and given the shipped settings, help and states.\n"
    "\n"
    "Switches (the letter in either case):\n"
    "  /V=  minutes before the screen is blanked     /B=  sound\n"
    "  /E=  enhanced keyboard                        /L=  NumLock handling\n"
    "  /S=  diagnostic paging                        /M=  floating-point errors\n"
    "  /C=  the Program Stop screen                  /F=  retrace\n"
    "\n"
    "Settings (environment):\n"
    "  KESTREL_OWNER_PASSWORD  the owner password of ADDRDEF.DAT (never printed)\n"
    "  KESTREL_WRITE_THROUGH=0 changes reach the system but are not forced to disk\n"
    "  KESTREL_DATA            the data directory\n"
    "  KESTREL_PRINTER         where printer output goes (a file, |command, @queue)\n"
    "  KESTREL_PRINTER_RAW=1   the print queue gets the report's bytes unchanged\n"
    "  KESTREL_REPORT_BYTES=utf8  report files written as UTF-8 with LF line ends\n"
    "  KESTREL_DUMP            where fatal error reports are appended (KESTREL.DMP)\n"
    "  KESTREL_SCRIPT, KESTREL_SCREEN, KESTREL_CLOCK  headless runs under a key script\n"
    "  KESVID                  video options\n"
    "\n"
    "Files (data directory):\n"
    "  ADDRESS.DAT .K01 .MEM   the addresses, their name key and their notes\n"
    "  ADDRST.DAT .K01 .K02    the states         ADDRCAT.DAT .K01  the categories\n"
    "  ADDRDEF.DAT             the settings record, shipped with the program\n"
    "  ADDRESS.JNL             the journal of a change being written\n"
    "  OPTIONS.CTL             optional locale tables   KESTREL.DMP  error reports\n"
    "\n"
    "Ctrl-C is the break key. See address(1) and kestrel(1).\n";

// --help (or -h), --version and unknown "--" arguments, answered before the
// run-time starts: the exit code, or -1 to start the program. --dir DIR (or
// --dir=DIR) is taken out of the arguments into `dir`.
int answer_command_line(std::vector<char*>& args, std::string& dir) {
  for (size_t i = 1; i < args.size(); ++i) {
    if (std::strcmp(args[i], "--dir") == 0 || std::strncmp(args[i], "--dir=", 6) == 0) {
      const bool inline_value = args[i][5] == '=';
      if (!inline_value && i + 1 >= args.size()) {
        std::fputs("address: --dir needs a directory\n", stderr);
        return 64;
      }
      dir = inline_value ? args[i] + 6 : args[i + 1];
      if (dir.empty()) {
        std::fputs("address: --dir needs a directory\n", stderr);
        return 64;
      }
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                 args.begin() + static_cast<std::ptrdiff_t>(i + (inline_value ? 1 : 2)));
      --i;
    }
  }
  for (size_t i = 1; i < args.size(); ++i) {
    char** argv = args.data();
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 ? 0 : 2;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("address %s\n", KESTREL_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 2;
    }
    if (std::strncmp(argv[i], "--", 2) == 0) {
      std::fprintf(stderr, "address: unknown option \"%s\"; \"address --help\" lists the switches\n", argv[i]);
      return 64;
    }
  }
  return -1;
}

// Whether the states table in the current directory is missing or holds no
// record (its header names no live record).
bool states_table_empty() {
  std::ifstream in(kestrel::platform::shipped_state_files()[0], std::ios::binary);
  if (!in) return true;
  kestrel::files::HeaderBytes bytes{};
  if (!in.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) return false;  // not a table: left alone
  kestrel::files::DataFileHeader header;
  if (kestrel::files::decode_header(bytes, false, 0, header) != kestrel::files::HeaderCheck::Ok) return false;
  return header.highest == 0;
}

// A person at the terminal whose states table is missing or empty is
// offered the shipped states before the screen is taken over; a scripted
// run is never asked.
void offer_shipped_states(const std::string& shipped) {
  if (shipped.empty() || std::getenv("KESTREL_SCRIPT") != nullptr) return;
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0 || !states_table_empty()) return;
  std::printf("The states table ADDRST.DAT is empty. Add the shipped states? (Y/N): ");
  std::fflush(stdout);
  char answer[16] = {};
  if (std::fgets(answer, sizeof answer, stdin) == nullptr || (answer[0] != 'y' && answer[0] != 'Y')) return;
  const std::string why = kestrel::platform::copy_shipped_states(shipped);
  if (!why.empty()) std::fprintf(stderr, "address: %s\n", why.c_str());
}

// Paths named in the environment are taken from the directory the program
// was started in, before it goes into its data directory.
void anchor_environment_paths() {
  char* start = ::getcwd(nullptr, 0);
  if (start == nullptr) return;
  for (const char* name : {"KESTREL_SCRIPT", "KESTREL_SCREEN", "KESTREL_DUMP", "KESTREL_PRINTER"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0' || *value == '/' || *value == '|' || *value == '@') continue;
    const std::string absolute = std::string(start) + "/" + value;
    ::setenv(name, absolute.c_str(), 1);
  }
  std::free(start);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrel;
  std::vector<char*> args(argv, argv + argc);
  std::string dir_option;
  if (int code = answer_command_line(args, dir_option); code >= 0) return code;
  const std::string shipped = platform::shipped_directory();
  anchor_environment_paths();
  if (std::string why = platform::enter_data_directory(
          platform::choose_data_directory(platform::data_directory_inputs(dir_option)), shipped);
      !why.empty()) {
    std::fprintf(stderr, "address: %s\n", why.c_str());
    return 255;
  }
  // The help file is looked for in the data directory, then on PATH: the
  // shipped one comes last.
  if (!shipped.empty()) {
    const char* path = std::getenv("PATH");
    const std::string extended = (path == nullptr || *path == '\0' ? std::string() : std::string(path) + ":") + shipped;
    ::setenv("PATH", extended.c_str(), 1);
  }
  offer_shipped_states(shipped);
  args.push_back(nullptr);
  std::string error;
  std::unique_ptr<platform::PlatformSet> set = platform::make_platform(&error);
  if (!set) {
    std::fprintf(stderr, "address: %s\n", error.c_str());
    return 255;
  }
  if (int code = platform::check_file_table(set.get())) return code;

  bool snapped = false;
  int exit_code = values::start(set->platform(), static_cast<int>(args.size()) - 1, args.data(),
                                [&set, &snapped](values::Machine& m) {
                                  values::install_device_error_prompt(m);
                                  set->set_on_exhausted([&m, &set, &snapped] {
                                    // The last snapshot shows where the program waited for the key.
                                    set->write_snapshot();
                                    snapped = true;
                                    m.restart_procedure = values::kNoOperand;  // the end of the script ends the run
                                    values::end_program(m, 2, values::kNormalEnd);
                                  });
                                  app::install_address_book(m);
                                });
  if (!snapped) set->write_snapshot();
  set->end_display();
  return exit_code;
}
