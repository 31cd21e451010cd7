/*
 * Looks up switches, sets up the machine with its stacks and modules, and handles what happens at
 * a start and at an end. Modules are held through unique_ptr, so a reference from add_module stays
 * good while the list grows, and a module's place in the list doubles as its index.
 */
#include "runtime/values/machine.h"

namespace kestrel::values {

const std::string& Switches::slot(char letter) const {
  static const std::string empty;
  for (int i = 0; i < 9; ++i)
    if (kLetters[i] == letter) return slots[i];
  return empty;
}

bool Switches::yes_or_blank(char letter) const {
  // A switch with an empty slot matches none of the three, so it counts as no.
  const std::string& s = slot(letter);
  return s == " " || s == "Y" || s == "y";
}

Machine::Machine(platform::Platform& p)
    : platform(p),
      int32_stack(*this, 4, 10, kInt32StackEmpty),
      float64_stack(*this, 8, 10, kFloat64StackEmpty),
      text_stack(*this, 256, 10, kTextStackEmpty),
      reference_stack(*this, 16, 10, kReferenceStackEmpty),
      truth_stack(*this, 1, 20, kTruthStackEmpty),
      context_stack(*this, 8, 10, kContextStackEmpty) {}

Module& Machine::add_module(const std::string& name) {
  modules.push_back(std::make_unique<Module>());
  modules.back()->name = name;
  return *modules.back();
}

int Machine::module_index(const Module* module) const {
  for (size_t i = 0; i < modules.size(); ++i)
    if (modules[i].get() == module) return static_cast<int>(i);
  return -1;
}

void Machine::empty_stacks() {
  int32_stack.clear();
  float64_stack.clear();
  text_stack.clear();
  reference_stack.clear();
  truth_stack.clear();
  context_stack.clear();
  frames.clear();
}

void Machine::run_end_hooks() {
  // Each hook runs once, most recent first, even if a later end comes while
  // one of them runs.
  while (!at_end.empty()) {
    // Moved out and popped before the call, so a hook that ends the program again finds just the
    // older hooks left.
    auto hook = std::move(at_end.back());
    at_end.pop_back();
    if (hook) hook();
  }
}

}  // namespace kestrel::values
