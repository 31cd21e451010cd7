// Reading a command's input whole: a named file, or standard input for
// "-". A failure is said in words ("in.csv: No such file or directory");
// a read that SIGINT cuts short ends as interrupted.
#pragma once

#include <csignal>
#include <string>

namespace kestrel::tool {

struct InputRead {
  std::string bytes;
  std::string error;         // "" when read whole
  bool interrupted = false;  // the interrupt flag was set while reading
};

InputRead read_input(const std::string& path, const volatile std::sig_atomic_t* interrupt);

}  // namespace kestrel::tool
