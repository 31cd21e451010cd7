// A fresh folder with the address book's files in it, the real program run
// there headless under a key script, and what it left: its snapshots and
// the files it wrote. The helpers are shared by every scripted run of the
// program; the BookRun fixture by the tests of the reports and the dialogs.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::test {

namespace fs = std::filesystem;

// One snapshot: its header line, 25 text rows (UTF-8) and 25 attribute rows.
struct Snapshot {
  std::string header;
  std::vector<std::string> rows, attrs;
  const std::string& row(int r) const { return rows.at(static_cast<size_t>(r - 1)); }
  int attr(int r, int c) const {
    return std::stoi(attrs.at(static_cast<size_t>(r - 1)).substr(static_cast<size_t>(2 * (c - 1)), 2), nullptr, 16);
  }
  bool shows(const std::string& text) const {
    for (const std::string& r : rows)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }
  // The beeps the run had made by this snapshot.
  int beeps() const {
    size_t at = header.find(" beeps ");
    return at == std::string::npos ? 0 : std::stoi(header.substr(at + 7));
  }
};

// Runs the address program in `dir` headless under the key script `script`
// (snapshots to screens.txt, a fixed clock; `environment` goes in front of
// the command); its exit code. HOME is `dir` too: a run in a folder that
// holds no book makes its data directory there, never in the real home.
inline int run_address_program(const fs::path& dir, const std::string& script, const std::string& environment = "") {
  std::ofstream(dir / "keys.txt") << script;
  fs::remove(dir / "screens.txt");
  std::string command = "cd '" + dir.string() + "' && HOME='" + dir.string() + "' " + environment +
                        " KESTREL_SCRIPT=keys.txt KESTREL_SCREEN=screens.txt"
                        " KESTREL_CLOCK='2026-12-22 13:05:00' timeout 60 '" +
                        std::string(KESTREL_BINARY_DIR) + "/app/address' >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The snapshots of a snapshot file.
inline std::vector<Snapshot> read_snapshots(const fs::path& file) {
  std::vector<Snapshot> screens;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("screen ", 0) == 0) {
      screens.emplace_back();
      screens.back().header = line;
    } else if (!screens.empty()) {
      Snapshot& s = screens.back();
      (s.rows.size() < 25 ? s.rows : s.attrs).push_back(line);
    }
  }
  return screens;
}

// Runs the tool in `dir`; its standard output and errors go to `out`.
inline int run_kestrel(const fs::path& dir, const std::string& args, std::string& out) {
  std::string command =
      "cd '" + dir.string() + "' && '" + std::string(KESTREL_BINARY_DIR) + "/tools/kestrel' " + args + " 2>&1";
  out.clear();
  FILE* p = ::popen(command.c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class BookRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kestrel-book2-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_EQ(kestrel("create ADDRDEF --heading 'Test Addresses'"), 0) << out_;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A data file with the rows of a CSV (header line first).
  void import(const std::string& file, const std::string& csv) {
    std::ofstream(dir_ / "in.csv") << csv;
    ASSERT_EQ(kestrel("create " + file), 0) << out_;
    ASSERT_EQ(kestrel("import " + file + ".DAT --format csv in.csv"), 0) << out_;
  }
  // Runs the program; `environment` is put in front of the command.
  std::vector<Snapshot> run(const std::string& script, const std::string& environment = "") {
    exit_code_ = run_address_program(dir_, script, environment);
    return read_snapshots(dir_ / "screens.txt");
  }
  int kestrel(const std::string& args) { return run_kestrel(dir_, args, out_); }
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  std::string out_;
  int exit_code_ = -1;
};

}  // namespace kestrel::test
