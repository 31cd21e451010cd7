// Raw output devices on a POSIX system. Names are compared without regard
// to case, without trailing blanks or a trailing ':'.
//
//   "LPT1" (also "LPT2", "LPT3"), "PRN", "" (the standard printer stream)
//       the printer, one for all these names. Where its bytes go:
//         KESTREL_PRINTER (given to the constructor) a path: appended to
//           (created when missing) at every write;
//         KESTREL_PRINTER "|command": a shell command (/bin/sh -c) started
//           at the first write of a job, reading the job's bytes on its
//           standard input; the job ends when the command has read them
//           all and exited (end_job);
//         KESTREL_PRINTER "@" or "@DESTINATION": the system's print queue
//           (the CUPS client `lp` on PATH), its default destination or the
//           one named (lp -d DESTINATION);
//         KESTREL_PRINTER unset, with the print queue allowed (interactive
//           runs): the system's print queue, its default destination;
//         otherwise there is no printer: every write is "not ready".
//       The queue gets each job as one submission at end_job: by default
//       the job's text (report_text.h: UTF-8, LF line ends, a form feed at
//       each page break) as an ordinary job, which the print system renders
//       for whatever printer it drives; with PrintBytes::Raw
//       (KESTREL_PRINTER_RAW=1) the job's bytes unchanged with `lp -o raw`,
//       for a line printer that takes code page 437. lp's own messages are
//       discarded so they never reach the terminal. A file or a command
//       gets the bytes unchanged.
//       A job made only of carriage returns (a report's first band, which
//       only returns the print head) is not a job of its own: its bytes are
//       held and go at the start of the next job, so each report reaches a
//       command or the queue as one job; held bytes that no job follows are
//       dropped when the devices are destroyed.
//   "CON"
//       the console (console_teletype.h) when `console` is set, as the
//       platform sets do: the bytes show on the screen the program draws,
//       in its snapshots too. Standard output otherwise.
//   "STDOUT"
//       the process's standard output itself, for the messages a program
//       gives before anything is shown (a terminal is only taken over when
//       the first screen is shown).
//
// A printer that is not set, or whose file
// or command fails, is a device that is not ready: the write (or end_job)
// returns a non-zero code (2 for a printer that is not set or a queue that
// refuses the job, else the DOS-style code of the failure, posix_errors.h)
// and the caller, the report output, asks the device-error prompt whether
// to retry. A job the queue refused stays pending, so a retry submits it
// again (with whatever was written since); nothing printed is dropped
// silently: only abandon_job (the operator's Fail) drops a job. A command that stopped early fails the write (SIGPIPE is
// ignored once a command is started). Any other name returns 2. A pending
// job is ended when the devices are destroyed.
#pragma once

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace kestrel::platform {

// Whether the system's print queue may stand in for an unset printer.
enum class PrintQueue : uint8_t { None, System };
// What the print queue gets: the report's text, or its bytes unchanged.
enum class PrintBytes : uint8_t { Text, Raw };

class PosixDevices final : public Devices {
 public:
  explicit PosixDevices(std::string printer, PrintQueue queue = PrintQueue::None,
                        PrintBytes bytes = PrintBytes::Text);
  ~PosixDevices() override;
  PosixDevices(const PosixDevices&) = delete;
  PosixDevices& operator=(const PosixDevices&) = delete;

  int write(const std::string& device, const std::string& bytes) override;
  int end_job(const std::string& device) override;
  int page_break(const std::string& device) override;
  void abandon_job(const std::string& device) override;

  // Where "CON" output is shown (may stay null: standard output).
  Console* console = nullptr;
  // The queue's client program, looked up on PATH ("lp"; tests name another).
  std::string queue_program = "lp";

 private:
  enum class Target : uint8_t { None, File, Command, Queue };
  Target target() const;
  int print(const std::string& bytes);
  int print_to_command(const std::string& bytes);
  int end_command();
  int submit_to_queue();
  std::string destination() const;

  std::string printer_;
  PrintQueue queue_;
  PrintBytes bytes_;
  FILE* pipe_ = nullptr;
  std::string job_;   // the queue's pending job
  std::string held_;  // carriage returns waiting for the next job
};

// The full path of an executable `program` on PATH (a name with a '/' is
// taken as it is), or "" when there is none.
std::string find_program(const std::string& program);

}  // namespace kestrel::platform
