#include "runtime/values/device_error.h"

#include <algorithm>
#include <vector>

#include "runtime/values/beep.h"
#include "runtime/values/errors.h"
#include "runtime/values/keyboard_wait.h"
#include "runtime/values/locale.h"
#include "runtime/values/machine.h"
#include "runtime/values/program_end.h"
#include "runtime/values/window_frame.h"

namespace kestrel::values {
namespace {

constexpr int kRow = 7, kCol = 12, kHeight = 9, kWidth = 54;
constexpr int kTextCol = 14, kChoiceCol = 30;
constexpr int kDeviceRow = 9, kCauseRow = 10, kActionRow = 11;
constexpr uint8_t kAttr = 0x4F;       // bright white on red
constexpr uint8_t kLetterAttr = 0x4E;  // the choice's letter: yellow on red
constexpr uint8_t kEscape = 0x1B;

// The prompt's words in the locale block.
struct Span {
  int offset, length;
};
// A word's length is the distance to the next word's offset, so the locale offsets have to stay in
// this order with nothing else between them.
constexpr Span kActionWord{kLocaleAction, kLocaleDuring - kLocaleAction};
constexpr Span kDuringWord{kLocaleDuring, kLocaleRead - kLocaleDuring};
constexpr Span kReadWord{kLocaleRead, kLocaleWrite - kLocaleRead};
constexpr Span kWriteWord{kLocaleWrite, kLocaleErrorOnDisk - kLocaleWrite};
constexpr Span kDiskWord{kLocaleErrorOnDisk, kLocaleErrorOn - kLocaleErrorOnDisk};
constexpr Span kDeviceWord{kLocaleErrorOn, kLocaleCauses - kLocaleErrorOn};

// Cause texts by their index in the locale block.
enum Cause { kGeneralFailure, kPrinterOffLine, kFatImage, kFatCorrupt, kWriteProtect, kNotReady, kCrc, kSector, kPaper };
// Answers by their index in the choice texts and the action letters ("ARIF").
enum Choice { kAbort, kRetry, kIgnore, kFail };
// Indexed by Choice: kRetry (1) picks stored text 2 and kIgnore (2) picks text 1.
constexpr int kChoiceText[4] = {0, 2, 1, 3};  // choice texts are stored Abort, Ignore, Retry, Fail
constexpr platform::DeviceAnswer kAnswer[4] = {platform::DeviceAnswer::Abort, platform::DeviceAnswer::Retry,
                                               platform::DeviceAnswer::Ignore, platform::DeviceAnswer::Fail};

std::string text(const Machine& m, Span s) { return m.locale.text_at(s.offset, s.length); }

// Only the device "PRN" reads "Printer off-line"; "LPT1" to "LPT3" have the
// causes of every other character device.
bool is_printer(const std::string& device) { return device == "PRN"; }

// The device name counts only when the error isn't a disk's; a disk with cause 12 reaches the
// default and gives kGeneralFailure.
int cause_index(const platform::DeviceError& e) {
  const bool printer = !e.disk && is_printer(e.device);
  switch (e.cause) {
    case 0: return kWriteProtect;
    case 2: return printer ? kPrinterOffLine : kNotReady;
    case 4: return kCrc;
    case 8: return kSector;
    case 9: return kPaper;
    default: return printer ? kPrinterOffLine : kGeneralFailure;
  }
}

std::string device_line(const Machine& m, const platform::DeviceError& e) {
  if (!e.disk) return text(m, kDeviceWord) + e.device;
  return text(m, kDiskWord) + e.drive + ":" + text(m, kDuringWord) + text(m, e.writing ? kWriteWord : kReadWord);
}

std::string choice_text(const Machine& m, int choice) {
  return m.locale.text_at(kLocaleChoices + kChoiceText[choice] * kLocaleChoiceSize, kLocaleChoiceSize);
}

// Writes a choice with its letter (the character in parentheses) highlighted.
void write_choice(platform::Console& c, int row, const std::string& line) {
  c.write(row, kChoiceCol, line, kAttr);
  const size_t open = line.find('(');
  // A parenthesis at the very end has no letter after it to highlight; one at index 0 puts the
  // letter at column 31.
  if (open != std::string::npos && open + 1 < line.size())
    c.put(row, kChoiceCol + static_cast<int>(open) + 1, platform::Cell{static_cast<uint8_t>(line[open + 1]), kLetterAttr});
}

// The choice a key stands for, or -1 when it is none of the action letters.
int choice_of(const Machine& m, uint8_t ch) {
  const std::string keys = m.locale.text_at(kLocaleActionKeys, 4);
  const uint8_t key = m.locale.upper(ch);
  // The position found is the Choice value, so with "ARIF" an "i" gives 2, kIgnore. Zero is kept
  // out so that a key without a character can't match a zero byte in the letters.
  for (size_t i = 0; i < keys.size() && i < 4; ++i)
    if (ch != 0 && m.locale.upper(static_cast<uint8_t>(keys[i])) == key) return static_cast<int>(i);
  return -1;
}

}  // namespace

platform::DeviceAnswer device_error_prompt(Machine& m, const platform::DeviceError& e) {
  platform::Console& c = m.platform.console;
  const platform::CursorShape shape = c.cursor_shape();
  FramedWindow window(m, kRow, kCol, kHeight, kWidth, "", kAttr);
  c.write(kDeviceRow, kTextCol, device_line(m, e), kAttr);
  c.write(kCauseRow, kTextCol, m.locale.text_at(kLocaleCauses + cause_index(e) * kLocaleCauseSize, kLocaleCauseSize), kAttr);
  c.write(kActionRow, kTextCol, text(m, kActionWord), kAttr);
  std::vector<int> offered = {kRetry, kAbort};
  if (!e.disk) offered.insert(offered.end(), {kFail, kIgnore});
  for (size_t i = 0; i < offered.size(); ++i) write_choice(c, kActionRow + static_cast<int>(i), choice_text(m, offered[i]));
  c.set_cursor_shape(platform::CursorShape::Hidden);
  c.present();
  for (;;) {
    const uint8_t ch = wait_for_key(m, BreakPolicy::Ignore).ch;
    // Esc gives up on the device: Fail, where Fail is offered.
    const bool fail_offered = std::find(offered.begin(), offered.end(), kFail) != offered.end();
    const int choice = ch == kEscape && fail_offered ? kFail : choice_of(m, ch);
    if (choice < 0) {
      beep(m);
      continue;
    }
    if (std::find(offered.begin(), offered.end(), choice) == offered.end()) continue;
    c.fill(kActionRow, kChoiceCol, static_cast<int>(offered.size()), kWidth - (kChoiceCol - kCol) - 1,
           platform::Cell{' ', kAttr});
    write_choice(c, kActionRow, choice_text(m, choice));
    c.present();
    c.set_cursor_shape(shape);
    window.close();
    if (choice == kAbort) end_program(m, 0, kCriticalErrorAbort);
    return kAnswer[choice];
  }
}

void install_device_error_prompt(Machine& m) {
  // The handler keeps a reference to the machine, which has to outlive it.
  m.platform.signals.on_device_error = [&m](const platform::DeviceError& e) { return device_error_prompt(m, e); };
}

}  // namespace kestrel::values
