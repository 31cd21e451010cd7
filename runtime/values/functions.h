// The built-in value functions. Each pushes its result on the Int32 stack
// or the Text stack (a text cut to 255 characters). Operands are read from
// the last to the first, so arguments pushed on a stack in order are
// popped in the right order; -1 marks an argument left out.
//
// free_memory: "conventional" memory is a 640 KiB arena less what the
// run-time holds (the capacities of its stacks times their entry sizes,
// plus Machine::held_bytes, which the engines raise and lower for their
// buffers, saved screen areas, tables and caches), never below 0;
// "virtual" memory is what the platform says it can still give, capped to
// the largest Int32.
#pragma once

#include <cstdint>

#include "runtime/values/machine.h"
#include "runtime/values/operand.h"

namespace kestrel::values {

constexpr int64_t kConventionalArena = 640 * 1024;

// The text's non-blank part centred in `width` characters (-1: the text's
// own length; at most 255); an odd spare blank goes to the left.
void center(Machine& m, OperandNumber text, OperandNumber width = kNoOperand);
// The length of the text, trailing blanks included.
void length(Machine& m, OperandNumber text);
// From `start` (1-based; negative counts from the end; absent 1), at most
// `count` characters, blank-padded to `count` when that is at most 255;
// absent `count`: one character, no fill.
void substring(Machine& m, OperandNumber text, OperandNumber start, OperandNumber count = kNoOperand);
void trim_right(Machine& m, OperandNumber text);
// A one-character text: the operand converted to UInt8.
void character(Machine& m, OperandNumber code);
// The position of `part` in `text`, in units of `step` (absent: the part's
// length; 0 counts as 1), searching from `start` (absent 1); 0 when absent.
void find_text(Machine& m, OperandNumber part, OperandNumber text, OperandNumber step = kNoOperand,
               OperandNumber start = kNoOperand);
// The system date as a day number.
void today(Machine& m);
// The current error code's message ("" for 0, "UNKNOWN ERROR" above 72).
void error_text(Machine& m);
void error_code(Machine& m);
// what: 0, 1 or absent conventional, 2 virtual, 3 both, larger 0.
void free_memory(Machine& m, OperandNumber what = kNoOperand);

int32_t free_conventional_memory(const Machine& m);
int32_t free_virtual_memory(Machine& m);

// The text pieces of the functions, on plain texts.
std::string center_text(std::string text, int width);
std::string substring_text(const std::string& text, int start, bool has_count, int count);
int32_t find_position(const std::string& part, const std::string& text, int step, int start);

}  // namespace kestrel::values
