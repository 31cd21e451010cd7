// A small program on the run-time that fills a memory table in key order
// and prints it three times: as a paged report with header and footer to
// the file LIST.TXT, to the screen ("CON"), and to the printer ("LPT1").
// It then waits for a key, so a key script can take a snapshot of the
// report on the screen. Printer trouble asks the device-error prompt. The scripted-run tests compare the file, the
// printer's bytes and the snapshot.
#include <cstdio>
#include <string>

#include "platform/make_platform.h"
#include "runtime/reports/report_declaration.h"
#include "runtime/reports/report_engine.h"
#include "runtime/reports/report_statements.h"
#include "runtime/tables/table_declaration.h"
#include "runtime/tables/table_engine.h"
#include "runtime/tables/table_statements.h"
#include "runtime/values/assign.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/device_error.h"
#include "runtime/values/program.h"
#include "runtime/values/program_end.h"
#include "runtime/values/resolve.h"

using namespace kestrel;
using values::DeclarationBuilder;
using values::Machine;
using values::OperandNumber;

namespace {

const char* const kNames[] = {"MILLER", "ADAMS", "YOUNG", "BAKER", "CLARK", "EVANS", "DAVIS"};

struct Program {
  OperandNumber ROWS, NAME, NUMBER, POSITION, TARGET, LINE, PAGE, LISTING, RECORD;
  tables::TableEngine* tables = nullptr;
  reports::ReportEngine* reports = nullptr;
};

void declare(Machine& m, Program& p) {
  values::Module& global = m.add_module("REPORTS");
  DeclarationBuilder g(global, true);
  tables::TableDeclaration rows(g, global);
  p.NAME = g.text_var(10);
  p.NUMBER = g.int16_var();
  p.ROWS = rows.end();
  p.POSITION = g.int32_var();
  p.TARGET = g.text_var(12);
  p.LINE = g.int32_var();
  p.PAGE = g.int32_var();

  reports::ReportDeclaration listing(g, global, {p.LINE, p.PAGE, p.TARGET, 6});
  p.LISTING = listing.report();
  reports::BandDeclaration header(g, global, p.LISTING, 2);
  header.at(3).text("NAMES").at(12).text("PAGE");
  header.field(p.PAGE, 3);
  header.line_end(reports::kCrLf).text("----------").line_end(reports::kCrLf);
  listing.set_header(header.end());
  reports::BandDeclaration record(g, global, p.LISTING, 1);
  record.field(p.NUMBER, 3);
  record.field(p.NAME, 10);
  record.line_end(reports::kCrLf);
  p.RECORD = record.end();
  reports::BandDeclaration footer(g, global, p.LISTING, 1);
  footer.text("LINE").field(p.LINE, 3);
  footer.line_end(reports::kCrLf);
  listing.set_footer(footer.end());
  g.finish();
  p.tables = &tables::install_table_engine(m);
  p.reports = &reports::install_report_engine(m);
}

void set_text(Machine& m, OperandNumber op, const std::string& text) {
  values::OperandDesc src = values::held_text(text);
  values::OperandDesc dst = values::resolve(m, op, values::Access::Write);
  values::assign_desc(m, src, dst);
}

void fill(Machine& m, Program& p) {
  int16_t number = 0;
  for (const char* name : kNames) {
    set_text(m, p.NAME, name);
    values::assign_literal(m, ++number, p.NUMBER);
    tables::TABLEADD(*p.tables, p.ROWS, p.NAME);
  }
}

void print_to(Machine& m, Program& p, const std::string& target) {
  set_text(m, p.TARGET, target);
  reports::REPORTOPEN(*p.reports, p.LISTING);
  tables::TABLECOUNT(*p.tables, p.ROWS);
  const int32_t count = m.int32_stack.pop();
  for (int32_t at = 1; at <= count; ++at) {
    values::assign_literal(m, static_cast<int16_t>(at), p.POSITION);
    tables::TABLEGET(*p.tables, p.ROWS, p.POSITION);
    reports::REPORTPRINT(*p.reports, p.RECORD);
  }
  reports::REPORTCLOSE(*p.reports, p.LISTING);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto set = platform::make_platform(&error);
  if (!set) {
    std::fprintf(stderr, "report_program: %s\n", error.c_str());
    return 255;
  }
  Program p;
  int code = values::start(set->platform(), argc, argv, [&set, &p](Machine& m) {
    set->set_on_exhausted([&m] { values::end_program(m, 2, values::kNormalEnd); });
    values::install_device_error_prompt(m);
    declare(m, p);
    m.global()->entry = [&p](Machine& machine) {
      fill(machine, p);
      print_to(machine, p, "LIST.TXT");
      machine.platform.console.set_cursor(1, 1);
      print_to(machine, p, "CON");
      print_to(machine, p, "LPT1");
      machine.platform.keyboard.read();
    };
  });
  set->write_snapshot();
  set->end_display();
  return code;
}
