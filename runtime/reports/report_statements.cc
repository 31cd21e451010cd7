/*
 * Turns the operands of the three report statements into report or band references and hands them
 * to the engine. Each statement clears the error code before it looks at its operand, so a code
 * found afterwards comes from that statement.
 */
#include "runtime/reports/report_statements.h"

#include "runtime/values/assign.h"
#include "runtime/values/declarations.h"
#include "runtime/values/errors.h"

namespace kestrel::reports {

using values::OperandNumber;

namespace {

// `owner` is filled in by declaration_of() and must travel with the declaration, since report_at()
// looks the report up in that module.
ReportRef report_operand(ReportEngine& e, OperandNumber op, const char* statement) {
  if (op == values::kNoOperand || op == values::kNoOperandAlt) values::raise(e.machine(), statement, values::kMissingOperand);
  values::Module* owner = nullptr;
  const uint8_t* d = e.declaration_of(op, &owner);
  return e.report_at(owner, d, statement);
}

void print_band(ReportEngine& e, const BandRef& band) {
  ReportRef r;
  // report_of() comes first because it fills `r`, which the header and footer tests compare the
  // band with.
  if (!e.report_of(band, r)) {
    e.print_free(band);
  } else if (e.is_header(r, band)) {
    e.page_header(r);
  } else if (e.is_footer(r, band)) {
    e.page_footer(r);
  } else {
    e.print_detail(r, band);
  }
}

}  // namespace

void REPORTOPEN(ReportEngine& e, OperandNumber report) {
  e.machine().error_code = 0;
  e.ensure_open(report_operand(e, report, "REPORTOPEN"));
}

void REPORTPRINT(ReportEngine& e, OperandNumber band_or_value) {
  values::Machine& m = e.machine();
  m.error_code = 0;
  if (band_or_value == values::kNoOperand || band_or_value == values::kNoOperandAlt)
    values::raise(m, "REPORTPRINT", values::kMissingOperand);
  values::Module* owner = nullptr;
  const uint8_t* d = e.declaration_of(band_or_value, &owner);
  // The null test guards the type byte, as stack operands have no declaration; they are printed as
  // values.
  if (d != nullptr && d[0] == values::kBandDecl) return print_band(e, {owner, d});
  e.print_text(values::text_value(m, band_or_value));
}

void REPORTCLOSE(ReportEngine& e, OperandNumber report) {
  e.machine().error_code = 0;
  e.close(report_operand(e, report, "REPORTCLOSE"));
}

}  // namespace kestrel::reports
