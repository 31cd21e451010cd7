/*
 * Keeps a table of report outputs keyed by handle and routes bytes to files or platform devices. A
 * device or file name is first parsed for its marks, then matched against the device names, and
 * what is left goes through the open-file checks. Files are written at an offset kept here, while
 * device writes and job ends pass through one retry routine that remembers a failure the operator
 * gave up on. The standard printer has no table entry, so its job and failure state sit in two
 * members that closing it resets.
 */
#include "runtime/reports/report_output.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "platform/file_table.h"
#include "platform/report_text.h"
#include "runtime/reports/report_declaration.h"
#include "runtime/values/errors.h"

namespace kestrel::reports {

namespace {

// The search for a free handle starts here, so an opened output never receives handle 4, the
// standard printer's.
constexpr int16_t kFirstOutput = 5;
constexpr char kStandardPrinterDevice[] = "";
constexpr int kNotReady = 2;
constexpr int kCauseNotReady = 2;
constexpr int kCauseGeneral = 12;
constexpr int kInvalidHandle = 6;  // "INVALID HANDLE"

// Only one trailing colon is dropped, so "lpt1:" becomes "LPT1". The cast to unsigned char is
// needed because toupper is undefined for negative char values. The key serves only for
// comparison; a file keeps the spelling it was given.
std::string device_key(const std::string& name) {
  std::string key = name;
  if (!key.empty() && key.back() == ':') key.pop_back();
  for (auto& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

bool is_printer_name(const std::string& key) { return key == "LPT1" || key == "LPT2" || key == "LPT3" || key == "PRN"; }

// A string of blanks only has no first non-blank, so the whole of it is erased.
void trim_leading(std::string& s) { s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' ')); }

}  // namespace

// The marks are read in a fixed order: "+*OUT.TXT " gives the name "OUT.TXT" with both flags set,
// while "*+OUT.TXT" sets only no_last_footer and leaves "+OUT.TXT" as the name.
OutputName parse_output_name(const std::string& given) {
  OutputName out;
  // For a name of blanks only the search returns npos, and npos + 1 wraps to 0, which gives an
  // empty name.
  std::string name = given.substr(0, given.find_last_not_of(' ') + 1);
  if (!name.empty() && name[0] == '+') {
    out.append = true;
    name[0] = ' ';
    trim_leading(name);
  }
  if (!name.empty() && name[0] == '*') {
    out.no_last_footer = true;
    name.erase(0, 1);
    trim_leading(name);
  }
  out.name = name;
  return out;
}

// Harmless after an earlier close_all(), which leaves the table empty and the printer unused.
ReportOutputs::~ReportOutputs() { close_all(); }

// Takes the lowest free handle: with 5 and 7 in use the next output gets 6. A closed handle is
// therefore reused, and a stale copy of it may reach a later output.
int16_t ReportOutputs::add(Output out) {
  int16_t h = kFirstOutput;
  while (outputs_.count(h) != 0) ++h;
  outputs_[h] = std::move(out);
  return h;
}

std::vector<std::string> ReportOutputs::file_names() const {
  std::vector<std::string> names;
  for (const auto& [h, out] : outputs_)
    if (out.kind == Kind::File) names.push_back(out.path);
  return names;
}

int ReportOutputs::open_file(const OutputName& name, Output& out) {
  platform::FileSystem& fs = m_.platform.files;
  out.kind = Kind::File;
  out.path = fs.full_path(name.name);
  std::vector<std::string> open = m_.open_file_names ? m_.open_file_names() : std::vector<std::string>{};
  // Merging without duplicates matters for the limit below, as a path counted twice would fill the
  // table too early.
  for (const std::string& mine : file_names())  // the report engine's hook may name them already
    if (std::find(open.begin(), open.end(), mine) == open.end()) open.push_back(mine);
  if (std::find(open.begin(), open.end(), out.path) != open.end()) return values::kFileAlreadyOpen;
  if (open.size() >= static_cast<size_t>(platform::kMinOpenFiles)) return values::kInsufficientMemory;
  // When appending, size() sets the offset to the end of the file, where the first write goes. If
  // the open fails, control falls through to create().
  if (name.append && fs.open(out.path, platform::OpenMode::ReadWrite, out.file) == 0) {
    if (fs.size(out.file, out.offset) == 0) return 0;
    fs.close(out.file);
  }
  out.offset = 0;
  return fs.create(out.path, out.file);
}

int ReportOutputs::page_break(int16_t handle) {
  platform::Devices& devices = m_.platform.devices;
  if (handle == kStandardPrinter) return devices.page_break(kStandardPrinterDevice);
  auto it = outputs_.find(handle);
  if (it == outputs_.end()) return kInvalidHandle;
  Output& out = it->second;
  if (out.kind == Kind::Printer) return devices.page_break(out.device);
  // Goes through write() so that the break is converted like other text and the offset moves past
  // it.
  if (out.kind == Kind::File && out.text) return write(handle, std::string(1, platform::kPageBreak));
  return 0;
}

int16_t ReportOutputs::open(const OutputName& name, int& error) {
  error = 0;
  Output out;
  const std::string key = device_key(name.name);
  if (is_printer_name(key) || key == "CON") {
    out.kind = key == "CON" ? Kind::Console : Kind::Printer;
    out.device = key;
    return add(out);
  }
  error = open_file(name, out);
  if (error != 0) return kStandardPrinter;
  out.text = m_.platform.env.get("KESTREL_REPORT_BYTES") == "utf8";
  return add(out);
}

// `failed` refers to the output's own field, so the code outlasts this call. `call` may run
// several times and has to be repeatable. Ignore leaves `failed` at 0, so the next failing write
// asks again.
int ReportOutputs::device_call(const std::string& device, int& failed, const std::function<int()>& call) {
  if (failed != 0) return failed;
  for (;;) {
    const int rc = call();
    if (rc == 0) return 0;
    platform::DeviceError e;
    e.disk = false;
    e.device = device.empty() ? "PRN" : device;
    e.cause = rc == kNotReady ? kCauseNotReady : kCauseGeneral;
    e.os_error = rc;
    const auto& ask = m_.platform.signals.on_device_error;
    const platform::DeviceAnswer answer = ask ? ask(e) : platform::DeviceAnswer::Fail;
    if (answer == platform::DeviceAnswer::Retry) continue;
    if (answer == platform::DeviceAnswer::Ignore) return 0;
    failed = rc;
    m_.platform.devices.abandon_job(device);
    return rc;
  }
}

int ReportOutputs::write(int16_t handle, const std::string& bytes) {
  platform::Devices& devices = m_.platform.devices;
  if (handle == kStandardPrinter) {
    // Set before the attempt, so that even after a failed write close() finds a job to finish and
    // clears the failure.
    printer_used_ = true;
    return device_call(kStandardPrinterDevice, printer_failed_,
                       [&] { return devices.write(kStandardPrinterDevice, bytes); });
  }
  auto it = outputs_.find(handle);
  if (it == outputs_.end()) return kInvalidHandle;
  Output& out = it->second;
  if (out.kind != Kind::File)
    return device_call(out.device, out.failed, [&] { return devices.write(out.device, bytes); });
  // Conversion can change the length, so the offset advances by the converted size. A failed write
  // leaves it alone, and the next write starts at the same place.
  const std::string written = out.text ? platform::report_text(bytes) : bytes;
  const int rc = m_.platform.files.write(out.file, out.offset, written.data(), static_cast<uint32_t>(written.size()));
  if (rc == 0) out.offset += static_cast<uint32_t>(written.size());
  return rc;
}

int ReportOutputs::close(int16_t handle) {
  platform::Devices& devices = m_.platform.devices;
  if (handle == kStandardPrinter) {
    if (!printer_used_) return 0;
    printer_used_ = false;
    const int rc = device_call(kStandardPrinterDevice, printer_failed_, [&] { return devices.end_job(kStandardPrinterDevice); });
    // Cleared after the call, which needs the old code to skip ending a job already given up. The
    // next report then starts with a working printer.
    printer_failed_ = 0;
    return rc;
  }
  auto it = outputs_.find(handle);
  if (it == outputs_.end()) return 0;
  // Copied because the device call below still needs the name and failure code. Erasing first
  // frees the handle even if ending the job fails.
  Output out = it->second;
  outputs_.erase(it);
  if (out.kind == Kind::File) return m_.platform.files.close(out.file);
  return device_call(out.device, out.failed, [&] { return devices.end_job(out.device); });
}

void ReportOutputs::close_all() {
  for (auto& [h, out] : outputs_) {
    if (out.kind == Kind::File) {
      // Results are ignored and the operator is not asked, so one failure does not keep the
      // remaining outputs open.
      m_.platform.files.close(out.file);
    } else {
      m_.platform.devices.end_job(out.device);
    }
  }
  outputs_.clear();
  if (printer_used_) m_.platform.devices.end_job(kStandardPrinterDevice);
  printer_used_ = false;
}

}  // namespace kestrel::reports
