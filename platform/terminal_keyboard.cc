/*
 * Collects the terminal's bytes in pending_, has them decoded and queues the resulting keys.
 * poll() does this work for key_waiting(), read() and idle(), and looks at signals and display
 * events both before and after its wait. What decode() cannot finish stays in pending_ for the
 * next round.
 */
#include "platform/terminal_keyboard.h"

#include <algorithm>

#include "platform/terminal_input.h"

namespace kestrel::platform {

namespace {

constexpr int kTickMs = 55;
const uint16_t kBreakKey = [] {
  auto k = key_by_name("ctrl-c");
  return k ? k->key.word() : uint16_t{0};
}();

}  // namespace

void TerminalKeyboard::decode() {
  const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_byte_).count();
  // The cap of 1 << 20 keeps a long pause within int; it is far above the escape delay, so the
  // decision is the same.
  DecodedInput in = decode_input(pending_, static_cast<int>(std::min<long long>(idle, 1 << 20)));
  pending_.erase(0, in.used);
  for (int i = 0; i < in.beeps; ++i) display_.beep();
  for (const KeyStroke& k : in.keys) {
    if (k.key.word() == kBreakKey) {
      signals_.raise_break();
      continue;
    }
    queue_.push_back(k);
  }
}

void TerminalKeyboard::poll(int wait_ms) {
  signals_.poll_ending();
  if (gone_ || !display_.start()) {
    gone_ = true;
    return;
  }
  display_.check_events();
  int wait = wait_ms;
  if (!pending_.empty()) {
    // An unfinished sequence: wait only until its escape delay has passed.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_byte_).count();
    // If an ESC came 10 ms ago and the caller allows 220 ms, this waits 15 ms, so a lone Esc key
    // is not held up for the whole wait.
    wait = static_cast<int>(std::clamp<long long>(kEscapeDelayMs - waited, 0, wait_ms < 0 ? kEscapeDelayMs : wait_ms));
  }
  switch (display_.device().read(pending_, wait)) {
    case TerminalDevice::ReadResult::Data:
      last_byte_ = Clock::now();
      // Take in what follows at once (the rest of a sequence, pasted text).
      while (display_.device().read(pending_, 0) == TerminalDevice::ReadResult::Data) last_byte_ = Clock::now();
      break;
    case TerminalDevice::ReadResult::Gone: gone_ = true; break;
    case TerminalDevice::ReadResult::Nothing: break;
  }
  if (!pending_.empty()) decode();
  display_.check_events();
  signals_.poll_ending();
}

bool TerminalKeyboard::key_waiting() {
  if (queue_.empty()) poll(0);
  return !queue_.empty();
}

RawKey TerminalKeyboard::read() {
  while (queue_.empty() && !gone_) poll(kTickMs * 4);
  if (queue_.empty()) return RawKey{0x01, 0x1B};  // no terminal left: Esc ends whatever waits
  KeyStroke k = queue_.front();
  queue_.pop_front();
  // The shift state is that of the last key delivered; peek() leaves it alone.
  shift_ = k.shift;
  return k.key;
}

WaitingKey TerminalKeyboard::peek() {
  if (!key_waiting()) return {};
  return {true, queue_.front().key, queue_.front().shift};
}

void TerminalKeyboard::flush() {
  queue_.clear();
  pending_.clear();
  if (!display_.started()) return;
  while (display_.device().read(pending_, 0) == TerminalDevice::ReadResult::Data) {
  }
  pending_.clear();
}

void TerminalKeyboard::idle() {
  if (queue_.empty()) poll(kTickMs);
}

}  // namespace kestrel::platform
