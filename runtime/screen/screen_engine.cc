/*
 * Keeps the stack of open screens and the key, Num Lock and help state that goes with it. Closing
 * the top screen puts back the cells it covered and takes border, colour and help topic again from
 * the screen below. A key passes from read_raw_key(), which waits and translates, to
 * read_field_key(), which handles help and exit keys; field_key() bypasses both under
 * pass-through. install_screen_engine() gives the machine callbacks that hold a bare pointer to
 * the engine, and the destructor takes them out again.
 */
#include "runtime/screen/screen_engine.h"

#include <algorithm>

#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen_internal.h"
#include "runtime/values/beep.h"
#include "runtime/values/errors.h"
#include "runtime/values/keyboard_wait.h"
#include "runtime/values/screen_layout.h"

namespace kestrel::screen {

using namespace values::screen_layout;

ScreenEngine::ScreenEngine(values::Machine& m) : m_(m) {
  // Must be known before the reset: reset_colour_map() also sets the console's translation, which
  // depends on this flag.
  mono_ = m.platform.console.monochrome() || monochrome_option(m.platform.env.get("KESVID"));
  reset_colour_map();
}

ScreenEngine::~ScreenEngine() {
  // The hooks capture this engine's address, so they must not outlive it. If another engine has
  // been installed since, the hooks are that one's and stay.
  if (m_.screen.engine == this) m_.screen = values::ScreenHooks{};
}

// --- Screen stack --------------------------------------------------------------

ScreenState& ScreenEngine::push_screen() {
  stack_.push_back(std::make_unique<ScreenState>());
  return *stack_.back();
}

void ScreenEngine::close_top() {
  if (stack_.empty()) return;
  // Taken off the stack first, so that top() below already means the next screen, while `closing`
  // keeps the saved cells alive for restore_rect().
  std::unique_ptr<ScreenState> closing = std::move(stack_.back());
  stack_.pop_back();
  const bool restored = closing->saved.has_value();
  if (restored) {
    restore_rect(*closing->saved);
    // Gives back two bytes a cell plus 9: a saved rectangle of 200 cells counts 409.
    m_.held_bytes -= static_cast<int64_t>(closing->saved->cells.cells.size()) * 2 + 9;
  }
  if (ScreenState* s = top()) {
    if (!colours_.border_override) set_border(s->border);
    current_colour_ = overridden(s->colour);
  } else if (!restored) {
    // The last screen is gone and had saved nothing: the console is blanked in current_colour_,
    // which still holds that screen's colour.
    console().fill(1, 1, platform::kRows, platform::kCols, platform::Cell{' ', current_colour_});
  }
  recompute_topic();
}

void ScreenEngine::close_all() {
  while (!stack_.empty()) close_top();
}

// Stops at the first screen of another module; screens of `module` further down stay open.
void ScreenEngine::close_module_screens(values::Module* module) {
  while (top() && top()->context.module == module) close_top();
}

// --- Current area --------------------------------------------------------------

void ScreenEngine::set_current_area(int row, int col, int height, int width) {
  // Row and column are cut first because the room left depends on them: row 20 with height 10 on
  // 25 rows leaves 25 - 20 + 1 = 6. Height and width may end as 0.
  area_.row = std::clamp(row, 1, platform::kRows);
  area_.col = std::clamp(col, 1, platform::kCols);
  area_.height = std::clamp(height, 0, platform::kRows - area_.row + 1);
  area_.width = std::clamp(width, 0, platform::kCols - area_.col + 1);
}

// --- Keys ----------------------------------------------------------------------

uint16_t ScreenEngine::read_raw_key() {
  platform::Keyboard& kb = m_.platform.keyboard;
  for (;;) {
    // Shows what has been painted so far before the wait blocks.
    console().present();
    const platform::RawKey key = values::wait_for_key(m_, values::BreakPolicy::StopScreen);
    const uint8_t shift = kb.shift_state();
    const uint16_t code = translate_key(key, shift, kb.key_waiting());
    // Code 0 means the key gives nothing to hand on; last_key keeps its earlier value and the wait
    // starts again.
    if (code == 0) continue;
    keys_.last_key = code;
    return code;
  }
}

uint16_t ScreenEngine::read_field_key() {
  for (;;) {
    uint16_t code = read_raw_key();
    // Without a topic or a viewer, F1 falls through and is returned like other keys. A nonzero
    // code from the viewer replaces F1 and is itself tested as an exit key below.
    if ((code == kKeyF1 || code == kKeyShiftF1) && !topic_.empty() && help_) {
      code = help_(area_.row, area_.col, area_.width, topic_);
      if (code == 0) continue;
    }
    keys_.exit_flag = keys_.is_exit_key(code);
    return keys_.exit_flag ? kKeyEnter : code;
  }
}

// Under pass-through no key is read, so no exit key can have ended the
// field: the exit flag of an earlier key must not skip the checks.
uint16_t ScreenEngine::field_key() {
  if (!pass_through()) return read_field_key();
  keys_.exit_flag = false;
  return kKeyEnter;
}

void ScreenEngine::beep() { values::beep(m_); }

void ScreenEngine::set_num_lock(bool on) {
  if (m_.switches.slot('L') != "Y" && m_.switches.slot('L') != "y") return;
  platform::Keyboard& kb = m_.platform.keyboard;
  if (keys_.num_lock_saved.size() < kNumLockStates) {
    keys_.num_lock_saved.push_back((kb.shift_state() & platform::kNumLock) != 0);
  } else {
    // A save that finds the list full is only counted, so that calls still pair up: after 11 sets,
    // the first restore uses up the count and the second puts back the tenth saved state.
    ++num_lock_dropped_;
  }
  kb.set_num_lock(on);
}

void ScreenEngine::restore_num_lock() {
  if (num_lock_dropped_ > 0) {
    --num_lock_dropped_;
    return;
  }
  if (keys_.num_lock_saved.empty()) return;
  m_.platform.keyboard.set_num_lock(keys_.num_lock_saved.back());
  keys_.num_lock_saved.pop_back();
}

// --- Help ----------------------------------------------------------------------

namespace {

std::string trimmed_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

void ScreenEngine::set_default_topic(std::string topic) {
  default_topic_ = std::move(topic);
  recompute_topic();
}

void ScreenEngine::set_field_help(OperandNumber op) {
  if (ScreenState* s = top()) s->field_help = op;
  recompute_topic();
}

// The operand's text is read here, not when F1 is pressed, so a later change of its value shows
// only after the next call. Trimming turns a blank topic into an empty one, which read_field_key()
// takes as no help.
void ScreenEngine::recompute_topic() {
  ScreenState* s = top();
  const OperandNumber op = !s ? kNoOperand : s->field_help != kNoOperand ? s->field_help : s->screen_help;
  topic_ = trimmed_right(op != kNoOperand ? operand_text(*s, op) : default_topic_);
}

// --- Installation --------------------------------------------------------------

namespace {

// The item record of the top screen that `decl` is, or nullptr.
bool belongs_to_top(ScreenEngine& e, const values::Module* module, const uint8_t* decl) {
  const ScreenState* s = e.top();
  if (!s || s->context.module != module || s->items.empty()) return false;
  // An address test from the first item record to the last, both included; it relies on `items`
  // being in ascending address order.
  return decl >= s->items.front() && decl <= s->items.back();
}

void place_live_field(ScreenEngine& e, values::OperandDesc& d) {
  // Needs an open screen: top() is dereferenced unchecked, so field_live must have answered true
  // for this record.
  ScreenState& s = *e.top();
  const FieldPlace p = e.place_of(s, d.decl, e.current_cell(s, d.decl));
  d.row = static_cast<uint8_t>(std::clamp(p.row, 0, 255));
  d.col = static_cast<uint8_t>(std::clamp(p.col, 0, 255));
  d.attr = values::ItemRecord(d.decl).working_attribute();
}

void start_up(ScreenEngine& e) {
  values::Machine& m = e.machine();
  e.clear_exit_keys();
  e.reset_colour_map();
  m.keyboard_wait.blank_limit = values::blank_limit_from_switch(m.switches.slot('V'));
}

}  // namespace

ScreenEngine& install_screen_engine(values::Machine& m) {
  auto engine = std::make_shared<ScreenEngine>(m);
  // The machine's list shares ownership and keeps the engine alive after this function returns;
  // the hooks below hold only the bare pointer.
  m.engines.push_back(engine);
  ScreenEngine* e = engine.get();
  m.screen.engine = e;
  m.screen.field_live = [e](const values::Module* module, const uint8_t* decl) { return belongs_to_top(*e, module, decl); };
  m.screen.place_field = [e](values::OperandDesc& d) { place_live_field(*e, d); };
  m.screen.close_module_screens = [e](values::Module* module) { e->close_module_screens(module); };
  m.screen.close_all_screens = [e] { e->close_all(); };
  m.screen.start_up = [e] { start_up(*e); };
  return *e;
}

ScreenEngine* screen_engine(values::Machine& m) { return static_cast<ScreenEngine*>(m.screen.engine); }

}  // namespace kestrel::screen
