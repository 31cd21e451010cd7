// Mailing labels of six lines: LABELS_CAT for the addresses of the
// category SEL_CAT chose, through the print run, and PRINT_LABELS for the
// name highlighted in the address list, straight to the printer.
#include <memory>

#include "app/conditions.h"
#include "app/print_run.h"

namespace kestrel::app {

using namespace reports;
using values::DeclarationBuilder;
using values::Machine;

namespace {

// Prints mailing labels in two ways that share one set of declarations and one band.
// declare_labels makes the work variables, the reports and the label band, and install_procedure
// keeps the resulting struct for the module's code. LABELS_CAT hands run_print a category test, a
// line builder and a print step; PRINT_LABELS hands run_direct_job the band and the same line
// builder. In both, the address lines must be built before the band is printed, because the band
// reads them from ADDRESS_LINE_A and ADDRESS_LINE_B.
struct Labels {
  PrintRun run;
  OperandNumber ADDRESS_LINE_A, ADDRESS_LINE_B, CATEGORIES;
  OperandNumber LABEL_BAND;
};

// A label: name, first address line, address lines A and B; 150 bytes.
void declare_label_band(DeclarationBuilder& b, AddressBook& book, Labels& my, OperandNumber report) {
  BandDeclaration label(b, b.module(), report, 6);
  address_band_lines(label, book, 4, {{my.ADDRESS_LINE_A, 36}, {my.ADDRESS_LINE_B, 36}});
  label.line_end(kCrLf).line_end("\n\n").text("\r");
  my.LABEL_BAND = label.end();
}

// `device` kNoOperand: the standard printer.
Labels declare_labels(DeclarationBuilder& b, AddressBook& book, ReportEngine& reports, OperandNumber device) {
  Labels my;
  auto lines = [&] {
    my.ADDRESS_LINE_A = b.text_var(36);
    my.ADDRESS_LINE_B = b.text_var(36);
    my.CATEGORIES = b.text_var(32);
  };
  declare_band_job(b, book, my.run, reports, device, lines,
                   [&](DeclarationBuilder& db, OperandNumber report) { declare_label_band(db, book, my, report); });
  return my;
}

void build_label_lines(Machine& m, AddressBook& book, const Labels& my) {
  build_address_lines(m, book, my.run, my.ADDRESS_LINE_A, my.ADDRESS_LINE_B);
}

// The address's five categories joined hold SELECTED_CATEGORY somewhere.
bool in_selected_category(Machine& m, AddressBook& book, const Labels& my) {
  const files::FileDeclaration& address = book.declared.address;
  values::push_text(m, address.field("ADD:CAT_ABBR1"));
  for (const char* category : {"ADD:CAT_ABBR2", "ADD:CAT_ABBR3", "ADD:CAT_ABBR4", "ADD:CAT_ABBR5"})
    values::concatenate_to_top(m, address.field(category));
  // The joined text leaves the machine's stack here, because find_text searches an operand and
  // leaves its own result on the stack for the test.
  values::pop_text_into(m, my.CATEGORIES);
  values::find_text(m, book.g.SELECTED_CATEGORY, my.CATEGORIES, my.run.ONE);
  values::test_top(m);
  return values::jump_if(m);
}

void LABELS_CAT(Machine& m, AddressBook& book, Labels& my) {
  const Globals& g = book.g;
  call(m, g.SEL_CAT);
  if (blank(m, g.SELECTED_CATEGORY)) return;
  PrintSteps steps = band_job_steps(my.run, my.LABEL_BAND, [&] { build_label_lines(m, book, my); });
  steps.wanted = [&] { return in_selected_category(m, book, my); };
  if (run_print(m, book, my.run, steps)) values::clear(m, g.SELECTED_CATEGORY, 0);
}

void PRINT_LABELS(Machine& m, AddressBook& book, Labels& my) {
  run_direct_job(m, book, my.run, my.LABEL_BAND, [&] { build_label_lines(m, book, my); });
}

}  // namespace

void install_print_labels(Machine& m, AddressBook& book, ReportEngine& reports) {
  install_procedure(
      m, book, kPrintLabelsModule, "PRINT_LABELS", book.g.PRINT_LABELS,
      [&](DeclarationBuilder& b) { return declare_labels(b, book, reports, kNoOperand); }, PRINT_LABELS);
}

void install_labels_cat(Machine& m, AddressBook& book, ReportEngine& reports) {
  install_procedure(
      m, book, kLabelsCatModule, "LABELS_CAT", book.g.LABELS_CAT,
      [&](DeclarationBuilder& b) { return declare_labels(b, book, reports, book.g.REPORT_TARGET); }, LABELS_CAT);
}

}  // namespace kestrel::app
