// A small program on the run-time that names the help file "HELP.HLP" with
// the default topic "HLP_MENU" and reads keys as a field does until Esc:
// F1 opens the help window over a console of dots. A key script follows
// links and goes back with PgUp; the scripted-run test compares snapshots.
#include <cstdio>
#include <string>

#include "platform/make_platform.h"
#include "runtime/help/help_engine.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen_engine.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/program.h"
#include "runtime/values/program_end.h"

using namespace kestrel;

int main(int argc, char** argv) {
  std::string error;
  auto set = platform::make_platform(&error);
  if (!set) {
    std::fprintf(stderr, "help_program: %s\n", error.c_str());
    return 255;
  }
  int code = values::start(set->platform(), argc, argv, [&set](values::Machine& m) {
    set->set_on_exhausted([&m] { values::end_program(m, 2, values::kNormalEnd); });
    values::Module& global = m.add_module("HELPS");
    values::DeclarationBuilder g(global, true);
    const values::OperandNumber file = g.text_const("HELP");
    const values::OperandNumber topic = g.text_const("hlp_menu");
    g.finish();
    screen::ScreenEngine& screens = screen::install_screen_engine(m);
    help::HelpEngine& help = help::install_help_engine(screens);
    global.entry = [&screens, &help, file, topic](values::Machine& machine) {
      machine.platform.console.fill(1, 1, platform::kRows, platform::kCols, platform::Cell{'.', 0x07});
      help::HELPFILE(help, file, topic);
      while (screens.read_field_key() != screen::kKeyEsc) {
      }
    };
  });
  set->write_snapshot();
  set->end_display();
  return code;
}
