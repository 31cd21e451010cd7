// PRINT_ADDR: the address listing of every address in name order, four
// lines per address and its further note lines, 56 lines to a page under
// the listing header, to the output SELDEV chooses.
#include <memory>

#include "app/conditions.h"
#include "app/print_run.h"
#include "runtime/reports/report_statements.h"

namespace kestrel::app {

using namespace reports;
using values::DeclarationBuilder;
using values::Machine;

namespace {

// Holds operand numbers, not the values behind them: declare_address_listing fills them in, and
// PRINT_ADDR reaches the variables through the machine by these numbers.
struct AddressListing {
  PrintRun run;
  OperandNumber DATE_PICTURE, ADDRESS_LINE_A, ADDRESS_LINE_B, NOTE_TEXT, LAST_NOTE_LINE, NOTE_LINE;
  OperandNumber NOTE_LINE_COUNT, MINUS_ONE;
  OperandNumber HEADER_DATE, RECORD_BAND, NOTE_BAND, SEPARATOR_BAND;
};

// The listing header: the title and the date, 3 lines.
OperandNumber declare_header(DeclarationBuilder& b, AddressListing& my, OperandNumber report) {
  BandDeclaration header(b, b.module(), report, 3);
  header.at(29).text_var(24, "Address Database Listing");
  header.line_end(kLfCr);
  header.at(37);
  // The band hands back the number of its date variable, so new_date in PRINT_ADDR sets the
  // printed date by assigning to HEADER_DATE.
  my.HEADER_DATE = header.pictured_var(my.DATE_PICTURE);
  header.line_end(kCrLf).line_end("\n").text("\r");
  return header.end();
}

void declare_bands(DeclarationBuilder& b, AddressBook& book, AddressListing& my, OperandNumber report) {
  const files::FileDeclaration& address = book.declared.address;
  BandDeclaration record(b, b.module(), report, 4);
  record.field(address.field("ADD:FULL_NAME"), 30);
  record.at(36).field(address.field("ADD:ADDRESS1"), 25);
  record.line_end(kLfCr);
  record.text_var(5, "Home:");
  record.at(8).pictured(address.field("ADD:HPHONE"), my.run.PHONE_PICTURE);
  record.at(36).field(my.ADDRESS_LINE_A, 36);
  record.line_end(kLfCr);
  record.text_var(5, "Work:");
  record.at(8).pictured(address.field("ADD:WPHONE"), my.run.PHONE_PICTURE);
  record.at(36).field(my.ADDRESS_LINE_B, 36);
  record.line_end(kLfCr);
  record.text_var(11, "Categories:");
  const char* categories[] = {"ADD:CAT_ABBR1", "ADD:CAT_ABBR2", "ADD:CAT_ABBR3", "ADD:CAT_ABBR4", "ADD:CAT_ABBR5"};
  // The five abbreviations start at columns 14, 18, 22, 26 and 30; the last ends at 31, clear of
  // the memo at 36.
  int column = 14;
  for (const char* category : categories) {
    record.at(column).field(address.field(category), 2);
    column += 4;
  }
  record.at(36).field(address.memo, 40);
  record.line_end(kCrLf).text("\r");
  my.RECORD_BAND = record.end();

  BandDeclaration note(b, b.module(), report, 1);
  // Same column and width as the memo in the record band, so further note lines continue below it.
  // NOTE_TEXT has to be filled before each REPORTPRINT of this band.
  note.at(36).field(my.NOTE_TEXT, 40);
  note.line_end(kCrLf).text("\r");
  my.NOTE_BAND = note.end();

  BandDeclaration separator(b, b.module(), report, 1);
  separator.line_end(kCrLf).text("\r");
  my.SEPARATOR_BAND = separator.end();
}

AddressListing declare_address_listing(DeclarationBuilder& b, AddressBook& book, ReportEngine& reports) {
  AddressListing my;
  my.run.reports = &reports;
  declare_print_locals(b, my.run);
  // The picture and the line variables come before declare_reports, because the band callbacks use
  // their operand numbers.
  my.DATE_PICTURE = declare_picture(b, "d1/");
  my.ADDRESS_LINE_A = b.text_var(36);
  my.ADDRESS_LINE_B = b.text_var(36);
  my.NOTE_TEXT = b.text_var(40);
  my.LAST_NOTE_LINE = b.int32_var();
  my.NOTE_LINE = b.int32_var();
  my.NOTE_LINE_COUNT = b.int16_const(4);
  my.MINUS_ONE = b.int16_const(-1);
  declare_print_windows(b, my.run);
  declare_reports(
      b, book, my.run, book.g.REPORT_TARGET, 59, 56,
      [&my](DeclarationBuilder& db, OperandNumber report) { return declare_header(db, my, report); },
      [&book, &my](DeclarationBuilder& db, OperandNumber report) { declare_bands(db, book, my, report); });
  return my;
}

// The note lines after the record band: elements 2 up to the last one that
// is not blank (blank ones between are printed blank).
bool print_note_lines(Machine& m, AddressBook& book, AddressListing& my, const std::function<bool()>& check_keys) {
  const Globals& g = book.g;
  // Starting at 1 covers an address whose elements 2 to 4 are all blank: the printing loop from 2
  // to 1 then has nothing to do.
  values::assign_literal(m, 1, my.LAST_NOTE_LINE);
  counted_loop(m, my.NOTE_LINE_COUNT, my.run.TWO, my.MINUS_ONE, my.NOTE_LINE, [&] {
    values::subscript(m, g.NOTE_LINES, {my.NOTE_LINE});
    if (blank(m, values::kElement)) return true;
    values::assign(m, my.NOTE_LINE, my.LAST_NOTE_LINE);
    return false;
  });
  bool going_on = true;
  counted_loop(m, my.run.TWO, my.LAST_NOTE_LINE, kNoOperand, my.NOTE_LINE, [&] {
    values::subscript(m, g.NOTE_LINES, {my.NOTE_LINE});
    values::assign(m, values::kElement, my.NOTE_TEXT);
    REPORTPRINT(*my.run.reports, my.NOTE_BAND);
    going_on = check_keys();
    return going_on;
  });
  // A stop inside the loop is passed on without asking again; otherwise the keys are checked once
  // more, the one check made here when there are no note lines.
  return going_on && check_keys();
}

// Supplies the listing's own steps and leaves calling them to run_print. The lambdas refer to this
// function's parameters, so they must not be kept beyond its return.
void PRINT_ADDR(Machine& m, AddressBook& book, AddressListing& my) {
  PrintSteps steps;
  steps.new_date = [&] {
    values::today(m);
    values::assign(m, values::kInt32Top, my.HEADER_DATE);
  };
  steps.build_lines = [&] { build_address_lines(m, book, my.run, my.ADDRESS_LINE_A, my.ADDRESS_LINE_B); };
  // False from check_keys, here or in print_note_lines, ends the record at once, so the separator
  // follows only a record printed in full.
  steps.print_record = [&](const std::function<bool()>& check_keys) {
    REPORTPRINT(*my.run.reports, my.RECORD_BAND);
    if (!check_keys()) return false;
    if (!print_note_lines(m, book, my, check_keys)) return false;
    REPORTPRINT(*my.run.reports, my.SEPARATOR_BAND);
    return true;
  };
  run_print(m, book, my.run, steps);
}

}  // namespace

void install_print_addr(Machine& m, AddressBook& book, ReportEngine& reports) {
  install_procedure(
      m, book, kPrintAddrModule, "PRINT_ADDR", book.g.PRINT_ADDR,
      [&](DeclarationBuilder& b) { return declare_address_listing(b, book, reports); }, PRINT_ADDR);
}

}  // namespace kestrel::app
