// The address book program: picks the platform (the terminal, or headless
// under a key script), starts the run-time and installs the address book.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/address_book.h"
#include "platform/file_table.h"
#include "platform/make_platform.h"
#include "runtime/values/device_error.h"
#include "runtime/values/errors.h"
#include "runtime/values/program.h"
#include "runtime/values/program_end.h"

namespace {

// Answers the informational options, or else starts the address book on a platform and ends with
// its exit code. The command line comes first, so help and version work even where no platform can
// be made. main then makes the platform, checks the file table and hands control to values::start,
// whose callback installs the error prompt, the end-of-script handler and the address book. The
// platform set and the snapped flag live in main, because both the handler and the closing steps
// use them.
constexpr const char* kUsage =
    "Usage: address [/V=minutes] [/B=value] [/E=value] [/L=value] [/S=value] [/M=value]\n"
    "               [/C=value] [/F=value]\n"
    "       address --help | --version\n"
    "\n"
    "The address book for a 25 x 80 text console. It works on the files in the\n"
    "current directory.\n"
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
    "  KESTREL_PRINTER         where printer output goes (a file or device)\n"
    "  KESTREL_DUMP            where fatal error reports are appended (KESTREL.DMP)\n"
    "  KESTREL_SCRIPT, KESTREL_SCREEN, KESTREL_CLOCK  headless runs under a key script\n"
    "  KESVID                  video options\n"
    "\n"
    "Files (current directory):\n"
    "  ADDRESS.DAT .K01 .MEM   the addresses, their name key and their notes\n"
    "  ADDRST.DAT .K01 .K02    the states         ADDRCAT.DAT .K01  the categories\n"
    "  ADDRDEF.DAT             the settings record, shipped with the program\n"
    "  OPTIONS.CTL             optional locale tables   KESTREL.DMP  error reports\n"
    "\n"
    "Ctrl-C is the break key. See address(1) and kestrel(1).\n";

// --help, --version and unknown "--" arguments, answered before the
// run-time starts: the exit code, or -1 to start the program.
int answer_command_line(int argc, char** argv) {
  // The first argument that starts with "--" decides: "--version --help" prints the version.
  // Others, such as "/V=5", are passed over here and reach values::start through argv.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      // Flushing here brings out a failed write, such as to a full disk, while the exit code can
      // still report it as 2.
      return std::fflush(stdout) == 0 ? 0 : 2;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("address %s\n", KESTREL_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 2;
    }
    // This prefix test must follow the two exact ones, or it would reject "--help" too. A bare
    // "--" also ends here.
    if (std::strncmp(argv[i], "--", 2) == 0) {
      std::fprintf(stderr, "address: unknown option \"%s\"; \"address --help\" lists the switches\n", argv[i]);
      return 64;
    }
  }
  // Exit codes are 0 or above, so -1 cannot be mistaken for one; main tests for that.
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrel;
  if (int code = answer_command_line(argc, argv); code >= 0) return code;
  std::string error;
  std::unique_ptr<platform::PlatformSet> set = platform::make_platform(&error);
  if (!set) {
    std::fprintf(stderr, "address: %s\n", error.c_str());
    return 255;
  }
  // A nonzero result ends the program with that code before the run-time starts.
  if (int code = platform::check_file_table(set.get())) return code;

  bool snapped = false;
  // The callback captures main's locals by reference; they stay valid because main waits here for
  // the run to end.
  int exit_code = values::start(set->platform(), argc, argv, [&set, &snapped](values::Machine& m) {
    values::install_device_error_prompt(m);
    set->set_on_exhausted([&m, &set, &snapped] {
      // The last snapshot shows where the program waited for the key.
      set->write_snapshot();
      // Set so that main does not write a second snapshot after the run, which would replace the
      // view of the waiting screen.
      snapped = true;
      m.restart_procedure = values::kNoOperand;  // the end of the script ends the run
      values::end_program(m, 2, values::kNormalEnd);
    });
    app::install_address_book(m);
  });
  // A run that ended without exhausting a script gets its snapshot here, before end_display.
  if (!snapped) set->write_snapshot();
  set->end_display();
  return exit_code;
}
