/*
 * Carries a procedure call from its frame to its return: call() pushes a frame and switches
 * context, Binder moves the arguments into the callee's parameters, the code runs, and ret()
 * converts a result before pop_frame() restores the caller. These steps share the Machine's frame
 * list, current context and three typed stacks. The frame must exist before binding, since Binder
 * reads the caller's context from it and leaves in it how many stack entries to drop. A function's
 * result is taken off its stack before that drop and pushed again after it.
 */
#include "runtime/values/calls.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/values/assign.h"
#include "runtime/values/declarations.h"
#include "runtime/values/errors.h"
#include "runtime/values/program_end.h"
#include "runtime/values/resolve.h"
#include "runtime/values/resolve_internal.h"

namespace kestrel::values {
namespace {

using internal::data_at;
using internal::record_at;

std::string parameter_detail(int p) { return "PARAMETER " + std::to_string(p); }

// The longest output, two numbers of 11 characters, 18 of text and the terminator, takes 41 bytes
// and fits the buffer.
std::string count_detail(int defined, int passed) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%d DEFINED - %d PASSED", defined, passed);
  return buffer;
}

// The three typed stacks by their marker (-2, -3, -4).
int stack_slot(int32_t marker) { return -2 - marker; }  // 0 Int32, 1 Float64, 2 Text

size_t stack_size(Machine& m, int which) {
  return which == 0 ? m.int32_stack.size() : which == 1 ? m.float64_stack.size() : m.text_stack.size();
}

// Indexed by the result of stack_slot(), so the order must stay Int32, Float64, Text.
constexpr int kEmptyErrors[3] = {kInt32StackEmpty, kFloat64StackEmpty, kTextStackEmpty};

// A reference parameter bound to a stack entry: written when binding ends,
// since a value parameter taken from beneath it moves it down.
struct StackBinding {
  uint8_t* slot;
  int which;
  size_t index;
};

// Holds references to the module and the argument list, so it must not outlive the call() that
// made it. The frame is kept as an index because bind_operand() pushes onto the same frame list
// while binding.
class Binder {
 public:
  Binder(Machine& m, size_t frame, Module& callee, const uint8_t* header, const std::vector<OperandNumber>& args)
      : m_(m), frame_(frame), callee_(callee), header_(header), args_(args) {}

  void bind() {
    const HeaderRecord header(header_);
    int defined = header.parameter_count();
    int passed = static_cast<int>(args_.size());
    if (passed > defined) raise(m_, count_detail(defined, passed), kIncorrectParameterCount);
    // With no parameters the pointer stays null; the loop below then makes no pass and does not
    // touch it.
    uint8_t* flags = defined > 0 ? data_at(m_, callee_, header.passed_flags(), static_cast<size_t>(defined)) : nullptr;
    if (flags) std::memset(flags, 0, static_cast<size_t>(defined));
    // Going backwards matches the stacks, where the last argument pushed is on top: with 10 and
    // then 20 pushed for two value parameters, parameter 2 takes 20 and parameter 1 takes 10.
    for (int p = defined; p >= 1; --p) {
      OperandNumber param = header.parameter(p);
      OperandNumber arg = p <= passed ? args_[static_cast<size_t>(p - 1)] : kNoOperand;
      if (bind_one(p, param, arg)) flags[p - 1] = 1;
    }
    // -2 - which turns the stack number back into its marker (2 gives -4). The negative value also
    // tells a stack entry from a declaration, as passed_type() tests.
    for (const StackBinding& b : stack_bindings_)
      write_slot(b.slot, {-2 - b.which, static_cast<uint32_t>(b.index), 0xFFFFFFFF, 0xFFFFFFFF});
    Frame& f = m_.frames[frame_];
    // These counts cover entries bound by reference; those taken by value parameters have already
    // left the stack.
    f.int32_values = static_cast<uint8_t>(taken_[0]);
    f.float64_values = static_cast<uint8_t>(taken_[1]);
    f.text_values = static_cast<uint8_t>(taken_[2]);
  }

