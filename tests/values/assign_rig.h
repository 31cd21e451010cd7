// A machine on the test platform with a global module whose declarations a
// test builds, for the assignment, comparison, arithmetic and clear tests.
// Fatal errors throw `Fatal` instead of ending the program.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/values/assign.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/machine.h"
#include "runtime/values/resolve.h"
#include "tests/support/test_platform.h"

namespace kestrel::test {

struct Fatal {
  int code;
  std::string detail;
};

class AssignRig {
 public:
  AssignRig() : m(tp.platform()), global(m.add_module("GLOBAL")), b(global, true) {
    m.current.module = &global;
    m.fatal_hook = [](int code, const std::string& detail) { throw Fatal{code, detail}; };
  }

  // Storage of a declared variable (after b.finish()).
  uint8_t* storage(values::OperandNumber op) { return values::resolve(m, op, values::Access::Write).storage; }
  std::string bytes(values::OperandNumber op, size_t n) {
    return std::string(reinterpret_cast<const char*>(storage(op)), n);
  }
  void set(values::OperandNumber op, values::OperandDesc src) {
    values::OperandDesc d = values::resolve(m, op, values::Access::Write);
    values::assign_desc(m, src, d);
  }

  TestPlatform tp;
  values::Machine m;
  values::Module& global;
  values::DeclarationBuilder b;
};

// A descriptor of a screen field at (row, col) on the console.
inline values::OperandDesc screen_field(values::OperandKind kind, int row, int col, int length,
                                        const uint8_t* decl, uint8_t attr = 0x1E) {
  values::OperandDesc d;
  d.kind = kind;
  d.decl = decl;
  d.row = static_cast<uint8_t>(row);
  d.col = static_cast<uint8_t>(col);
  d.length = static_cast<uint16_t>(length);
  d.attr = attr;
  return d;
}

}  // namespace kestrel::test
