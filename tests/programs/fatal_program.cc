// A small program on the run-time whose inner procedure raises a fatal
// error (a subscript out of range) two calls deep with a temporary context
// switched: the scripted-run tests check its halt window, its diagnostic
// file and its exit code.
#include <cstdio>
#include <string>

#include "platform/make_platform.h"
#include "runtime/values/calls.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/device_error.h"
#include "runtime/values/program.h"
#include "runtime/values/program_end.h"
#include "runtime/values/resolve.h"

using namespace kestrel;
using values::DeclarationBuilder;
using values::Machine;
using values::OperandNumber;

int main(int argc, char** argv) {
  std::string error;
  auto set = platform::make_platform(&error);
  if (!set) {
    std::fprintf(stderr, "fatal_program: %s\n", error.c_str());
    return 255;
  }
  bool snapped = false;
  int code = values::start(set->platform(), argc, argv, [&set, &snapped](Machine& m) {
    set->set_on_exhausted([&m, &set, &snapped] {
      // The last snapshot shows where the program waited for the key.
      set->write_snapshot();
      snapped = true;
      m.restart_procedure = values::kNoOperand;  // the end of the script ends the run
      values::end_program(m, 2, values::kNormalEnd);
    });
    values::Module& global = m.add_module("FATAL");
    DeclarationBuilder g(global, true);
    OperandNumber table = g.array(DeclarationBuilder::Element::int16(), {3});
    OperandNumber index = g.int16_const(5);
    OperandNumber outer = g.procedure_record("OUTER", 1);
    OperandNumber inner = g.procedure_record("INNER", 2);
    g.finish();

    for (auto [name, record] : {std::pair{"OUTER", outer}, std::pair{"INNER", inner}}) {
      values::Module& module = m.add_module(name);
      DeclarationBuilder b(module, false);
      b.procedure_header(record, 0);
      b.finish();
    }
    m.modules[1]->entry = [inner](Machine& machine) { values::call(machine, inner, values::kProcedureFrame, {}); };
    m.modules[2]->entry = [table, index](Machine& machine) { values::subscript(machine, table, {index}); };
    global.entry = [outer](Machine& machine) { values::call(machine, outer, values::kProcedureFrame, {}); };
  });
  if (!snapped) set->write_snapshot();
  set->end_display();
  return code;
}
