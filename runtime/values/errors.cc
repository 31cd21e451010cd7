#include "runtime/values/errors.h"

#include <cstdio>

#include "runtime/values/diagnostic_dump.h"
#include "runtime/values/halt_window.h"
#include "runtime/values/machine.h"
#include "runtime/values/program_end.h"

namespace kestrel::values {
namespace {

constexpr int kLastMessage = 72;
constexpr int kLastOsError = 18;
constexpr int kSharingExtended = 32;

// Index = code. Codes 1..18 are the operating system's own numbers.
constexpr const char* kMessages[kLastMessage + 1] = {
    "",
    "INVALID FUNCTION NUMBER",
    "FILE NOT FOUND",
    "PATH NOT FOUND",
    "TOO MANY OPEN FILES",
    "ACCESS DENIED",
    "INVALID HANDLE",
    "MEMORY CORRUPTED",
    "INSUFFICIENT MEMORY",
    "INVALID MEMORY BLOCK ADDRESS",
    "INVALID ENVIRONMENT",
    "INVALID FORMAT",
    "INVALID ACCESS CODE",
    "INVALID DATA",
    "UNKNOWN DOS ERROR",
    "INVALID DRIVE",
    "CAN'T DELETE CURRENT DIRECTORY",
    "NOT SAME DEVICE",
    "NO MORE FILES",
    "MODULE NOT FOUND",
    "PROCEDURE OR FUNCTION NOT FOUND",
    "SUBSCRIPT OUT OF RANGE",
    "INCORRECT NUMBER OF PARAMETERS",
    "DEFINED AS FUNCTION IN BINARY MODULE",
    "DEFINED AS PROCEDURE IN BINARY MODULE",
    "EXTERNAL PARAMETER NOT PASSED",
    "FLOATING POINT EXCEPTION ERROR",
    "DATA FILE DOES NOT MATCH PROGRAM",
    "",
    "RETURN LOCATION WOULD BE OVERLAID",
    "ENTRY NOT FOUND",
    "ENTRY NOT AVAILABLE",
    "FILE IS ALREADY LOCKED",
    "RECORD NOT AVAILABLE",
    "END OF FILE",
    "RECORD NOT FOUND",
    "INVALID DATA FILE",
    "FILE NOT OPEN",
    "INVALID KEY FILE",
    "TOO MANY KEYS",
    "CREATES DUPLICATE KEY",
    "MODULE NOT COMPILED WITH CURRENT GLOBAL DATA",
    "INVALID KEY DECLARATION",
    "RECORD IS ALREADY HELD",
    "INVALID KESTREL PROGRAM",
    "INVALID FILENAME",
    "KEY FILE MUST BE REBUILT",
    "INVALID RECORD DECLARATION",
    ".SYM FILE NOT FOUND",
    "UNABLE TO LOG TRANSACTION",
    "MISSING RETURN",
    "FILE ALREADY OPEN",
    " HAS COMPILE ERRORS",
    "INVALID KESTREL FILE",
    "NO CREATE ATTRIBUTE",
    "FILE MUST BE SHARED",
    "KEY AND FILE MISMATCH",
    "EXTERNAL PARAMETER TYPE MISMATCH",
    "NO OPEN SCREEN",
    "LOGOUT ALREADY ACTIVE",
    "INVALID MEMO FILE",
    "EXTERNAL PARAMETER EXPECTED",
    "ASK/ACCEPT IN IDLE PROCEDURE",
    "EXCLUSIVE ACCESS REQUIRED",
    "SHARING VIOLATION",
    "UNABLE TO ROLLBACK TRANSACTION",
    "INVALID FILE EXTENSION",
    "FILE OPENED READ-ONLY",
    "VIRTUAL MEMORY ERROR",
    "NORMAL END OF PROGRAM",
    "USER ABORTED BY CONTROL BREAK",
    "CRITICAL ERROR ABORT",
    "RUN TIME HALT",
};

std::string report_date(const platform::DateTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%2u/%02u/%02u", static_cast<unsigned>(t.month) % 100u,
                static_cast<unsigned>(t.day) % 100u, static_cast<unsigned>(t.year) % 100u);
  return buf;
}

// Hours 1..11 are AM, 12 is PM, 13..23 count again from 1 PM; the hour after
// midnight shows as 0 AM.
std::string report_time(const Machine& m, const platform::DateTime& t) {
  int hour = t.hour > 12 ? t.hour - 12 : t.hour;
  const std::string half = t.hour >= 12 ? m.locale.pm() : m.locale.am();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%2d:%02d %s", hour % 100, t.minute % 100, half.c_str());
  return buf;
}

struct OsPart {
  int number = 0;
  std::string text;
};

OsPart os_part(const platform::OsError& e, int code) {
  if (e.code == kAccessDenied && e.extended == kSharingExtended) return {kSharingExtended, "SHARING VIOLATION"};
  if (e.code == code) return {0, ""};
  if (e.code <= kLastOsError) return {e.code, error_message(e.code)};
  return {e.code, "UNKNOWN DOS ERROR"};
}

// Switched module contexts sit on the context stack, the oldest at the
// bottom: that one is the context of the procedure that was running.
void unwind_contexts(Machine& m) {
  if (m.context_stack.empty()) return;
  m.current = m.context_stack.at(0);
  m.context_stack.clear();
}

}  // namespace

const char* error_message(int code) { return code >= 0 && code <= kLastMessage ? kMessages[code] : ""; }

std::string error_text(int code) { return code > kLastMessage ? "UNKNOWN ERROR" : error_message(code); }

std::string fatal_report(Machine& m, const std::string& detail, int code) {
  const platform::DateTime now = m.platform.clock.now();
  const char* message = code >= 1 && code <= kLastMessage ? kMessages[code] : "** INTERNAL ERROR **";
  const OsPart os = os_part(m.platform.files.last_error(), code);
  std::string report = "KESTREL " + m.version + " " + report_date(now) + " " + report_time(m, now) + "\r\n";
  report += detail + "\r\n";
  report += "ERROR CODE:" + std::to_string(code) + " " + message + "\r\n";
  report += "DOS ERROR :" + std::to_string(os.number) + " " + os.text + "\r\n";
  return report;
}

void raise(Machine& m, const std::string& detail, int code) {
  if (m.fatal_hook) m.fatal_hook(code, detail);
  // A fatal error met while the halt path itself runs (an end hook closing a
  // file, the dump) ends at once instead of reporting again.
  if (m.in_error) end_program(m, 255, kRunTimeHalt);
  m.in_error = true;
  unwind_contexts(m);
  const std::string report = fatal_report(m, detail, code);
  {
    HaltWindow window(m);
    // On file before the window waits for a key: a run that ends during a
    // wait still leaves its report behind.
    append_diagnostic(m, report);
    window.show_report(report);
    window.finish();
  }
  m.error_code = kRunTimeHalt;
  end_program(m, 255, kRunTimeHalt);
}

}  // namespace kestrel::values
