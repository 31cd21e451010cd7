// The value machine's state for one run: the platform services, the modules
// with their declaration tables and data areas, the operand stacks, the
// compare flag, the current error code, the module contexts, the frame
// stack, the command-line switches, the locale tables, and the hooks through
// which the engines above (files, screens) take part in the machine's ends.
//
// Everything process-wide lives here and is passed explicitly, so several
// machines can run side by side in one test.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/values/keyboard_wait.h"
#include "runtime/values/locale.h"
#include "runtime/values/operand.h"
#include "runtime/values/stacks.h"

namespace kestrel::values {

class Machine;

// A module: a declaration table (packed declaration records), a data area
// (a byte array addressed by 24-bit offsets) and its code entry. The first
// module is also the global module.
struct Module {
  std::string name;
  std::vector<uint8_t> decls;
  std::vector<uint8_t> data;
  std::function<void(Machine&)> entry;
  // The code of each procedure of a module that holds several, by its
  // procedure record; a module of one procedure has its code in `entry`.
  std::map<OperandNumber, std::function<void(Machine&)>> procedures;
  // The offset of every record in `decls`, in order (kept by the builder;
  // records carry no length of their own).
  std::vector<uint16_t> record_starts;
};

// A module context: the pair used to resolve operand numbers.
struct ModuleContext {
  Module* module = nullptr;
};

// The nine switch letters X, V, B, E, L, S, M, C, F, in that slot order.
struct Switches {
  static constexpr char kLetters[9] = {'X', 'V', 'B', 'E', 'L', 'S', 'M', 'C', 'F'};
  std::array<std::string, 9> slots;  // "" = empty, " " = given with nothing after "="
  int argument_count = 0;
  const std::string& slot(char letter) const;
  // Y or blank.
  bool yes_or_blank(char letter) const;
};

// A four-part reference: declaration, storage, declaration table and data
// area (the owning module), as kept on the reference stack.
struct Reference {
  const uint8_t* decl = nullptr;
  uint8_t* storage = nullptr;
  Module* module = nullptr;
};

// A frame of the frame stack.
struct Frame {
  uint8_t type = 0;  // 0 call, 1 Int32 function, 2 Float64, 3 Text, 8 idle procedure, 9 temporary
  OperandNumber caller_procedure = kNoOperand;
  OperandNumber called_procedure = kNoOperand;
  ModuleContext caller_context;
  uint8_t int32_values = 0, float64_values = 0, text_values = 0;  // pushed for reference parameters
};

// Hooks of the screen engine (which lies above this layer). Until a screen
// engine installs them, no screen field is live.
struct ScreenHooks {
  // True when the field declared by `decl` of `module` belongs to the open screen.
  std::function<bool(const Module*, const uint8_t* decl)> field_live;
  // Fills row, col and attr of a screen-field descriptor from the open screen.
  std::function<void(OperandDesc&)> place_field;
  // Closes every open screen that belongs to a returning module.
  std::function<void(Module*)> close_module_screens;
  // Closes every open screen (restart).
  std::function<void()> close_all_screens;
  // Start-up: clears the exit-key table and sets the colour translation
  // table to identity (called by run_program before the global entry).
  std::function<void()> start_up;
  // The screen engine itself, for the layers above (runtime/screen).
  void* engine = nullptr;
};

class Machine {
 public:
  explicit Machine(platform::Platform& p);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  platform::Platform& platform;

  // Current error code: 0 after success.
  int error_code = 0;
  // Result of the last comparison or truth test: -1, 0 or +1.
  int8_t compare_flag = 0;

  Locale locale;
  Switches switches;

  // Modules; modules[0] is the global module. A module's index in this list
  // is the module part of its far references (declarations.h).
  std::vector<std::unique_ptr<Module>> modules;
  Module* global() const { return modules.empty() ? nullptr : modules.front().get(); }
  // Appends an empty module (the first one added is the global module).
  Module& add_module(const std::string& name);
  // The index of `module` in `modules`, or -1.
  int module_index(const Module* module) const;
  ModuleContext current;
  // The procedure whose code runs now (its procedure record in the global
  // table), kNoOperand before the first call.
  OperandNumber current_procedure = kNoOperand;

  OperandStack<int32_t> int32_stack;
  OperandStack<double> float64_stack;
  OperandStack<TextEntry> text_stack;
  OperandStack<Reference> reference_stack;
  OperandStack<uint8_t> truth_stack;
  OperandStack<ModuleContext> context_stack;
  std::vector<Frame> frames;

  ScreenHooks screen;
  // The keyboard wait's blank timer and idle procedure (keyboard_wait.h).
  KeyboardWaitState keyboard_wait;

  // The full paths of the files the engines hold open (for the diagnostic file).
  std::function<std::vector<std::string>()> open_file_names;

  // Bytes the run-time holds (buffers, saved areas, tables, caches): the free
  // conventional memory figure is a 640 KiB arena less these and the stacks.
  int64_t held_bytes = 0;

  // Called, most recent first, at every end of the program before it ends
  // (normal or fatal): the record-file engine closes its files here.
  std::vector<std::function<void()>> at_end;
  void run_end_hooks();

  // Empties the operand, reference, truth and context stacks and the frames
  // (start and restart).
  void empty_stacks();

  // Tests: when set, raise() calls this instead of the halt path. It must
  // not return (throw).
  std::function<void(int code, const std::string& detail)> fatal_hook;

  // When set, a break that poll_break() takes calls this instead of showing
  // the Program Stop screen: a program without a screen (the tool) either
  // notes it and returns, so the work goes on, or throws, so it stops there.
  std::function<void()> break_hook;

  // Set while the fatal path runs.
  bool in_error = false;
  // Registered restart procedure, or kNoOperand.
  OperandNumber restart_procedure = kNoOperand;

  // Where the diagnostic report is appended.
  std::string dump_path = "KESTREL.DMP";
  std::string version = "1.0";

  // Engines built on this machine (the record-file engine, the screen
  // engine), owned by it; declared last, so they go first, while the
  // machine they use is still whole.
  std::vector<std::shared_ptr<void>> engines;
};

}  // namespace kestrel::values
