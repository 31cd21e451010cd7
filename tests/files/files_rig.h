// A rig for the record-file engine: a machine on the test platform (real
// files) in a fresh temporary directory, whose fatal errors throw
// FilesFatal, a global module built by the test, and helpers to fill record
// buffers and look at the bytes on disk.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/files/file_declaration.h"
#include "runtime/files/file_engine.h"
#include "runtime/files/file_statements.h"
#include "runtime/values/assign.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/machine.h"
#include "runtime/values/resolve.h"
#include "tests/support/test_platform.h"

namespace kestrel::test {

struct FilesFatal {
  int code;
  std::string detail;
};

// A temporary directory made current for the test's life.
// An existing directory given by the test is made current but kept.
struct TempDir {
  std::string path, old;
  bool owned = true;
  explicit TempDir(const std::string& existing = "") {
    if (existing.empty()) {
      char tmpl[] = "/tmp/kfXXXXXX";
      path = mkdtemp(tmpl);
    } else {
      path = existing;
      owned = false;
    }
    old = std::filesystem::current_path();
    std::filesystem::current_path(path);
  }
  ~TempDir() {
    std::filesystem::current_path(old);
    std::error_code ec;
    if (owned) std::filesystem::remove_all(path, ec);
  }
};

inline std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct FilesRig {
  using MakeFiles = std::function<std::unique_ptr<platform::FileSystem>(TestPlatform&)>;
  // `make_files` may put another file system (over tp.posix_files) under
  // the machine.
  explicit FilesRig(const std::string& existing_dir = "", MakeFiles make_files = nullptr)
      : dir(existing_dir), m{platform_with(make_files)} {
    install_fatal_hook();
  }
  TempDir dir;
  TestPlatform tp;
  std::unique_ptr<platform::FileSystem> own_files;
  platform::Platform& platform_with(const MakeFiles& make) {
    if (make) {
      own_files = make(tp);
      tp.files = own_files.get();
    }
    return tp.platform();
  }
  values::Machine m;
  values::Module& global = m.add_module("GLOBAL");
  values::DeclarationBuilder g{global, true};
  std::unique_ptr<files::FileEngine> engine;

  void install_fatal_hook() {
    m.fatal_hook = [](int code, const std::string& detail) {
      if (std::getenv("KESTREL_TEST_TRACE")) fprintf(stderr, "fatal %d %s\n", code, detail.c_str());
      throw FilesFatal{code, detail};
    };
  }
  // Closes the module and starts the engine.
  files::FileEngine& finish() {
    g.finish();
    m.current.module = &global;
    engine = std::make_unique<files::FileEngine>(m);
    return *engine;
  }
  files::FileEngine& e() { return *engine; }

  // The storage of a declared variable.
  uint8_t* storage(values::OperandNumber op) {
    values::OperandDesc d = values::resolve(m, op, values::Access::Read);
    return d.storage;
  }
  void set_text(values::OperandNumber op, const std::string& text) {
    values::OperandDesc d = values::resolve(m, op, values::Access::Write);
    std::string s = text.substr(0, d.length);
    s.resize(d.length, ' ');
    std::memcpy(d.storage, s.data(), d.length);
  }
  std::string text(values::OperandNumber op) { return values::text_value(m, op); }
  std::string trimmed(values::OperandNumber op) {
    std::string s = text(op);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // An Int32 constant operand (declared before finish()).
  values::OperandNumber number(int32_t v) { return g.int32_const(v); }
};

}  // namespace kestrel::test
