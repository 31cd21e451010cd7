// The report statements: REPORTOPEN, REPORTPRINT and REPORTCLOSE.
//
// Each takes one operand number: a report (type 44), a band (type 45), a
// reference parameter passed one of them, or for REPORTPRINT any value. It
// sets the error code to 0 and does its one thing through the report engine
// (report_engine.h has the page logic); a failed opening or write leaves
// its error code and ends the statement, output going on with the next one.
//
//   REPORTOPEN(report)   opens the report's device and prints the first
//                        page header, unless the report is open
//   REPORTPRINT(band)    a band of a report: opens the report when needed
//                        and prints the band: the header band as a page
//                        header (a new page without a footer), the footer
//                        band as a page footer, any other as a detail band
//   REPORTPRINT(band)    a free band: its fields filled and its bytes
//                        written to the standard printer
//   REPORTPRINT(value)   the value as text (trailing blanks included) to
//                        the standard printer
//   REPORTCLOSE(report)  when open: the last page footer (unless the device
//                        name began with '*'), the output closed (never the
//                        standard printer; a printer's job ends), the report
//                        closed. A report that is not open: nothing.
//
// A report operand that is no report, or a band whose report is none, is the
// internal error 1011.
#pragma once

#include "runtime/reports/report_engine.h"
#include "runtime/values/operand.h"

namespace kestrel::reports {

void REPORTOPEN(ReportEngine& e, values::OperandNumber report);
void REPORTPRINT(ReportEngine& e, values::OperandNumber band_or_value);
void REPORTCLOSE(ReportEngine& e, values::OperandNumber report);

}  // namespace kestrel::reports
