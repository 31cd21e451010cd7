// kestrel check beside a program that changes the files: passes repeated
// until two agree on files that did not change in between (kestrel_check.h).
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tools/kestrel_check.h"
#include "tools/kestrel_commands.h"
#include "tools/kestrel_records.h"

namespace kestrel::tool {

namespace {

constexpr int kPasses = 8;
constexpr int kHeldPasses = 3;
// The run-time waits one second while a header is held; a pass that found
// problems is repeated after the same wait, long enough for a statement
// that was writing to have finished even on a busy machine.
constexpr auto kWait = std::chrono::seconds(1);
// The wait before reading again files that changed during a pass.
constexpr auto kSettle = std::chrono::milliseconds(250);

std::string upper(std::string v) {
  for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return v;
}

// What changes when a statement writes: the data file's header bytes and
// the sizes of the files of the same base name (data, key, memo files).
std::string file_state(const FileArgument& file) {
  namespace fs = std::filesystem;
  std::string state;
  std::ifstream in(fs::path(file.directory) / file.name, std::ios::binary);
  char header[85] = {};
  in.read(header, sizeof header);
  state.assign(header, static_cast<size_t>(in.gcount()));
  std::string base = upper(fs::path(file.name).stem().string());
  std::vector<std::string> sizes;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(file.directory, ec)) {
    if (upper(e.path().stem().string()) != base) continue;
    std::error_code size_ec;
    sizes.push_back(e.path().filename().string() + "=" + std::to_string(e.file_size(size_ec)));
  }
  std::sort(sizes.begin(), sizes.end());
  for (const std::string& s : sizes) state += "|" + s;
  return state;
}

}  // namespace

int command_check(const Invocation& in, std::ostream& out, std::ostream& err) {
  FileArgument file = split_file_argument(in.args[0]);
  CheckPass last;
  std::string last_state;
  bool have_last = false;
  int held = 0;
  for (int attempt = 0; attempt < kPasses; ++attempt) {
    std::string before = file_state(file);
    CheckPass pass = check_pass(in);
    std::string after = file_state(file);
    if (before != after) {
      have_last = false;
      std::this_thread::sleep_for(kSettle);
      continue;
    }
    if (pass.held && ++held < kHeldPasses) {
      std::this_thread::sleep_for(kWait);
      continue;
    }
    // A pass that finds nothing to say is believed at once; any other
    // result (problems, warnings, an unreadable file) only when a second
    // pass over the unchanged files says the same.
    bool clean = pass.code == kExitOk && pass.err.empty() && pass.out == in.args[0] + ": sound\n";
    bool agreed = have_last && last_state == after && last.out == pass.out && last.err == pass.err;
    if (clean || pass.held || agreed) {
      out << pass.out;
      err << pass.err;
      return pass.code;
    }
    last = pass;
    last_state = after;
    have_last = true;
    std::this_thread::sleep_for(kWait);
  }
  err << "kestrel check: " << in.args[0] << ": the file was being changed; try again\n";
  return kExitUnreadable;
}

}  // namespace kestrel::tool
