/*
 * Two layers make up the built-in functions: plain-text helpers do the index arithmetic on
 * ordinary strings and integers, and the machine-level functions read operands, call those helpers
 * and push the result. Absent operands are turned into defaults or flags before a helper is
 * called. Operands may be popped from stacks, so each function reads its last one first. The
 * memory functions work in 64 bits and narrow to Int32 only at the end.
 */
#include "runtime/values/functions.h"

#include <algorithm>
#include <limits>

#include "runtime/values/assign.h"
#include "runtime/values/dates.h"
#include "runtime/values/errors.h"
#include "runtime/values/resolve.h"

namespace kestrel::values {
namespace {

// The entry keeps its length in one byte, so a 300-character result is pushed as its first 255
// characters.
void push_text_result(Machine& m, const std::string& s) {
  TextEntry e;
  e.length = static_cast<uint8_t>(std::min<size_t>(s.size(), 255));
  std::copy(s.begin(), s.begin() + e.length, e.chars);
  m.text_stack.push(e);
}

int32_t clamp_int32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

// For "abc" in width 6 the lead is (6 - 3 + 1) / 2 = 2, giving two blanks, "abc" and one blank. A
// core wider than the field gets lead 0 and loses its right end in the final resize.
std::string center_text(std::string text, int width) {
  if (width < 0) width = static_cast<int>(text.size());
  width = std::min(width, 255);
  // Widening first lets an all-blank text return exactly `width` blanks from the early exit below.
  if (static_cast<size_t>(width) > text.size()) text.resize(static_cast<size_t>(width), ' ');
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return text.substr(0, static_cast<size_t>(width));
  size_t last = text.find_last_not_of(' ');
  std::string core = text.substr(first, last - first + 1);
  int lead = std::max(0, (width - static_cast<int>(core.size()) + 1) / 2);
  std::string out = std::string(static_cast<size_t>(lead), ' ') + core;
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

// With "abcde", start 4 and count 4 give "de" and two blanks; start -2 with count 2 gives "de".
// Start 0, or a start past the end, selects nothing, but a given count of up to 255 still yields
// that many blanks.
std::string substring_text(const std::string& text, int start, bool has_count, int count) {
  auto n = static_cast<int>(text.size());
  int begin;  // 0-based, or -1 for an empty part
  if (start > 0) {
    begin = start <= n ? start - 1 : -1;
  } else if (start < 0) {
    begin = std::max(0, n + start);  // before the beginning: the first character
    if (n == 0) begin = -1;
  } else {
    begin = -1;
  }
  if (!has_count) return begin < 0 ? std::string() : text.substr(static_cast<size_t>(begin), 1);
  count = std::max(count, 0);
  std::string part = begin < 0 ? std::string() : text.substr(static_cast<size_t>(begin), static_cast<size_t>(count));
  if (part.size() < static_cast<size_t>(count) && count <= 255) part.resize(static_cast<size_t>(count), ' ');
  return part;
}

// Finding "CD" in "ABCD" with a negative step uses step 2, tries offsets 0 and 2, and returns 2 /
// 2 + 1 = 2; with step 1 the same match returns 3.
int32_t find_position(const std::string& part, const std::string& text, int step, int start) {
  if (step < 0) step = static_cast<int>(part.size());
  if (step == 0) step = 1;
  if (start < 1) start = 1;
  // An empty part would match at once, so it is refused here. A text shorter than one step also
  // gives 0, even if the part occurs in it.
  if (part.empty() || text.empty() || text.size() < part.size() || text.size() < static_cast<size_t>(step)) return 0;
  for (size_t at = static_cast<size_t>(start - 1); at + part.size() <= text.size(); at += static_cast<size_t>(step))
    if (text.compare(at, part.size(), part) == 0) return static_cast<int32_t>(at / static_cast<size_t>(step) + 1);
  return 0;
}

void center(Machine& m, OperandNumber text, OperandNumber width) {
  int w = width == kNoOperand ? -1 : int32_value(m, width);
  std::string s = text_value(m, text);
  push_text_result(m, center_text(s, w));
}

void length(Machine& m, OperandNumber text) {
  m.int32_stack.push(static_cast<int32_t>(text_value(m, text).size()));
}

// Count and start go into locals before the text is read, because C++ does not fix the order in
// which call arguments are evaluated.
void substring(Machine& m, OperandNumber text, OperandNumber start, OperandNumber count) {
  bool has_count = count != kNoOperand;
  int n = has_count ? int32_value(m, count) : 1;
  int s = start == kNoOperand ? 1 : int32_value(m, start);
  push_text_result(m, substring_text(text_value(m, text), s, has_count, n));
}

void trim_right(Machine& m, OperandNumber text) {
  std::string s = text_value(m, text);
  // For an all-blank text the search returns npos; adding 1 wraps to 0, so the whole text is
  // erased.
  s.erase(s.find_last_not_of(' ') + 1);
  push_text_result(m, s);
}

// The conversion is left to assign_desc: a descriptor over the local byte serves as a one-byte
// UInt8 target, which has to outlive that call.
void character(Machine& m, OperandNumber code) {
  OperandDesc src = resolve(m, code, Access::Read);
  uint8_t byte = 0;
  OperandDesc dst;
  dst.kind = OperandKind::UInt8Ref;
  dst.length = 1;
  dst.storage = &byte;
  assign_desc(m, src, dst);
  push_text_result(m, std::string(1, static_cast<char>(byte)));
}

void find_text(Machine& m, OperandNumber part, OperandNumber text, OperandNumber step, OperandNumber start) {
  int from = start == kNoOperand ? 1 : int32_value(m, start);
  // A negative step from the program is raised to 0, since find_position takes a negative value to
  // mean that the step was left out.
  int by = step == kNoOperand ? -1 : std::max(0, int32_value(m, step));
  std::string t = text_value(m, text);
  std::string p = text_value(m, part);
  m.int32_stack.push(find_position(p, t, by, from));
}

// The inner call picks the overload that takes the clock's time, not this function again.
void today(Machine& m) { m.int32_stack.push(today(m.platform.clock.now())); }

void error_text(Machine& m) { push_text_result(m, error_text(m.error_code)); }

void error_code(Machine& m) { m.int32_stack.push(m.error_code); }

int32_t free_conventional_memory(const Machine& m) {
  int64_t held = m.held_bytes;
  held += static_cast<int64_t>(m.int32_stack.held_bytes() + m.float64_stack.held_bytes() + m.text_stack.held_bytes() +
                               m.reference_stack.held_bytes() + m.truth_stack.held_bytes() +
                               m.context_stack.held_bytes());
  return clamp_int32(kConventionalArena - held);
}

int32_t free_virtual_memory(Machine& m) {
  uint64_t available = m.platform.env.available_memory();
  return static_cast<int32_t>(std::min<uint64_t>(available, std::numeric_limits<int32_t>::max()));
}

// The sum for choice 3 is taken in 64 bits because it can pass the Int32 limit: 655,360 +
// 2,147,483,647 is pushed as 2,147,483,647. Negative choices count as conventional.
void free_memory(Machine& m, OperandNumber what) {
  int w = what == kNoOperand ? 0 : int32_value(m, what);
  int64_t result = 0;
  if (w <= 1) result = free_conventional_memory(m);
  else if (w == 2) result = free_virtual_memory(m);
  else if (w == 3) result = int64_t{free_conventional_memory(m)} + free_virtual_memory(m);
  m.int32_stack.push(clamp_int32(result));
}

}  // namespace kestrel::values
