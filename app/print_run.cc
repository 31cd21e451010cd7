// The frames of the report procedures: the print run and the direct job,
// their windows and reports, and the lines built from an address.
#include "app/print_run.h"

#include <utility>

#include "app/box_lines.h"
#include "app/conditions.h"
#include "app/window_frames.h"
#include "runtime/files/file_statements.h"
#include "runtime/reports/report_statements.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen_builder.h"
#include "runtime/screen/screen_statements.h"

namespace kestrel::app {

using namespace files;
using namespace reports;
using namespace screen;
using values::DeclarationBuilder;
using values::Machine;

// Declares the operands that a report procedure works with and drives its printing through them,
// either as a print run over the address file or as a direct job for one name. The declare
// functions fill a PrintRun with operand numbers, and the two frames use those numbers to read
// records, fill lines and print bands. Both frames read one address ahead and loop until DONE is
// 1. A key check that returns false has already closed the main report, so its callers simply
// return. During a print run REPORT_TARGET is shared state: a "+" may be put in front of it and
// must come off again.
void declare_print_locals(DeclarationBuilder& b, PrintRun& my) {
  my.DONE = b.int32_var();
  my.PLUS_ADDED = b.int32_var();
  my.REVIEWED = b.int32_var();
  my.PRINTED = b.int32_var();
  my.CITY_LINE = b.text_var(36);
  my.KEPT_LAST_NAME = b.text_var(20);
  my.KEPT_FULL_NAME = b.text_var(30);
  my.ONE = b.int16_const(1);
  my.TWO = b.int16_const(2);
  my.WIDTH_26 = b.int16_const(26);
  my.CON = b.text_const("CON");
  my.PLUS = b.text_const("+");
  my.COMMA = b.text_const(", ");
  my.TWO_BLANKS = b.text_const("  ");
  my.HOME = b.text_const("Home:  ");
  my.WORK = b.text_const("Work:  ");
  my.PRESS_ANY_KEY = b.text_const("Press any key to continue.");
  my.ABORTED = b.text_const("Aborted; press any key.");
  my.NUMBER_PICTURE = declare_picture(b, "nzzz,zz#n");
  my.PHONE_PICTURE = declare_picture(b, "p(###) ###-####p");
  my.LPT1 = b.text_const("LPT1");
  my.PLUS_LPT1 = b.text_const("+LPT1");
}

void declare_print_windows(DeclarationBuilder& b, PrintRun& my) {
  const uint16_t RL = ScreenBuilder::kRunLength;
  // Row 1 and column 1 reuse the constant ONE, so declare_print_locals must have run on the same
  // PrintRun before the windows are declared.
  const OperandNumber ROW_1 = my.ONE, COL_1 = my.ONE;
  const OperandNumber ROW_9 = b.int16_const(9), COL_24 = b.int16_const(24), COL_21 = b.int16_const(21);
  const OperandNumber ROW_25 = b.int16_const(25);
  const OperandNumber S26 = declare_picture(b, "s26");

  {  // The ready prompt: 8 x 34 at row 9, column 24.
    ScreenBuilder s(b, {.colour = 0x4F, .rows = 8, .cols = 34, .row = ROW_9, .col = COL_24});
    my.READY_PROMPT = s.screen();
    // The frame takes the inner width: 32 columns and two border columns make the 34 of the
    // window. Starting at column 24 it ends at column 57, which leaves 23 columns free on each
    // side of an 80-column screen.
    box_frame(s, 8, 32, {.colour = 0x4F, .flags = RL});
    s.constant({.row = 3, .col = 10, .colour = 0x4F}, "Ready to Print...");
    s.constant({.row = 5, .col = 8, .colour = 0x4F}, "Press <ESC> to Abort,");
    s.constant({.row = 6, .col = 7, .colour = 0x4F}, "or any key to continue.");
    s.finish();
  }
  {  // The progress window: 9 x 40 at row 9, column 21.
    ScreenBuilder s(b, {.colour = 0x1F, .rows = 9, .cols = 40, .row = ROW_9, .col = COL_21});
    my.PROGRESS = s.screen();
    s.constant({.row = 1, .col = 1, .colour = 0x1F, .flags = RL}, top(38));
    s.constant({.row = 2, .col = 1, .colour = 0x1F, .flags = RL}, sides(38));
    // Two divider rows, four apart, fall on rows 3 and 7. They enclose the three counter rows 4 to
    // 6 and part them from the title on row 2 and the abort hint on row 8. Moving a counter means
    // changing this spacing too.
    OperandNumber dividers = s.repeat({.row = 3, .col = 1}, {.rows = 2, .row_step = 4});
    s.constant({.row = 3, .col = 1, .colour = 0x1F, .flags = RL, .repeat = dividers}, divider(38));
    OperandNumber counter_rows = s.repeat({.row = 4, .col = 1}, {.rows = 3});
    s.constant({.row = 4, .col = 1, .colour = 0x1F, .flags = RL, .repeat = counter_rows}, sides(38));
    s.constant({.row = 8, .col = 1, .colour = 0x1F, .flags = RL}, sides(38));
    s.constant({.row = 9, .col = 1, .colour = 0x1F, .flags = RL}, bottom(38));
    s.constant({.row = 2, .col = 10, .colour = 0x1E}, "Printing in Progress...");
    s.constant({.row = 8, .col = 10, .colour = 0x1E}, "<ESC> to Abort Report.");
    s.constant({.row = 4, .col = 5, .colour = 0x1B}, "Total Records on File :");
    s.constant({.row = 5, .col = 5, .colour = 0x1B}, "Total Records Reviewed:");
    s.constant({.row = 6, .col = 5, .colour = 0x1B}, "Total Records Printed :");
    // The three counter items are kept in PrintRun because they are written during the run: the
    // file total once when the window opens, the other two by read_next as it goes through the
    // records.
    my.ON_FILE_ITEM = s.display({.row = 4, .col = 30, .colour = 0x1F}, my.NUMBER_PICTURE);
    my.REVIEWED_ITEM = s.display({.row = 5, .col = 30, .colour = 0x1F}, my.NUMBER_PICTURE);
    my.PRINTED_ITEM = s.display({.row = 6, .col = 30, .colour = 0x1F}, my.NUMBER_PICTURE);
    s.finish();
  }
  {  // The console: the whole of it cleared for output to "CON".
    ScreenBuilder s(b, {.colour = 0x0F, .rows = 25, .cols = 80, .row = ROW_1, .col = COL_1});
    my.CONSOLE = s.screen();
    s.finish();
  }
  {  // The key bar on row 25.
    ScreenBuilder s(b, {.colour = 0x70, .rows = 1, .cols = 80, .row = ROW_25, .col = COL_1});
    my.KEY_BAR = s.screen();
    // The item is 26 wide from column 28, so it ends at column 53 with 27 columns free on each
    // side. "Press any key to continue." is exactly 26 characters and is assigned as it is; the
    // shorter abort text is centered to WIDTH_26 first.
    my.KEY_BAR_ITEM = s.display({.row = 1, .col = 28, .colour = 0x70}, S26);
    s.finish();
  }
}

void declare_reports(DeclarationBuilder& b, AddressBook& book, PrintRun& my, OperandNumber device,
                     int preparatory_page_length, int main_page_length, const HeaderOf& header, const BandsOf& bands) {
  values::Module& module = b.module();
  const Globals& g = book.g;
  // Both reports get the same device operand, because the main report continues the output that
  // the preparatory one started. The page lengths are narrowed to uint8_t, so a caller must keep
  // them within 0 to 255.
  ReportDeclaration preparatory(b, module,
                                {.device = device, .page_length = static_cast<uint8_t>(preparatory_page_length)});
  my.PREPARATORY = preparatory.report();
  BandDeclaration one_cr(b, module, my.PREPARATORY, 0);
  one_cr.text("\r");
  my.PREPARATORY_BAND = one_cr.end();

  ReportDeclaration report(b, module, {g.REPORT_LINE, g.REPORT_PAGE, device, static_cast<uint8_t>(main_page_length)});
  my.MAIN_REPORT = report.report();
  // An empty std::function counts as no header, which is how declare_band_job asks for the plain
  // CR band by passing nullptr.
  if (header) {
    report.set_header(header(b, my.MAIN_REPORT));
  } else {
    BandDeclaration head(b, module, my.MAIN_REPORT, 0);
    head.text("\r");
    report.set_header(head.end());
  }
  BandDeclaration foot(b, module, my.MAIN_REPORT, 0);
  foot.text("\r");
  report.set_footer(foot.end());
  bands(b, my.MAIN_REPORT);
  // The end band belongs to the main report but is none of its detail bands: the frames print it
  // once, after the last record.
  BandDeclaration end(b, module, my.MAIN_REPORT, 0);
  end.text("\r");
  my.END_BAND = end.end();
}

void build_city_line(Machine& m, AddressBook& book, const PrintRun& my) {
  const files::FileDeclaration& address = book.declared.address;
  // The line is built on the machine's stack: each call appends to the text on top, and the final
  // pop stores it and leaves the stack balanced. City "Salem", state "OR" and ZIP "97301" give
  // "Salem, OR  97301". Only the city is trimmed here; without that its padding would stand before
  // the comma.
  values::trim_right(m, address.field("ADD:CITY"));
  values::concatenate_to_top(m, my.COMMA);
  values::concatenate_to_top(m, address.field("ADD:STATE"));
  values::concatenate_to_top(m, my.TWO_BLANKS);
  values::concatenate_to_top(m, address.field("ADD:ZIP"));
  values::pop_text_into(m, my.CITY_LINE);
}

void build_address_lines(Machine& m, AddressBook& book, const PrintRun& my, OperandNumber line_a,
                         OperandNumber line_b) {
  const files::FileDeclaration& address = book.declared.address;
  // CITY_LINE must be built first, since both branches copy it. With a second address line the
  // result is ADDRESS2 then city; without one the city moves up to line A, so no gap appears in
  // the middle of the address.
  build_city_line(m, book, my);
  if (!blank(m, address.field("ADD:ADDRESS2"))) {
    values::assign(m, address.field("ADD:ADDRESS2"), line_a);
    values::assign(m, my.CITY_LINE, line_b);
  } else {
    values::assign(m, my.CITY_LINE, line_a);
    // Line B is cleared explicitly, or it would still hold the city line of an earlier address
    // that had a second address line.
    values::clear(m, line_b, 0);
  }
}

void build_phone_line(Machine& m, OperandNumber label, OperandNumber phone, OperandNumber destination) {
  values::push_text(m, label);
  values::concatenate_to_top(m, phone);
  values::pop_text_into(m, destination);
}

namespace {

// The first character of REPORT_TARGET is "+".
bool starts_with_plus(Machine& m, const Globals& g, const PrintRun& my) {
  // The comparison runs on the stack: the first character is pushed, compared with "+", and the
  // outcome turned into a flag that jump_if returns as the result.
  values::substring(m, g.REPORT_TARGET, my.ONE);
  values::compare_text_top(m, my.PLUS);
  values::push_equal(m);
  return values::jump_if(m);
}

// REPORT_TARGET from its second character on.
void take_plus_off(Machine& m, const Globals& g, const PrintRun& my) {
  // The length less one stays on the stack and is the count that substring takes through
  // kInt32Top. For "+LPT1" the length 5 becomes 4, and four characters from position 2 give
  // "LPT1". Call this only when a "+" is in front, since the first character is dropped without a
  // test.
  values::length(m, g.REPORT_TARGET);
  values::decrement_top(m);
  values::substring(m, g.REPORT_TARGET, my.TWO, values::kInt32Top);
  values::pop_text_into(m, g.REPORT_TARGET);
}

// The key bar with `text` until a key is pressed.
void key_bar(Machine& m, AddressBook& book, const PrintRun& my, bool aborted) {
  ScreenEngine& s = *book.screens;
  OPENSCREEN(s, my.KEY_BAR);
  if (aborted) {
    values::center(m, my.ABORTED, my.WIDTH_26);
    values::pop_text_into(m, my.KEY_BAR_ITEM);
  } else {
    values::assign(m, my.PRESS_ANY_KEY, my.KEY_BAR_ITEM);
  }
  // ASK waits for the key and uses it up, so the key that ends the bar is not seen by the loop in
  // check_keys.
  ASK(s);
  CLOSESCREEN(s, my.KEY_BAR);
}

// Chooses the window by the same comparison with "CON" that run_print used to open it. An added
// "+" must therefore be off REPORT_TARGET before this call: "+CON" would not match, and PROGRESS
// would be closed in place of CONSOLE.
void close_run_window(Machine& m, AddressBook& book, const PrintRun& my) {
  if (equal(m, book.g.REPORT_TARGET, my.CON)) {
    CLOSESCREEN(*book.screens, my.CONSOLE);
  } else {
    CLOSESCREEN(*book.screens, my.PROGRESS);
  }
}

// Abort of a print run: the key bar says so, the report is closed with its
// last footer, the window closed and the record buffer cleared.
void abort_run(Machine& m, AddressBook& book, const PrintRun& my) {
  // The "+" comes off only if this run added it; a target that already began with one keeps it. It
  // has to happen before close_run_window compares the name.
  if (is(m, my.PLUS_ADDED, 1)) take_plus_off(m, book.g, my);
  key_bar(m, book, my, true);
  REPORTCLOSE(*my.reports, my.MAIN_REPORT);
  close_run_window(m, book, my);
  values::clear(m, book.declared.address.file, 0);
}

// The printer was given up (Fail, or Esc, in the device-error prompt): the
// band just printed to it failed. The whole run ends then, instead of
// asking again for every band. (A report to a file is not tested: a file
// that cannot be made sends the report to the printer.)
bool printer_given_up(Machine& m, AddressBook& book, const PrintRun& my) {
  // This reads the error state left by the last statement, so the check belongs directly after a
  // REPORTPRINT, before another statement can change that state.
  if (no_error(m)) return false;
  // Both spellings are tested because the preparatory band is printed under "LPT1" and the main
  // report's bands under "+LPT1".
  return equal(m, book.g.REPORT_TARGET, my.LPT1) || equal(m, book.g.REPORT_TARGET, my.PLUS_LPT1);
}

// Check keys of the print run: false when the run was aborted (the caller
// then returns from its procedure): by Esc or Ctrl-Esc, or because the
// printer was given up.
bool check_keys(Machine& m, AddressBook& book, const PrintRun& my) {
  ScreenEngine& s = *book.screens;
  if (printer_given_up(m, book, my)) {
    abort_run(m, book, my);
    return false;
  }
  // The loop empties the key buffer, so several keys typed ahead are handled one after another,
  // each one other than Esc or Ctrl-Esc causing its own pause.
  while (KEYWAITING(s)) {
    ASK(s);
    if (LASTKEY(s) == kKeyEsc || LASTKEY(s) == kKeyCtrlEsc) {
      abort_run(m, book, my);
      return false;
    }
    key_bar(m, book, my, false);
  }
  return true;
}

// Read next of the print run: the next address the run wants, its lines
// built; DONE := 1 at the end of the file.
void read_next(Machine& m, AddressBook& book, const PrintRun& my, const PrintSteps& steps) {
  const files::FileDeclaration& address = book.declared.address;
  for (;;) {
    // The end is tested before NEXT, so an empty file sets DONE at once and no lines are built.
    if (EOF_(book.files, address.file)) {
      values::assign_literal(m, 1, my.DONE);
      return;
    }
    NEXT(book.files, address.file);
    // REVIEWED counts each record read, before the wanted test, while PRINTED counts those that
    // pass it. With 10 records of which 4 are wanted, the window ends at 10 and 4.
    values::increment(m, my.REVIEWED);
    values::assign(m, my.REVIEWED, my.REVIEWED_ITEM);
    // An empty `wanted` takes every address. A rejected record goes back to the end test, so the
    // function returns only with a wanted record in the buffer or with DONE set.
    if (steps.wanted && !steps.wanted()) continue;
    steps.build_lines();
    // The count goes up when the lines are ready, just before the caller prints the bands, so it
    // includes the record now being printed.
    values::increment(m, my.PRINTED);
    values::assign(m, my.PRINTED, my.PRINTED_ITEM);
    return;
  }
}

}  // namespace

bool run_print(Machine& m, AddressBook& book, PrintRun& my, const PrintSteps& steps) {
  ScreenEngine& s = *book.screens;
  const Globals& g = book.g;
  const files::FileDeclaration& address = book.declared.address;
  values::assign_literal(m, 0, my.DONE);
  // PLUS_ADDED has to be 0 before the preparatory band is printed, because abort_run reads it and
  // can be reached before the "+" step below.
  values::assign_literal(m, 0, my.PLUS_ADDED);
  values::assign_literal(m, 0, my.REVIEWED);
  values::assign_literal(m, 0, my.PRINTED);
  call(m, g.SELDEV);

  OPENSCREEN(s, my.READY_PROMPT);
  ASK(s);
  if (LASTKEY(s) == kKeyEsc) return false;
  CLOSESCREEN(s, my.READY_PROMPT);

  // REPORT_TARGET is compared here as SELDEV left it, without an added "+". Only PROGRESS has the
  // file total to fill; read_next writes the other counters for either window.
  if (!equal(m, g.REPORT_TARGET, my.CON)) {
    OPENSCREEN(s, my.PROGRESS);
    assign_number(m, RECORDS(book.files, address.file), my.ON_FILE_ITEM);
  } else {
    OPENSCREEN(s, my.CONSOLE);
    CURSORAT(s, my.ONE, my.ONE);
    CURSORAT(s);
  }

  values::clear(m, address.file, -1);
  REPORTPRINT(*my.reports, my.PREPARATORY_BAND);
  if (printer_given_up(m, book, my)) {
    REPORTCLOSE(*my.reports, my.PREPARATORY);
    abort_run(m, book, my);
    return false;
  }
  // The preparatory report is closed before the main one opens, as both write to the same target.
  REPORTCLOSE(*my.reports, my.PREPARATORY);
  SET(book.files, address.key("ADD:NAME_KEY"));
  // The first address is read before the main report opens, so its fields and the header's date
  // are in place by then. The loop below keeps this order: print the current record, then read the
  // next.
  read_next(m, book, my, steps);
  if (steps.new_date) steps.new_date();
  // A "+" is added only when none is there, so a target never gets two. "LPT1" becomes "+LPT1"
  // with PLUS_ADDED 1; a target already starting with "+" leaves PLUS_ADDED at 0 and is not
  // shortened afterwards.
  if (!starts_with_plus(m, g, my)) {
    values::push_text(m, my.PLUS);
    values::concatenate_to_top(m, g.REPORT_TARGET);
    values::pop_text_into(m, g.REPORT_TARGET);
    values::assign_literal(m, 1, my.PLUS_ADDED);
  }
  REPORTOPEN(*my.reports, my.MAIN_REPORT);

  // The procedure's print_record gets this check as a callable, so one that prints several bands
  // can test after each of them.
  auto keys = [&] { return check_keys(m, book, my); };
  while (is(m, my.DONE, 0)) {
    // On false, abort_run has already closed the report and window, restored the target and
    // cleared the buffer, so nothing may be cleaned up a second time here.
    if (!steps.print_record(keys)) return false;
    read_next(m, book, my, steps);
    if (steps.new_date) steps.new_date();
  }
  // The end band is printed even when no address was wanted. It gets the same check as a record,
  // so the printer can still be given up or the run aborted at this point.
  REPORTPRINT(*my.reports, my.END_BAND);
  if (!keys()) return false;

  key_bar(m, book, my, false);
  REPORTCLOSE(*my.reports, my.MAIN_REPORT);
  // The target is restored before close_run_window, which needs the name without the added "+" to
  // find the window that was opened.
  if (is(m, my.PLUS_ADDED, 1)) take_plus_off(m, g, my);
  close_run_window(m, book, my);
  values::clear(m, address.file, 0);
  return true;
}

namespace {

// Read next same name of a direct job.
void read_next_same_name(Machine& m, AddressBook& book, const PrintRun& my, const std::function<void()>& build_lines) {
  const files::FileDeclaration& address = book.declared.address;
  if (EOF_(book.files, address.file)) {
    values::assign_literal(m, 1, my.DONE);
    return;
  }
  NEXT(book.files, address.file);
  // Records come in NAME_KEY order, so the first one with another last or full name ends the group
  // and the rest of the file is not read. build_lines is skipped then, and the lines of the last
  // match remain.
  if (!equal(m, address.field("ADD:LAST_NAME"), my.KEPT_LAST_NAME) ||
      !equal(m, address.field("ADD:FULL_NAME"), my.KEPT_FULL_NAME)) {
    values::assign_literal(m, 1, my.DONE);
    return;
  }
  build_lines();
}

// Check keys of a direct job: Ctrl-Esc closes the report (false: the job
// ends); every other key is swallowed.
bool check_keys_direct(AddressBook& book, const PrintRun& my) {
  ScreenEngine& s = *book.screens;
  while (KEYWAITING(s)) {
    ASK(s);
    if (LASTKEY(s) == kKeyCtrlEsc) {
      // The report is closed here, so run_direct_job returns on false without closing it again or
      // printing the end band.
      REPORTCLOSE(*my.reports, my.MAIN_REPORT);
      return false;
    }
  }
  return true;
}

}  // namespace

void run_direct_job(Machine& m, AddressBook& book, PrintRun& my, OperandNumber record_band,
                    const std::function<void()>& build_lines) {
  const files::FileDeclaration& address = book.declared.address;
  values::assign_literal(m, 0, my.DONE);
  // The names are saved before the buffer is cleared and then put back, so that only they are left
  // of the chosen address. SET with the key as its second argument starts from these values, and
  // read_next_same_name compares each record with the saved copies.
  values::assign(m, address.field("ADD:LAST_NAME"), my.KEPT_LAST_NAME);
  values::assign(m, address.field("ADD:FULL_NAME"), my.KEPT_FULL_NAME);
  values::clear(m, address.file, -1);
  values::assign(m, my.KEPT_LAST_NAME, address.field("ADD:LAST_NAME"));
  values::assign(m, my.KEPT_FULL_NAME, address.field("ADD:FULL_NAME"));

  REPORTPRINT(*my.reports, my.PREPARATORY_BAND);
  REPORTCLOSE(*my.reports, my.PREPARATORY);
  SET(book.files, address.key("ADD:NAME_KEY"), address.key("ADD:NAME_KEY"));
  read_next_same_name(m, book, my, build_lines);

  REPORTOPEN(*my.reports, my.MAIN_REPORT);
  while (is(m, my.DONE, 0)) {
    // The lines were built by the preceding read, so each pass prints first and reads afterwards.
    // When the first read finds no match, the loop is skipped and just the end band follows.
    REPORTPRINT(*my.reports, record_band);
    if (!check_keys_direct(book, my)) return;
    read_next_same_name(m, book, my, build_lines);
  }
  REPORTPRINT(*my.reports, my.END_BAND);
  if (!check_keys_direct(book, my)) return;
  REPORTCLOSE(*my.reports, my.MAIN_REPORT);
}

void declare_band_job(DeclarationBuilder& b, AddressBook& book, PrintRun& my, ReportEngine& reports,
                      OperandNumber device, const std::function<void()>& lines, const BandsOf& band) {
  my.reports = &reports;
  declare_print_locals(b, my);
  // The procedure's own lines are declared before the reports, so that `band` can refer to their
  // operands.
  lines();
  // Without a device the window operands stay kNoOperand. A PrintRun declared that way suits
  // run_direct_job, which opens no window, but not run_print.
  if (device != kNoOperand) declare_print_windows(b, my);
  declare_reports(b, book, my, device, 0, 0, nullptr, band);
}

void address_band_lines(BandDeclaration& band, AddressBook& book, int column, std::initializer_list<BandLine> more) {
  const files::FileDeclaration& address = book.declared.address;
  band.at(column).field(address.field("ADD:FULL_NAME"), 30);
  band.line_end(kLfCr);
  band.at(column).field(address.field("ADD:ADDRESS1"), 25);
  // The line end goes before each further line, never after the last one. Two entries in `more`
  // make four lines with three line ends between them.
  for (const BandLine& line : more) {
    band.line_end(kLfCr);
    band.at(column).field(line.first, line.second);
  }
}

PrintSteps band_job_steps(const PrintRun& my, OperandNumber band, std::function<void()> build_lines) {
  PrintSteps steps;
  // `wanted` and `new_date` stay empty, so run_print takes every address and skips the date step
  // unless the caller sets them afterwards.
  steps.build_lines = std::move(build_lines);
  // `my` is captured by reference and must outlive the returned steps; the band number is copied.
  // The band is printed before check_keys so that a printer error from this very band is noticed.
  steps.print_record = [&my, band](const std::function<bool()>& check_keys) {
    REPORTPRINT(*my.reports, band);
    return check_keys();
  };
  return steps;
}

void install_reports(Machine& m, AddressBook& book) {
  // The engine is installed first because the printing procedures receive a reference to it.
  // SEL_COLOR and SELDEV are installed without one.
  ReportEngine& reports = install_report_engine(m);
  install_print_addr(m, book, reports);
  install_print_labels(m, book, reports);
  install_sel_color(m, book);
  install_rolo_all(m, book, reports);
  install_rolo_one(m, book, reports);
  install_labels_cat(m, book, reports);
  install_seldev(m, book);
}

}  // namespace kestrel::app
