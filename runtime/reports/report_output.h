// Where reports write: the outputs of the report engine, opened by a
// device or file name, written raw, and closed.
//
// Names (trailing blanks cut): a leading '+' asks for appending (it
// becomes a blank and leading blanks go); a leading '*' (after that) only
// marks the report as one without a last footer and is not part of the
// name. Then, compared without regard to case and a trailing ':':
//   "LPT1", "LPT2", "LPT3", "PRN"  the printer, through the platform's devices
//   "CON"                          the console, through the platform's devices
//   anything else                  a file, its name taken as every DOS-style
//                                  name of the run-time (FileSystem::full_path)
// A file is opened for writing at its end when appending and it exists,
// else created or emptied. Before anything is opened, the name is checked
// against the run-time's open files (the record-file engine's data, key
// and memo files, and the other report files): the same file gives 51
// "FILE ALREADY OPEN" and a full table (kMinOpenFiles) 8, and the file on
// disk is not touched. A name that cannot be opened or created gives the
// operating system's error. In each of these cases the output is the
// standard printer instead.
//
// A file holds the report's bytes unchanged, or, when the environment
// variable KESTREL_REPORT_BYTES is "utf8" as the file is opened, the
// report's text (platform/report_text.h: UTF-8, LF line ends, a form feed
// at each page break), the same text the print queue gets.
//
// Handles: 4 is the standard printer, which stays open for the whole run;
// 5 and above are the outputs opened here. Bytes are written unchanged. A
// device that fails a write or the end of a print job asks the device-error
// prompt (Signals::on_device_error; device "PRN" for the standard printer,
// cause 2 "not ready" for the code 2, else 12): Retry tries again, Ignore
// goes on as if it had worked, Fail (or no prompt) returns the error and
// gives the job up: it is dropped, and every later write to that output (the
// standard printer: until its job ends) returns the same error at once,
// without asking again.
// Closing a printer output, or the standard printer's part of a report,
// ends its print job, so each report is one job.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "runtime/values/machine.h"

namespace kestrel::reports {

struct OutputName {
  std::string name;  // without '+', '*', leading and trailing blanks
  bool append = false;
  bool no_last_footer = false;
};
OutputName parse_output_name(const std::string& given);

class ReportOutputs {
 public:
  explicit ReportOutputs(values::Machine& m) : m_(m) {}
  ~ReportOutputs();
  ReportOutputs(const ReportOutputs&) = delete;
  ReportOutputs& operator=(const ReportOutputs&) = delete;

  // Opens the output `name` names; `error` receives 0 or the error code
  // (the handle is then the standard printer).
  int16_t open(const OutputName& name, int& error);
  // Writes bytes to an output: 0 or the error code.
  int write(int16_t handle, const std::string& bytes);
  // A page break on an output: the printer's devices mark it (a printer
  // that takes text gets a form feed); a file written as text gets a form
  // feed; a file of the report's bytes and the console get nothing.
  int page_break(int16_t handle);
  // Ends a report on an output: closes a file, ends a printer's job (the
  // standard printer's too, which stays open). 0 or the error code.
  int close(int16_t handle);
  // Every output closed and every job ended, without asking (program end).
  void close_all();

  // The full paths of the files open as report output.
  std::vector<std::string> file_names() const;

 private:
  enum class Kind : uint8_t { Printer, Console, File };
  struct Output {
    Kind kind = Kind::File;
    std::string device;  // Printer, Console: the platform's device name
    std::string path;    // File: the full path
    platform::Handle file = platform::kNoHandle;
    uint32_t offset = 0;
    bool text = false;  // File: written as the report's text
    int failed = 0;     // Printer: the code the operator gave up on (Fail)
  };
  int open_file(const OutputName& name, Output& out);
  int16_t add(Output out);
  int device_call(const std::string& device, int& failed, const std::function<int()>& call);

  values::Machine& m_;
  std::map<int16_t, Output> outputs_;
  bool printer_used_ = false;  // the standard printer has a job open
  int printer_failed_ = 0;     // the standard printer's job was given up (Fail)
};

}  // namespace kestrel::reports
