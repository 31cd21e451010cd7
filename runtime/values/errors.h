// Error codes, their messages, and the fatal path.
//
// Every operation either records its failure as the machine's current error
// code and returns, or calls raise(), which never returns: it shows the
// "Program Halt" window, appends the report to the diagnostic file, closes
// every open data file and ends the program (ProgramEnd with exit code 255),
// unless a restart procedure takes over. Codes 1..72 have fixed messages;
// 1000..1014 are internal consistency errors.
#pragma once

#include <string>

namespace kestrel::values {

class Machine;

enum ErrorCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInsufficientMemory = 8,
  kInvalidData = 13,
  kSubscriptOutOfRange = 21,
  kIncorrectParameterCount = 22,
  kParameterNotPassed = 25,
  kFloatingPointException = 26,
  kFileDoesNotMatch = 27,
  kRecordNotAvailable = 33,
  kEndOfFile = 34,
  kRecordNotFound = 35,
  kInvalidDataFile = 36,
  kFileNotOpen = 37,
  kInvalidKeyFile = 38,
  kDuplicateKey = 40,
  kInvalidKeyDeclaration = 42,
  kInvalidFilename = 45,
  kKeyFileMustBeRebuilt = 46,
  kInvalidRecordDeclaration = 47,
  kFileAlreadyOpen = 51,
  kNoCreateAttribute = 54,
  kParameterTypeMismatch = 57,
  kNoOpenScreen = 58,
  kLogoutAlreadyActive = 59,
  kInvalidMemoFile = 60,
  kParameterExpected = 61,
  kExclusiveAccessRequired = 63,
  kSharingViolation = 64,
  kInvalidFileExtension = 66,
  kFileOpenedReadOnly = 67,
  kVirtualMemoryError = 68,
  kNormalEnd = 69,
  kControlBreakAbort = 70,
  kCriticalErrorAbort = 71,
  kRunTimeHalt = 72,
  kOperandNotReadable = 1000,
  kOperandNotWritable = 1001,
  kInt32StackEmpty = 1002,
  kFloat64StackEmpty = 1003,
  kTextStackEmpty = 1004,
  kReferenceStackEmpty = 1005,
  kContextStackEmpty = 1006,
  kTruthStackEmpty = 1007,
  kScreenStackEmpty = 1008,
  kMissingOperand = 1011,
  kNotAnArray = 1012,
  kScreenDeclarationDamaged = 1013,
  kFileEngineInconsistency = 1014,
};

// The table's message for 1..72 ("" for 0, 28 and anything else).
const char* error_message(int code);
// What `error-text` shows: "" for 0, the message for 1..72, "UNKNOWN ERROR" above.
std::string error_text(int code);

// The fatal path. `detail` is the raiser's line of the report ("ERROR IN
// OPEN" and a file name, "PARAMETER 2", often empty). With m.fatal_hook set
// (tests) the hook is called instead and must throw. Otherwise: the module
// contexts switched for the failing statement are unwound, the report is
// shown in the halt window (halt_window.h) and appended with the machine
// description to m.dump_path (diagnostic_dump.h; failures there are
// ignored), and the program ends with exit code 255, reason 72.
[[noreturn]] void raise(Machine& m, const std::string& detail, int code);

// The four report lines, each ended by CR LF:
//   KESTREL <version> <mm/dd/yy> <h:mm AM|PM>
//   <detail>
//   ERROR CODE:<code> <message, or "** INTERNAL ERROR **" outside 1..72>
//   DOS ERROR :<E> <text>
// with the date and time from the platform clock and E the platform's last
// operating-system error: 5 with the extended error 32 reads 32 "SHARING
// VIOLATION"; E equal to the code reads 0 and no text; E up to 18 the
// table's message; a larger E "UNKNOWN DOS ERROR".
std::string fatal_report(Machine& m, const std::string& detail, int code);

}  // namespace kestrel::values