 private:
  // Returns whether the parameter received an argument.
  bool bind_one(int p, OperandNumber param, OperandNumber arg) {
    const uint8_t* prec = record_at(m_, callee_, static_cast<uint16_t>(param) & 0x7FFF);
    bool by_reference = prec[0] == kReferenceParam;
    if (arg == kNoOperand || arg == kNoOperandAlt) {
      if (by_reference) {
        write_slot(slot_of(prec), ReferenceSlot{});
      } else {
        // Written although nothing was passed, so that the parameter does not keep what an earlier
        // call left in its storage.
        OperandDesc blank = held_text("");
        assign_to(param, blank);
      }
      return false;
    }
    if (arg == kElement) {
      bind_element(p, param, prec, by_reference);
    } else if (arg == kInt32Top || arg == kFloat64Top || arg == kTextTop) {
      bind_stack_value(p, param, prec, by_reference, stack_slot(arg));
    } else {
      bind_operand(p, param, prec, by_reference, arg);
    }
    return true;
  }

  uint8_t* slot_of(const uint8_t* prec) { return internal::reference_slot(m_, prec, callee_); }

  // Resolves the parameter in the current context, so the callee's module must be current here.
  void assign_to(OperandNumber param, OperandDesc& src) {
    OperandDesc dst = resolve(m_, param, Access::Write);
    assign_desc(m_, src, dst);
  }

  // An expected type of 0 accepts an argument of any type.
  void check_expected(int p, const uint8_t* prec, int argument_type) {
    int expected = ReferenceParamRecord(prec).expected_type();
    if (expected != 0 && argument_type != expected) raise(m_, parameter_detail(p), kParameterTypeMismatch);
  }

  void bind_element(int p, OperandNumber param, const uint8_t* prec, bool by_reference) {
    if (!by_reference) {
      OperandDesc src = resolve(m_, kElement, Access::Read);
      assign_to(param, src);
      return;
    }
    Reference r = m_.reference_stack.top();
    check_expected(p, prec, r.decl[0]);
    m_.reference_stack.pop();
    int index = m_.module_index(r.module);
    // The slot holds offsets paired with a module index, not pointers, so the element's address is
    // turned back into an offset in its module's data.
    auto storage = static_cast<uint32_t>(r.storage - r.module->data.data());
    write_slot(slot_of(prec), {static_cast<int32_t>(far_ref(index, internal::record_offset_in(*r.module, r.decl))),
                               far_ref(index, storage), far_ref(index, 0), far_ref(index, 0)});
  }

  void bind_stack_value(int p, OperandNumber param, const uint8_t* prec, bool by_reference, int which) {
    size_t size = stack_size(m_, which);
    if (size <= taken_[which]) raise(m_, "", kEmptyErrors[which]);
    // Entries already bound by reference sit on top and are passed over: with 10 and 20 on the
    // stack and 20 bound, size 2 and taken 1 give index 0, the entry 10.
    size_t index = size - 1 - taken_[which];
    if (by_reference) {
      // A stack entry has no declaration to compare, so a reference parameter that expects a
      // particular type refuses it.
      if (ReferenceParamRecord(prec).expected_type() != 0) raise(m_, parameter_detail(p), kParameterTypeMismatch);
      stack_bindings_.push_back({slot_of(prec), which, index});
      ++taken_[which];
      return;
    }
    OperandDesc src = take_entry(which, index);
    assign_to(param, src);
  }

  // Removes a stack entry for a value parameter, moving the bindings above it.
  OperandDesc take_entry(int which, size_t index) {
    OperandDesc src;
    if (which == 0) {
      src = held_int32(m_.int32_stack.at(index));
      m_.int32_stack.erase(index);
    } else if (which == 1) {
      src = held_float64(m_.float64_stack.at(index));
      m_.float64_stack.erase(index);
    } else {
      const TextEntry& e = m_.text_stack.at(index);
      src = held_text(std::string(reinterpret_cast<const char*>(e.chars), e.length));
      m_.text_stack.erase(index);
    }
    // In the example of 10 and 20, erasing 10 at index 0 moves 20 down, so its binding goes from
    // index 1 to 0.
    for (StackBinding& b : stack_bindings_)
      if (b.which == which && b.index > index) --b.index;
    return src;
  }

