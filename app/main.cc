// The address book program: picks the platform (the terminal, or headless
// under a key script), starts the run-time and installs the address book.
#include <cstdio>
#include <string>

#include "app/address_book.h"
#include "platform/file_table.h"
#include "platform/make_platform.h"
#include "runtime/values/device_error.h"
#include "runtime/values/errors.h"
#include "runtime/values/program.h"
#include "runtime/values/program_end.h"

int main(int argc, char** argv) {
  using namespace kestrel;
  std::string error;
  std::unique_ptr<platform::PlatformSet> set = platform::make_platform(&error);
  if (!set) {
    std::fprintf(stderr, "address: %s\n", error.c_str());
    return 255;
  }
  if (int code = platform::check_file_table(set.get())) return code;

  bool snapped = false;
  int exit_code = values::start(set->platform(), argc, argv, [&set, &snapped](values::Machine& m) {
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
