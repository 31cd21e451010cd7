// The report engine: the outputs of a machine's reports and the page
// logic of the report statements (report_statements.h): opening a
// report's device, page headers and footers with their padding, detail
// bands, free bands, and closing.
//
// Per report the control block (report_declaration.h) holds the output
// handle and the lines printed on the page; the engine keeps beside it the
// guards that stop a header or footer from starting another while it runs,
// and whether the device name asked for no last footer ('*'). The line and
// page operands are the application's variables, written by assignment.
//
// Each step returns the error code it set (0 for none) and leaves it in
// Machine::error_code; an error ends the step, never the program.
//
//   opening     handle := the output of the device operand (none: the
//               standard printer); lines printed := 0; line := 1, page := 0;
//               the page header. A failed opening leaves the error code
//               set and prints to the standard printer.
//   header      page := page + 1, line := 1; from the second page of an
//               opening on, the output is told of the page break
//               (ReportOutputs::page_break); the header band filled and
//               written, line := its lines + 1; lines printed := 0
//   footer      (only with a footer band) p := page length - lines printed
//               when paging and not past the page, else 0; line := line + p;
//               CR, p LF and the footer band; line := line + its lines;
//               lines printed := lines printed + its lines + p
//   detail      when paging and the band would pass the page length: the
//               footer (unless already past the page), then the header;
//               then the band; line and lines printed + the band's lines
//   closing     the footer (unless '*'), the output closed (a printer's
//               job ended), handle := -1
//
// At the end of the program every output is closed and every print job
// ended (a hook in Machine::at_end). The report files are named in
// Machine::open_file_names beside the other engines' files.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "runtime/reports/report_output.h"
#include "runtime/values/machine.h"
#include "runtime/values/operand.h"

namespace kestrel::reports {

struct ReportRef {
  values::Module* module = nullptr;
  const uint8_t* decl = nullptr;  // type 44
  uint8_t* control = nullptr;
};

struct BandRef {
  values::Module* module = nullptr;
  const uint8_t* decl = nullptr;  // type 45
};

class ReportEngine {
 public:
  explicit ReportEngine(values::Machine& m);
  ~ReportEngine();
  ReportEngine(const ReportEngine&) = delete;
  ReportEngine& operator=(const ReportEngine&) = delete;

  values::Machine& machine() { return m_; }
  ReportOutputs& outputs() { return outputs_; }

  // The declaration an operand names, a reference parameter followed to its
  // argument; null for the stack operands.
  const uint8_t* declaration_of(values::OperandNumber op, values::Module** owner);
  // A report record of `module`; anything else, or a control block outside
  // the data area, is the internal error 1011 with `statement`.
  ReportRef report_at(values::Module* module, const uint8_t* decl, const char* statement);
  // The report a band belongs to; false for a free band.
  bool report_of(const BandRef& band, ReportRef& report);
  // Whether `band` is the report's header or footer band.
  bool is_header(const ReportRef& r, const BandRef& band);
  bool is_footer(const ReportRef& r, const BandRef& band);

  bool is_open(const ReportRef& r) const;
  int ensure_open(const ReportRef& r);
  int page_header(const ReportRef& r);
  int page_footer(const ReportRef& r);
  int print_detail(const ReportRef& r, const BandRef& band);
  // A free band, or bytes, to the standard printer.
  int print_free(const BandRef& band);
  int print_text(const std::string& bytes);
  int close(const ReportRef& r);

 private:
  struct State {
    ReportRef report;
    bool in_header = false, in_footer = false, no_last_footer = false;
    bool page_begun = false;  // a page of this opening has been started
  };
  State& state(const ReportRef& r);
  int emit(int16_t handle, const std::string& bytes);
  void fill(const BandRef& band);
  std::string bytes_of(const BandRef& band) const;
  BandRef band_at(const ReportRef& r, int field);
  int32_t number(const ReportRef& r, int field);
  void set_number(const ReportRef& r, int field, int32_t value);
  void end_of_program();

  values::Machine& m_;
  ReportOutputs outputs_;
  std::map<const uint8_t*, State> states_;
  std::shared_ptr<ReportEngine*> alive_;
};

// Makes a report engine owned by `m` (Machine::engines) and returns it.
ReportEngine& install_report_engine(values::Machine& m);

}  // namespace kestrel::reports