  void bind_operand(int p, OperandNumber param, const uint8_t* prec, bool by_reference, OperandNumber arg) {
    // The argument is resolved in the caller's module, under a temporary
    // frame that holds the called procedure's context.
    Frame temporary;
    temporary.type = kTemporaryFrame;
    temporary.caller_context = m_.current;
    m_.frames.push_back(temporary);
    m_.current = m_.frames[frame_].caller_context;
    Module* owner = nullptr;
    const uint8_t* arec = declaration(m_, arg, &owner);
    OperandDesc value;
    bool have_value = false;
    if (by_reference) {
      bind_reference(p, prec, arg, arec, *owner);
    } else {
      // Tested on the type behind a caller's reference parameter too, so such a structure cannot
      // reach a value parameter indirectly.
      if (is_reference_only_structure(passed_type(arec, *owner))) raise(m_, parameter_detail(p), kParameterExpected);
      value = resolve(m_, arg, Access::Read);
      have_value = true;
    }
    // The callee's context must be back before assign_to() below, because the value was read in
    // the caller's module but the parameter belongs to the callee's.
    m_.current = m_.frames.back().caller_context;
    m_.frames.pop_back();
    if (have_value) assign_to(param, value);
  }

  // The declaration type of what an argument names: for a reference
  // parameter of the caller, that of the argument it was given.
  int passed_type(const uint8_t* arec, Module& owner) {
    if (arec[0] != kReferenceParam) return arec[0];
    ReferenceSlot slot = read_slot(internal::reference_slot(m_, arec, owner));
    // A negative decl names no record, so the type stays that of the reference parameter itself.
    if (slot.decl < 0) return arec[0];
    Module& arg = module_at(m_, far_module(static_cast<uint32_t>(slot.decl)));
    return record_at(m_, arg, far_offset(static_cast<uint32_t>(slot.decl)))[0];
  }

  void bind_reference(int p, const uint8_t* prec, OperandNumber arg, const uint8_t* arec, Module& owner) {
    uint8_t* slot = slot_of(prec);
    if (arec[0] == kReferenceParam) {
      // Compares the type the caller's parameter declares, not that of its actual argument: one
      // declared with 0 is refused by a parameter that expects a type.
      check_expected(p, prec, ReferenceParamRecord(arec).expected_type());
      // Copying the slot makes the callee refer directly to the original argument, so chains of
      // references do not build up. A stack entry reached this way is not counted again in this
      // frame.
      std::memcpy(slot, internal::reference_slot(m_, arec, owner), kSlotSize);
      return;
    }
    check_expected(p, prec, arec[0]);
    const DeclarationType& info = declaration_type_info(arec[0]);
    if (is_reference_only_structure(arec[0]) || info.writable) {
      int index = m_.module_index(&owner);
      uint32_t storage = internal::storage_offset(arec);
      write_slot(slot, {static_cast<int32_t>(far_ref(index, internal::record_offset_in(owner, arec))),
                        far_ref(index, storage), far_ref(index, 0), far_ref(index, 0)});
      return;
    }
    // A read-only constant: its value goes on the stack of its base type.
    int which;
    switch (info.base) {
      case 2: case 3: case 4: which = 0; break;
      case 5: which = 1; break;
      case 7: which = 2; break;
      default: raise(m_, parameter_detail(p), kParameterTypeMismatch);
    }
    // Runs while the caller's context is current, since arg is numbered there. The callee gets
    // this pushed copy, and the constant itself is not exposed to its writes.
    assign(m_, arg, static_cast<OperandNumber>(-2 - which));
    stack_bindings_.push_back({slot, which, stack_size(m_, which) - 1});
    ++taken_[which];
  }

