#include "runtime/values/program.h"

#include <memory>
#include <string>

#include "runtime/values/calls.h"
#include "runtime/values/errors.h"
#include "runtime/values/program_end.h"
#include "runtime/values/startup.h"

namespace kestrel::values {
namespace {

void reset_state(Machine& m) {
  m.error_code = 0;
  m.compare_flag = 0;
  m.current.module = m.global();
  m.current_procedure = kNoOperand;
  m.empty_stacks();
  if (m.dump_path.empty()) m.dump_path = "KESTREL.DMP";
  if (m.screen.start_up) m.screen.start_up();
  // What start-up's look-ups left (a missing options file) is no failure of the program.
  m.platform.files.set_last_error(0, 0);
}

}  // namespace

int run_program(Machine& m, std::function<void(Machine&)> global_entry) {
  reset_state(m);
  OperandNumber restart = kNoOperand;
  for (;;) {  // the restart point
    try {
      m.current.module = m.global();
      if (restart == kNoOperand) {
        if (global_entry) global_entry(m);
      } else {
        call(m, restart, kProcedureFrame, {});
      }
      end_program(m, 0, kNormalEnd);
    } catch (const ProgramEnd& end) {
      return end.exit_code;
    } catch (const Restart& r) {
      restart = static_cast<OperandNumber>(r.procedure);
    }
  }
}

namespace {

// SIGHUP and SIGTERM end the run in order: no restart procedure, the end
// hooks close the files, exit code 128 + the signal's number.
struct EndingSignalHook {
  platform::Signals& signals;
  EndingSignalHook(platform::Signals& s, Machine& m) : signals(s) {
    signals.on_ending_signal = [&m](int sig) {
      m.restart_procedure = kNoOperand;
      end_program(m, 128 + sig, kNormalEnd);
    };
  }
  ~EndingSignalHook() { signals.on_ending_signal = nullptr; }
};

}  // namespace

int start(platform::Platform& p, int argc, char** argv, const std::function<void(Machine&)>& install) {
  auto m = std::make_unique<Machine>(p);
  EndingSignalHook ending_hook(p.signals, *m);
  load_options_file(*m);
  if (p.env.os_major_version() < 2) {
    p.devices.write("STDOUT", kDosVersionTooLow);
    return 255;
  }
  CommandLine line = parse_command_line(command_text(argc, argv));
  if (line.too_many) {
    p.devices.write("STDOUT", kTooManyArguments);
    return 255;
  }
  m->switches = line.switches;
  // The diagnostic file goes to the current directory unless KESTREL_DUMP names another place.
  if (std::string dump = p.env.get("KESTREL_DUMP"); !dump.empty()) m->dump_path = dump;
  try {
    if (install) install(*m);
  } catch (const ProgramEnd& end) {
    return end.exit_code;
  }
  Module* global = m->global();
  return run_program(*m, global ? global->entry : nullptr);
}

}  // namespace kestrel::values
