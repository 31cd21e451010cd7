// A module made current for a while: the operands of a declaration are
// resolved in the module that declared it (a file or report reached through
// a reference parameter of another module, a screen opened by a called
// procedure). ModuleScope makes that module current and restores the one
// that was current when the scope ends.
#pragma once

#include "runtime/values/machine.h"

namespace kestrel::values {

// Makes `module` current (nullptr leaves the current one) until the scope
// ends, then restores the module that was current before.
class ModuleScope {
 public:
  ModuleScope(Machine& m, Module* module) : m_(m), saved_(m.current.module) {
    if (module) m_.current.module = module;
  }
  ~ModuleScope() { m_.current.module = saved_; }
  ModuleScope(const ModuleScope&) = delete;
  ModuleScope& operator=(const ModuleScope&) = delete;

 private:
  Machine& m_;
  Module* saved_;
};

}  // namespace kestrel::values
