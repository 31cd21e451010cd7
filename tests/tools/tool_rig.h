// Runs the `kestrel` program in a fresh folder and patches the files it
// leaves there, for tests that treat the tool as a program.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::test {

// What one run left behind. The code stays -1 if the shell did not exit normally, for example when
// a signal ended it.
struct ToolRun {
  int code = -1;
  std::string out, err;
};

// A file that is missing or cannot be opened gives an empty string and no error, so a test that
// expects certain text fails at its own comparison.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream o;
  o << in.rdbuf();
  return o.str();
}

// Replaces the whole file. The stream closes on return, so the bytes are written out before a
// program started afterwards reads them.
inline void spill(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Nothing is special to the shell between single quotes except the quote itself, which is closed,
// escaped and opened again: it's becomes 'it'\''s'.
inline std::string shell_quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A folder of its own for one test, removed afterwards.
class ToolFolder {
 public:
  // Works only while a test is running, as the folder is named after it. The process id keeps test
  // programs that run side by side apart, and leftovers under the same name are cleared first. Two
  // of these objects alive at once in one test would share a single folder, and the first to go
  // would delete it for both.
  ToolFolder() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = std::filesystem::temp_directory_path() / ("kestrel_tool_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~ToolFolder() { std::filesystem::remove_all(dir_); }
  const std::filesystem::path& dir() const { return dir_; }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs kestrel with `args` in this folder; `env` is put in front
  // ("KESTREL_OWNER_PASSWORD=x").
  ToolRun run(const std::vector<std::string>& args, const std::string& env = "") const {
    std::string program = std::string(KESTREL_BINARY_DIR) + "/tools/kestrel";
    if (!std::filesystem::exists(program)) ADD_FAILURE() << "build the kestrel program first: " << program;
    // A run that hangs is ended (exit code 124) instead of holding up the tests.
    std::string command = "cd " + shell_quoted(dir_.string()) + " && timeout 60 env " + env +
                          " KESTREL_CLOCK='2026-12-22 14:30:00' " + shell_quoted(program);
    // The arguments are quoted one by one, but `env` goes in as given: it can hold several
    // assignments, and a value with blanks needs its own quotes. The fixed clock stands after it
    // and so wins over a KESTREL_CLOCK set there.
    for (const std::string& a : args) command += " " + shell_quoted(a);
    // Both files lie in the test's folder and are overwritten by the next run, hence the copies in
    // ToolRun.
    command += " >" + shell_quoted(path(".out")) + " 2>" + shell_quoted(path(".err"));
    int status = std::system(command.c_str());
    ToolRun r;
    // std::system returns a wait status, not the exit code, which has to be taken out of it.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(path(".out"));
    r.err = slurp(path(".err"));
    return r;
  }

  std::string read(const std::string& name) const { return slurp(dir_ / name); }
  void write(const std::string& name, const std::string& bytes) const { spill(dir_ / name, bytes); }
  // Low byte first; at + 3 must lie within the file. The top byte is widened to uint32_t before
  // the shift, so that it does not run into the sign bit of an int.
  uint32_t u32(const std::string& name, size_t at) const {
    std::string b = read(name);
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
  }
  // Overwrites four bytes in place, lowest first, so 258 is stored as 2, 1, 0, 0. The length of
  // the file stays the same, and the four bytes must already exist.
  void put_u32(const std::string& name, size_t at, uint32_t v) const {
    std::string b = read(name);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    write(name, b);
  }
  void put_u8(const std::string& name, size_t at, uint8_t v) const {
    std::string b = read(name);
    b[at] = static_cast<char>(v);
    write(name, b);
  }
  void copy(const std::string& from, const std::string& to) const {
    std::filesystem::copy_file(dir_ / from, dir_ / to, std::filesystem::copy_options::overwrite_existing);
  }

 private:
  std::filesystem::path dir_;
};

// An empty part is found in any text, so an expectation left empty would pass without checking
// anything.
inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace kestrel::test