  Machine& m_;
  size_t frame_;
  Module& callee_;
  const uint8_t* header_;
  const std::vector<OperandNumber>& args_;
  std::array<size_t, 3> taken_{};
  std::vector<StackBinding> stack_bindings_;
};

bool is_header(const uint8_t* rec) { return rec[0] == kProcedureHeader || rec[0] == kFunctionHeader; }

// The procedure's header in its module: the one that names it, else the
// module's first record.
const uint8_t* procedure_header(const Module& module, OperandNumber procedure) {
  // A null result, here or from the fallback below, makes call() raise error 20 before any frame
  // is pushed.
  if (module.decls.size() < value_layout::kParameters) return nullptr;
  for (uint16_t at : module.record_starts) {
    const uint8_t* rec = module.decls.data() + at;
    if (is_header(rec) && HeaderRecord(rec).procedure() == procedure) return rec;
  }
  return is_header(module.decls.data()) ? module.decls.data() : nullptr;
}

// The value a function returns, converted for its frame type while the
// returning procedure's context is still current.
struct ReturnValue {
  int32_t i32 = 0;
  double f64 = 0;
  TextEntry text;
};

// Pushes the value through the assignment table and pops it at once, so a result follows the same
// conversion rules as an assignment. is_literal is tested first because the literal -1 has the
// same bits as kNoOperand.
ReturnValue convert_return(Machine& m, int frame_type, bool is_literal, int16_t value) {
  OperandDesc src = is_literal || value == kNoOperand ? held_int16(is_literal ? value : 0)
                                                      : resolve(m, value, Access::Read);
  OperandNumber top = frame_type == kInt32FunctionFrame ? kInt32Top
                      : frame_type == kFloat64FunctionFrame ? kFloat64Top : kTextTop;
  OperandDesc dst = resolve(m, top, Access::Write);
  assign_desc(m, src, dst);
  ReturnValue r;
  if (top == kInt32Top) r.i32 = m.int32_stack.pop();
  if (top == kFloat64Top) r.f64 = m.float64_stack.pop();
  if (top == kTextTop) r.text = m.text_stack.pop();
  return r;
}

}  // namespace

void call(Machine& m, OperandNumber procedure, int frame_type, std::initializer_list<OperandNumber> args) {
  call(m, procedure, frame_type, std::vector<OperandNumber>(args));
}

void call(Machine& m, OperandNumber procedure, int frame_type, const std::vector<OperandNumber>& args) {
  Module& callee = procedure_module(m, procedure);
  const uint8_t* header = procedure_header(callee, procedure);
  if (!header) raise(m, procedure_name(m, procedure), 20);

  Frame f;
  f.type = static_cast<uint8_t>(frame_type);
  f.caller_procedure = m.current_procedure;
  f.called_procedure = procedure;
  f.caller_context = m.current;
  m.frames.push_back(f);
  // Compared after the code has run: a call made with one frame present gives depth 2, and a size
  // still at 2 or more means that ret() has not popped this frame.
  size_t depth = m.frames.size();
  m.current.module = &callee;
  m.current_procedure = procedure;

  Binder(m, depth - 1, callee, header, args).bind();
  auto code = callee.procedures.find(procedure);
  if (code != callee.procedures.end()) {
    // An entry that is present but empty runs nothing, and the module's entry is not tried in its
    // place.
    if (code->second) code->second(m);
  } else if (callee.entry) {
    callee.entry(m);
  }
  // Code that ends without ret() returns no value.
  if (m.frames.size() >= depth) ret(m, false, kNoOperand);
}

void ret(Machine& m, bool is_literal, int16_t value) {
  while (!m.frames.empty() && m.frames.back().type == kTemporaryFrame) m.frames.pop_back();
  // end_program() must not come back from here, since the next line reads the last frame.
  if (m.frames.empty()) pop_frame(m);
  int type = m.frames.back().type;
  if (type != kInt32FunctionFrame && type != kFloat64FunctionFrame && type != kTextFunctionFrame) {
    pop_frame(m);
    return;
  }
  // Must precede pop_frame(): the operand is resolved in the returning module, and a result left
  // on the stack would lie above the bound entries that are about to be dropped.
  ReturnValue r = convert_return(m, type, is_literal, value);
  pop_frame(m);
  if (type == kInt32FunctionFrame) m.int32_stack.push(r.i32);
  if (type == kFloat64FunctionFrame) m.float64_stack.push(r.f64);
  if (type == kTextFunctionFrame) m.text_stack.push(r.text);
}

void pop_frame(Machine& m) {
  if (m.frames.empty()) end_program(m, 0, kNormalEnd);
  // Called before the context is restored, while m.current.module is still the returning module.
  if (m.screen.close_module_screens) m.screen.close_module_screens(m.current.module);
  Frame f = m.frames.back();
  m.frames.pop_back();
  m.current = f.caller_context;
  m.current_procedure = f.caller_procedure;
  // drop() is given a count, not indexes, so code must leave the stacks balanced for the bound
  // entries to be the ones discarded.
  m.int32_stack.drop(f.int32_values);
  m.float64_stack.drop(f.float64_values);
  m.text_stack.drop(f.text_values);
}

}  // namespace kestrel::values
