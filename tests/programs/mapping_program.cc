// A small program on the platform alone that the pseudo-terminal tests start
// with the terminal as its standard input and output: it takes the terminal
// and reads a file it holds through its mapping, in the order named by its
// first argument ("files-first": the file is read before the terminal is
// taken; "terminal-first": after), in the directory named by the second.
// Another process then cuts the file short, and two more reads (the second
// meets the cut pages again) must come back short. It writes "reads short"
// when they did, "read wrong" otherwise, then crashes with SIGBUS outside
// any copy: the terminal must be given back and the process end by the
// signal.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/posix_file_system.h"
#include "platform/terminal_device.h"

using namespace kestrel::platform;

namespace {

bool read_at(PosixFileSystem& fs, Handle h, uint32_t offset, uint32_t& got) {
  char buf[16];
  got = 99;
  return fs.read(h, offset, buf, sizeof buf, got) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string order = argv[1], path = std::string(argv[2]) + "/CUT.DAT";
  TerminalDevice terminal(0, 1);
  PosixFileSystem fs;
  Handle h = kNoHandle;
  uint32_t got = 0;
  auto hold_and_read = [&] {
    if (fs.create(path, h) != 0) return false;
    const std::string pages(3 * 4096, 'a');
    return fs.write(h, 0, pages.data(), static_cast<uint32_t>(pages.size())) == 0 && read_at(fs, h, 8190, got) &&
           got == 16;
  };
  if (order == "files-first" && !hold_and_read()) return 3;
  if (!terminal.take("[enter]", "[leave]")) return 4;
  if (order == "terminal-first" && !hold_and_read()) return 3;

  const pid_t cutter = ::fork();
  if (cutter == 0) _exit(::truncate(path.c_str(), 10) == 0 ? 0 : 1);
  int status = 0;
  if (cutter < 0 || ::waitpid(cutter, &status, 0) != cutter || status != 0) return 5;

  uint32_t first = 0, second = 0;
  const bool short_reads = read_at(fs, h, 4100, first) && first == 0 && read_at(fs, h, 8200, second) && second == 0;
  terminal.write(short_reads ? "reads short" : "read wrong");
  std::raise(SIGBUS);
  return 6;
}
