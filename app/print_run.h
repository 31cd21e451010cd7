// What the five report procedures share: their two reports, the windows of
// the print run, the lines built from an address, and the two frames they
// run in.
//
// The print run (PRINT_ADDR, ROLO_ALL, LABELS_CAT): SELDEV chooses the
// output; the "Ready to Print..." prompt (Esc prints nothing); the progress
// window with its three counters, or for "CON" a cleared console; the
// preparatory report, which creates or empties the output with one CR; the
// main report appended to it ("+" in front of REPORT_TARGET while it is
// open); Esc or Ctrl-Esc aborts after the current band, any other key
// pauses; the key bar at the end. The record buffer of ADDRESS is cleared
// at the end.
//
// The direct job (PRINT_LABELS, ROLO_ONE): the addresses with the last and
// full name of the one in the record buffer, straight to the standard
// printer; Ctrl-Esc stops, other keys are swallowed.
//
// Each procedure declares its reports through declare_reports() and the
// windows through declare_print_windows(), and hands its own steps (the
// record band, the lines to build, which addresses to take) to the frame.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

#include "app/address_book.h"
#include "runtime/reports/report_declaration.h"
#include "runtime/reports/report_engine.h"

namespace kestrel::app {

using values::kNoOperand;

struct PrintRun {
  reports::ReportEngine* reports = nullptr;
  // The reports: the preparatory one with its one band of a CR, the main
  // one with its end band of a CR (detail bands are the procedure's).
  OperandNumber PREPARATORY = kNoOperand, PREPARATORY_BAND = kNoOperand;
  OperandNumber MAIN_REPORT = kNoOperand, END_BAND = kNoOperand;
  // The windows of the print run and their fields.
  OperandNumber READY_PROMPT = kNoOperand, PROGRESS = kNoOperand, CONSOLE = kNoOperand, KEY_BAR = kNoOperand;
  OperandNumber ON_FILE_ITEM = kNoOperand, REVIEWED_ITEM = kNoOperand, PRINTED_ITEM = kNoOperand;
  OperandNumber KEY_BAR_ITEM = kNoOperand;
  // Locals.
  OperandNumber DONE = kNoOperand, PLUS_ADDED = kNoOperand, REVIEWED = kNoOperand, PRINTED = kNoOperand;
  OperandNumber CITY_LINE = kNoOperand, KEPT_LAST_NAME = kNoOperand, KEPT_FULL_NAME = kNoOperand;
  // Constants.
  OperandNumber ONE = kNoOperand, TWO = kNoOperand, WIDTH_26 = kNoOperand, CON = kNoOperand, PLUS = kNoOperand;
  OperandNumber LPT1 = kNoOperand, PLUS_LPT1 = kNoOperand;  // the printer, before and after the "+"
  OperandNumber COMMA = kNoOperand, TWO_BLANKS = kNoOperand, HOME = kNoOperand, WORK = kNoOperand;
  OperandNumber PRESS_ANY_KEY = kNoOperand, ABORTED = kNoOperand;
  OperandNumber NUMBER_PICTURE = kNoOperand, PHONE_PICTURE = kNoOperand;
};

// The two reports; `device` kNoOperand: the standard printer. A `header`
// of kNoOperand gives the main report a header band of a CR; otherwise
// `header` declares the header band of the report it is given and returns
// it. The main report's detail bands are declared by `bands` afterwards.
using BandsOf = std::function<void(values::DeclarationBuilder&, OperandNumber report)>;
using HeaderOf = std::function<OperandNumber(values::DeclarationBuilder&, OperandNumber report)>;
void declare_reports(values::DeclarationBuilder& b, AddressBook& book, PrintRun& my, OperandNumber device,
                     int preparatory_page_length, int main_page_length, const HeaderOf& header, const BandsOf& bands);
// The locals, constants and windows of the print run (also what the
// direct jobs use of them).
void declare_print_locals(values::DeclarationBuilder& b, PrintRun& my);
void declare_print_windows(values::DeclarationBuilder& b, PrintRun& my);

// The city line: ADD:CITY without trailing blanks, ", ", ADD:STATE, two
// blanks, ADD:ZIP.
void build_city_line(values::Machine& m, AddressBook& book, const PrintRun& my);
// Address lines A and B: ADD:ADDRESS2 and the city line, or when the
// second address line is blank the city line and a blank line.
void build_address_lines(values::Machine& m, AddressBook& book, const PrintRun& my, OperandNumber line_a,
                         OperandNumber line_b);
// destination := the label ("Home:  ", "Work:  ") followed by the phone.
void build_phone_line(values::Machine& m, OperandNumber label, OperandNumber phone, OperandNumber destination);

// The steps a print run asks of its procedure.
struct PrintSteps {
  std::function<void()> new_date;     // PRINT_ADDR: the header's date, before opening and after each record
  std::function<bool()> wanted;       // LABELS_CAT: the category test
  std::function<void()> build_lines;  // the lines of the address just read
  std::function<bool(const std::function<bool()>&)>
      print_record;  // the record's bands; given check keys; false: aborted
};

// True when the run came to its normal end (not left at the prompt, not
// aborted).
bool run_print(values::Machine& m, AddressBook& book, PrintRun& my, const PrintSteps& steps);

// The direct job: `record_band` for every address of the name in the buffer.
void run_direct_job(values::Machine& m, AddressBook& book, PrintRun& my, OperandNumber record_band,
                    const std::function<void()>& build_lines);

// What the procedures that print one band an address (the labels and the
// rolodex cards) share. Their declarations: the print locals, their own
// lines (`lines()`), the windows of the print run unless `device` is the
// standard printer (kNoOperand), and the two reports with the band that
// `band` declares. Their print run's steps: `build_lines`, then the band.
void declare_band_job(values::DeclarationBuilder& b, AddressBook& book, PrintRun& my, reports::ReportEngine& reports,
                      OperandNumber device, const std::function<void()>& lines, const BandsOf& band);
PrintSteps band_job_steps(const PrintRun& my, OperandNumber band, std::function<void()> build_lines);
// The lines of a label or card, each from `column`, one LF CR between
// them: ADD:FULL_NAME (30), ADD:ADDRESS1 (25), then each of `more`
// (operand, width).
using BandLine = std::pair<OperandNumber, int>;
void address_band_lines(reports::BandDeclaration& band, AddressBook& book, int column,
                        std::initializer_list<BandLine> more);

// Adds the module of one procedure: its header, the declarations
// `declare(b)` makes (a struct of operand numbers the module's code keeps),
// and its code, `code(m, book, declared)`.
template <class Declare, class Code>
void install_procedure(values::Machine& m, AddressBook& book, ModuleIndex index, const char* name,
                       OperandNumber procedure, Declare declare, Code code) {
  values::Module& module = add_module(m, index, name);
  values::DeclarationBuilder b(module, false);
  b.procedure_header(procedure, 0);
  auto declared = std::make_shared<decltype(declare(b))>(declare(b));
  b.finish();
  AddressBook* self = &book;
  module.entry = [self, declared, code](values::Machine& machine) { code(machine, *self, *declared); };
}

// The procedure groups of the reports and dialogs, in the order of their
// modules.
void install_print_addr(values::Machine& m, AddressBook& book, reports::ReportEngine& reports);
void install_print_labels(values::Machine& m, AddressBook& book, reports::ReportEngine& reports);
void install_sel_color(values::Machine& m, AddressBook& book);
void install_rolo_all(values::Machine& m, AddressBook& book, reports::ReportEngine& reports);
void install_rolo_one(values::Machine& m, AddressBook& book, reports::ReportEngine& reports);
void install_labels_cat(values::Machine& m, AddressBook& book, reports::ReportEngine& reports);
void install_seldev(values::Machine& m, AddressBook& book);

}  // namespace kestrel::app
