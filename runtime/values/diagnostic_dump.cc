/*
 * Writes a fatal error's report and a snapshot of the machine to the end of the dump file.
 * append_diagnostic opens or creates the file, joins the report with the text of
 * machine_description and writes both in one call at the file's current size. File errors come
 * back as false rather than through raise, since raise itself calls this code.
 */
#include "runtime/values/diagnostic_dump.h"

#include <cstdint>

#include "runtime/values/errors.h"
#include "runtime/values/machine.h"

namespace kestrel::values {
namespace {

constexpr int64_t kConventionalArena = 640 * 1024;
constexpr int kDashes = 60;

int64_t stack_room(const Machine& m) {
  // Capacity counts rather than depth, so unused slots are included: room for 10 texts adds 2560
  // bytes.
  return static_cast<int64_t>(m.int32_stack.capacity() * 4 + m.float64_stack.capacity() * 8 +
                              m.text_stack.capacity() * 256 + m.reference_stack.capacity() * 16 +
                              m.truth_stack.capacity() * 1 + m.context_stack.capacity() * 8);
}

int64_t free_conventional(const Machine& m) {
  const int64_t left = kConventionalArena - m.held_bytes - stack_room(m);
  // 655360 less 600000 held and 70000 of stacks would be -14640, which is given as 0.
  return left < 0 ? 0 : left;
}

// Appends `text` at the end of the open file.
int append_bytes(platform::FileSystem& fs, platform::Handle h, const std::string& text) {
  uint32_t size = 0;
  if (int e = fs.size(h, size)) return e;
  return fs.write(h, size, text.data(), static_cast<uint32_t>(text.size()));
}

}  // namespace

std::string machine_description(const Machine& m) {
  platform::Environment& env = m.platform.env;
  std::string d;
  d += "Processor   : " + env.processor_description() + "\r\n";
  d += "System      : " + env.os_description() + " (major version " + std::to_string(env.os_major_version()) +
       ")\r\n";
  d += "Memory      : " + std::to_string(free_conventional(m)) + " bytes conventional free, " +
       std::to_string(env.available_memory()) + " bytes available\r\n";
  // The callback may be unset; the list is then empty and the count 0.
  const std::vector<std::string> files = m.open_file_names ? m.open_file_names() : std::vector<std::string>{};
  d += "Open files  : " + std::to_string(files.size()) + "\r\n";
  for (const std::string& name : files) d += "  " + name + "\r\n";
  d += std::string(kDashes, '-') + "\r\n";
  return d;
}

bool append_diagnostic(Machine& m, const std::string& report) {
  platform::FileSystem& fs = m.platform.files;
  const std::string path = fs.full_path(m.dump_path);
  platform::Handle h = platform::kNoHandle;
  // Only a missing file is created: any other failure to open must not
  // truncate the reports already there.
  int e = fs.open(path, platform::OpenMode::ReadWrite, h);
  if (e == kFileNotFound) e = fs.create(path, h);
  if (e != 0) return false;
  const bool written = append_bytes(fs, h, report + machine_description(m)) == 0;
  // Close stands first so that it runs after a failed write too; swapped, && would skip it and
  // leave the handle open.
  return fs.close(h) == 0 && written;
}

}  // namespace kestrel::values
