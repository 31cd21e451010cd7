/*
 * Routes the bytes written to a named device to standard output, the console or the printer. For
 * the printer, target() works out the route afresh at each call from the constructor's settings,
 * and print either appends to a file, feeds a running command or collects a job for the queue. A
 * job's state lives in job_, held_ and pipe_ between write and end_job, which closes the command
 * or submits the collected bytes. Results are DOS-style codes, with 0 for success.
 */
#include "platform/posix_devices.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "platform/console_teletype.h"
#include "platform/posix_errors.h"
#include "platform/report_text.h"

namespace kestrel::platform {

namespace {

// "lpt1: " becomes "LPT1"; a name of only blanks and colons becomes empty, which is_printer
// accepts.
std::string device_key(const std::string& name) {
  std::string key = name;
  while (!key.empty() && (key.back() == ' ' || key.back() == ':')) key.pop_back();
  for (auto& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

bool is_printer(const std::string& key) {
  return key.empty() || key == "LPT1" || key == "LPT2" || key == "LPT3" || key == "PRN";
}

// Writes all bytes to fd; 0 or errno.
int write_all(int fd, const std::string& bytes) {
  // A write may take only part of the bytes: if 4 of 10 are taken, the next call starts at byte 4
  // with 6 left.
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Also true for an empty string, so an empty write does not start a command.
bool only_carriage_returns(const std::string& bytes) { return bytes.find_first_not_of('\r') == std::string::npos; }

// Runs `program` with `args` and `bytes` on its standard input and its output
// discarded; true when it exits with 0.
bool run_job(const std::string& program, const std::vector<std::string>& args, const std::string& bytes) {
  int in[2];
  // Close-on-exec matters for the write end: a copy left open in the client would keep it from
  // ever seeing the end of its input.
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  // A client that exits early then makes write_all return EPIPE instead of ending this process.
  std::signal(SIGPIPE, SIG_IGN);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(in[0]);
    ::close(in[1]);
    return false;
  }
  if (pid == 0) {
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(in[0], STDIN_FILENO);
    if (quiet >= 0) {
      ::dup2(quiet, STDOUT_FILENO);
      ::dup2(quiet, STDERR_FILENO);
    }
    std::vector<const char*> argv = {program.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    ::execv(program.c_str(), const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  ::close(in[0]);
  // The write end has to be closed before the wait below, since a client reading to the end of its
  // input would otherwise not exit.
  const bool written = write_all(in[1], bytes) == 0;
  ::close(in[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A failed write fails the job even when the client exits with 0.
  return written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string find_program(const std::string& program) {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0 ? program : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path == nullptr ? "/usr/bin:/bin" : path;
  size_t start = 0;
  // `<=` lets a trailing empty entry count: "/usr/bin:" tries "/usr/bin" and then ".", as empty
  // PATH entries mean the current directory.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    const std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

PosixDevices::PosixDevices(std::string printer, PrintQueue queue, PrintBytes bytes)
    : printer_(std::move(printer)), queue_(queue), bytes_(bytes) {}

// Errors from this last submission or close are dropped, as a destructor has no way to return
// them.
PosixDevices::~PosixDevices() {
  if (target() == Target::Queue) submit_to_queue();
  end_command();
}

// The first character decides, and a set printer wins over queue_: "@LASER" is the queue, "|cat" a
// command, "/tmp/out" a file.
PosixDevices::Target PosixDevices::target() const {
  if (!printer_.empty()) {
    if (printer_[0] == '@') return Target::Queue;
    return printer_[0] == '|' ? Target::Command : Target::File;
  }
  return queue_ == PrintQueue::System ? Target::Queue : Target::None;
}

// Strips the leading marker, so it is meaningful only for the queue: "@LASER" gives "LASER", while
// "@" gives an empty string, the default destination.
std::string PosixDevices::destination() const { return printer_.empty() ? "" : printer_.substr(1); }

int PosixDevices::print_to_command(const std::string& given) {
  if (pipe_ == nullptr && only_carriage_returns(given)) {
    held_ += given;
    return 0;
  }
  // With "\r" held and "\rTitle" given, the new command first receives "\r\rTitle"; later writes
  // pass straight through.
  const std::string bytes = pipe_ == nullptr ? held_ + given : given;
  if (pipe_ == nullptr) {
    // A command that stops early must fail the write, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    pipe_ = ::popen(printer_.c_str() + 1, "w");
    if (pipe_ == nullptr) return os_error_from_errno(errno).code;
    // Cleared only once the command has started, so a retry after a failed start still sends the
    // held bytes.
    held_.clear();
  }
  // Flushing each write makes a broken pipe show up here, not in some later call.
  if (std::fwrite(bytes.data(), 1, bytes.size(), pipe_) != bytes.size() || std::fflush(pipe_) != 0) {
    // Taken before pclose, which may change errno.
    int code = os_error_from_errno(errno).code;
    ::pclose(pipe_);
    pipe_ = nullptr;
    return code == 0 ? kGeneralFailure : code;
  }
  return 0;
}

// pclose waits for the command to exit. Any status but 0 becomes a general failure, and pipe_ is
// reset either way so that the next write starts a new command.
int PosixDevices::end_command() {
  if (pipe_ == nullptr) return 0;
  const int status = ::pclose(pipe_);
  pipe_ = nullptr;
  return status == 0 ? 0 : kGeneralFailure;
}

int PosixDevices::submit_to_queue() {
  if (job_.empty()) return 0;
  if (only_carriage_returns(job_)) {
    held_ += job_;
    job_.clear();
    return 0;
  }
  const std::string program = find_program(queue_program);
  std::vector<std::string> args;
  // For "@LASER" with raw bytes the arguments become -d LASER -o raw.
  if (!destination().empty()) args.insert(args.end(), {"-d", destination()});
  if (bytes_ == PrintBytes::Raw) args.insert(args.end(), {"-o", "raw"});
  const std::string job = held_ + job_;
  // Returning here leaves job_ and held_ untouched, which is what lets a later end_job submit the
  // same bytes again.
  if (program.empty() || !run_job(program, args, bytes_ == PrintBytes::Raw ? job : report_text(job))) return kFileNotFound;
  job_.clear();
  held_.clear();
  return 0;
}

int PosixDevices::print(const std::string& bytes) {
  switch (target()) {
    case Target::None: return kFileNotFound;
    case Target::Command: return print_to_command(bytes);
    case Target::Queue:
      // The queue's client is looked for once a job, at its first bytes.
      if (job_.empty() && find_program(queue_program).empty()) return kFileNotFound;
      job_ += bytes;
      return 0;
    case Target::File: break;
  }
  int fd = ::open(printer_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return os_error_from_errno(errno).code;
  int err = write_all(fd, bytes);
  // An error from close counts only if the writes succeeded, so the first failure is the one
  // reported.
  if (::close(fd) != 0 && err == 0) err = errno;
  return os_error_from_errno(err).code;
}

int PosixDevices::write(const std::string& device, const std::string& bytes) {
  std::string key = device_key(device);
  if (key == "STDOUT") return os_error_from_errno(write_all(STDOUT_FILENO, bytes)).code;
  if (key == "CON") {
    if (console == nullptr) return os_error_from_errno(write_all(STDOUT_FILENO, bytes)).code;
    teletype(*console, bytes);
    return 0;
  }
  if (!is_printer(key)) return kFileNotFound;
  return print(bytes);
}

int PosixDevices::page_break(const std::string& device) {
  // An empty job gets no page break, so a break cannot start a job by itself; raw jobs, files and
  // commands get none either.
  if (is_printer(device_key(device)) && target() == Target::Queue && bytes_ == PrintBytes::Text && !job_.empty())
    job_ += kPageBreak;
  return 0;
}

// Bytes already passed to a running command cannot be recalled; closing the pipe only ends its
// input and waits for it, ignoring its status.
void PosixDevices::abandon_job(const std::string& device) {
  if (!is_printer(device_key(device))) return;
  job_.clear();
  held_.clear();
  if (pipe_ != nullptr) {
    ::pclose(pipe_);
    pipe_ = nullptr;
  }
}

// A device that is not the printer has no jobs, so ending one succeeds, whereas write refuses an
// unknown name.
int PosixDevices::end_job(const std::string& device) {
  if (!is_printer(device_key(device))) return 0;
  switch (target()) {
    case Target::Command: return end_command();
    case Target::Queue: return submit_to_queue();
    case Target::None: case Target::File: return 0;
  }
  return 0;
}

}  // namespace kestrel::platform
