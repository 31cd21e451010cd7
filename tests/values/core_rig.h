// A rig for the value machine's core: a machine on the test platform whose
// fatal errors throw CoreFatal, and a small program of a global module and
// procedures built with DeclarationBuilder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/values/declaration_builder.h"
#include "runtime/values/machine.h"
#include "runtime/values/storage.h"
#include "tests/support/test_platform.h"

namespace kestrel::test {

struct CoreFatal {
  int code;
  std::string detail;
};

struct CoreRig {
  TestPlatform tp;
  values::Machine m{tp.platform()};

  CoreRig() {
    m.fatal_hook = [](int code, const std::string& detail) { throw CoreFatal{code, detail}; };
  }

  // The global module (index 0) with its builder; finish_global() closes it.
  values::Module& global = m.add_module("GLOBAL");
  values::DeclarationBuilder g{global, true};
  void finish_global() {
    g.finish();
    m.current.module = &global;
  }

  // A procedure of its own module: `declare` adds its parameters and
  // locals (the header is written first), `code` is its entry. Returns the
  // procedure record; must be called before finish_global().
  struct Procedure {
    values::OperandNumber record = values::kNoOperand;
    values::Module* module = nullptr;
  };
  Procedure procedure(const std::string& name, int parameters,
                      const std::function<void(values::DeclarationBuilder&)>& declare,
                      std::function<void(values::Machine&)> code) {
    int index = static_cast<int>(m.modules.size());
    values::OperandNumber record = g.procedure_record(name, index);
    values::Module& module = m.add_module(name);
    values::DeclarationBuilder b(module, false);
    b.procedure_header(record, parameters);
    if (declare) declare(b);
    b.finish();
    module.entry = std::move(code);
    return {record, &module};
  }

  values::Module& current() { return *m.current.module; }
};

// Runs `body` and expects the fatal error `code` (and `detail` when given).
inline void expect_fatal(const std::function<void()>& body, int code, const char* detail = nullptr) {
  try {
    body();
    ADD_FAILURE() << "no fatal error, expected " << code;
  } catch (const CoreFatal& f) {
    EXPECT_EQ(f.code, code);
    if (detail) {
      EXPECT_EQ(f.detail, detail);
    }
  }
}

// The bytes of a variable (resolved in the current context).
inline std::string text_at(values::Module& module, uint32_t offset, size_t n) {
  return std::string(reinterpret_cast<const char*>(&module.data[offset]), n);
}

inline std::string top_text(values::Machine& m) {
  values::TextEntry e = m.text_stack.pop();
  return std::string(reinterpret_cast<const char*>(e.chars), e.length);
}

}  // namespace kestrel::test
