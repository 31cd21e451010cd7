/*
 * Checks the box that asks the user what to do about a device error: its text, the keys it takes
 * and the answer it returns. Each test queues keys in the rig's keyboard, which copies the console
 * at every read, so the box can be examined as it stood while it waited for a key. Retry, Ignore
 * and Fail come back as return values, whereas Abort leaves by a ProgramEnd exception. The last
 * test reaches the same prompt through the handler installed in the platform's signals.
 */
#include "runtime/values/device_error.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/values/errors.h"
#include "runtime/values/machine.h"
#include "runtime/values/program_end.h"
#include "tests/values/errors_rig.h"

namespace kestrel::values {
namespace {

using platform::DeviceAnswer;
using test::text_at;

// Cause 0 on a disk, with the third field true for a write; the expected lines come from these
// fields and the drive letter A.
platform::DeviceError disk_write_protected() { return {true, 'A', true, "", 0, 19}; }
// The name is what the box shows for a character device; the drive letter C is filled in but does
// not appear in the expected text.
platform::DeviceError printer(const std::string& name, int cause) { return {false, 'C', false, name, cause, 28}; }

// Columns 14 to 63 of a row. The borders stand at columns 12 and 65, so neither they nor the
// columns next to them are compared.
std::string inside(const platform::CellGrid& g, int row) { return text_at(g, row, 14, 50); }
// The text may have at most 50 characters: a longer one would make the unsigned subtraction wrap
// and the string constructor throw.
std::string padded(const std::string& s) { return s + std::string(50 - s.size(), ' '); }

TEST(DeviceErrorPrompt, ADiskErrorOffersRetryAndAbort) {
  test::ErrorsRig rig;
  rig.keyboard.keys = {test::letter('r')};
  EXPECT_EQ(device_error_prompt(rig.m, disk_write_protected()), DeviceAnswer::Retry);
  // One key was queued and one read was made, so the lower-case letter was accepted at once.
  ASSERT_EQ(rig.keyboard.seen.size(), 1u);
  const platform::CellGrid& g = rig.keyboard.seen[0];
  // The corners put the box on rows 7 to 15 and columns 12 to 65.
  EXPECT_EQ(g.at(7, 12).ch, 0xC9);
  EXPECT_EQ(g.at(7, 65).ch, 0xBB);
  EXPECT_EQ(g.at(15, 12).ch, 0xC8);
  EXPECT_EQ(g.at(15, 65).ch, 0xBC);
  EXPECT_EQ(inside(g, 8), std::string(50, ' '));
  EXPECT_EQ(inside(g, 9), padded("Error on disk A: during write"));
  EXPECT_EQ(inside(g, 10), padded("Write to write protected disk"));
  EXPECT_EQ(inside(g, 11), padded("Action:         (R)etry  - After correcting error"));
  EXPECT_EQ(inside(g, 12), padded("                (A)bort  - End this program!"));
  EXPECT_EQ(inside(g, 13), std::string(50, ' '));
  // The letter in parentheses stands out from the rest of its line.
  EXPECT_NE(g.at(11, 31).attr, g.at(11, 30).attr);
  // Column 14 plus the 16 characters before the parenthesis makes column 30, so the letter is at
  // 31 and the closing parenthesis at 32. The two parentheses share one attribute.
  EXPECT_EQ(g.at(11, 32).attr, g.at(11, 30).attr);
  EXPECT_NE(g.at(12, 31).attr, g.at(12, 30).attr);
}

// Fail and Ignore take rows 13 and 14; in the disk box row 13 is blank.
TEST(DeviceErrorPrompt, ACharacterDeviceOffersAllFour) {
  test::ErrorsRig rig;
  rig.keyboard.keys = {test::letter('i')};
  EXPECT_EQ(device_error_prompt(rig.m, printer("PRN", 9)), DeviceAnswer::Ignore);
  const platform::CellGrid& g = rig.keyboard.seen.at(0);
  EXPECT_EQ(inside(g, 9), padded("Error on PRN"));
  EXPECT_EQ(inside(g, 10), padded("Printer out of paper"));
  EXPECT_EQ(inside(g, 11), padded("Action:         (R)etry  - After correcting error"));
  EXPECT_EQ(inside(g, 12), padded("                (A)bort  - End this program!"));
  EXPECT_EQ(inside(g, 13), padded("                (F)ail   - Return error to program"));
  EXPECT_EQ(inside(g, 14), padded("                (I)gnore - Error is not important"));
}

// The same cause can read differently by device: 2 is "Printer off-line" on PRN but "Device not
// ready" on LPT1, AUX and a disk, and 12 is "General failure" except on PRN.
TEST(DeviceErrorPrompt, Causes) {
  struct Case { platform::DeviceError error; const char* device_line; const char* cause; };
  const Case cases[] = {
      {{true, 'C', false, "", 2, 21}, "Error on disk C: during read", "Device not ready"},
      {{true, 'C', false, "", 4, 23}, "Error on disk C: during read", "CRC data error"},
      {{true, 'D', true, "", 8, 27}, "Error on disk D: during write", "Sector not found"},
      {{true, 'C', true, "", 12, 31}, "Error on disk C: during write", "General failure"},
      {printer("PRN", 2), "Error on PRN", "Printer off-line"},
      {printer("PRN", 12), "Error on PRN", "Printer off-line"},
      {printer("LPT1", 2), "Error on LPT1", "Device not ready"},
      {printer("LPT2", 12), "Error on LPT2", "General failure"},
      {printer("LPT1", 9), "Error on LPT1", "Printer out of paper"},
      {printer("AUX", 2), "Error on AUX", "Device not ready"},
      {printer("AUX", 10), "Error on AUX", "General failure"},
  };
  for (const Case& c : cases) {
    test::ErrorsRig rig;
    // Any accepted key would do here; it lets the prompt return, and the answer is not checked.
    rig.keyboard.keys = {test::letter('R')};
    device_error_prompt(rig.m, c.error);
    EXPECT_EQ(inside(rig.keyboard.seen.at(0), 9), padded(c.device_line));
    EXPECT_EQ(inside(rig.keyboard.seen.at(0), 10), padded(c.cause)) << c.device_line;
  }
}

TEST(DeviceErrorPrompt, Keys) {
  struct Case {
    bool disk;
    std::string keys;
    std::optional<DeviceAnswer> answer;  // none: the program ends
    int beeps;
  };
  // The keys of a case are read in turn until one is accepted. In "x1 a" the x, the 1 and the
  // space beep once each and the a ends the program, which makes three beeps. "\x1Br" is two keys,
  // Esc and r, since r is not a hexadecimal digit and so ends the escape.
  const Case cases[] = {
      {true, "R", DeviceAnswer::Retry, 0},
      {true, "ifIFr", DeviceAnswer::Retry, 0},  // not offered: nothing, no sound
      {true, "x1 a", std::nullopt, 3},
      {false, "r", DeviceAnswer::Retry, 0},
      {false, "I", DeviceAnswer::Ignore, 0},
      {false, "zf", DeviceAnswer::Fail, 1},
      {false, "A", std::nullopt, 0},
      {false, "\x1B", DeviceAnswer::Fail, 0},  // Esc gives up on a device
      {true, "\x1Br", DeviceAnswer::Retry, 1},  // a disk offers no Fail: Esc beeps
  };
  for (const Case& c : cases) {
    test::ErrorsRig rig;
    rig.set_switch('B', "Y");
    // letter() gives every key the same scan code, so Esc has to be recognised here by its
    // character.
    for (char k : c.keys) rig.keyboard.keys.push_back(test::letter(k));
    // The rig filled the console with a pattern, so any cell the box fails to put back shows up in
    // the comparison at the end.
    const platform::CellGrid before = rig.tp.console.grid();
    // Stays empty when ProgramEnd is thrown, which is how a case without an answer matches.
    std::optional<DeviceAnswer> answer;
    try {
      answer = device_error_prompt(rig.m, c.disk ? disk_write_protected() : printer("LPT1", 2));
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exit_code, 0);
      EXPECT_EQ(end.reason, kCriticalErrorAbort);
      EXPECT_EQ(rig.m.error_code, kCriticalErrorAbort);
    }
    EXPECT_EQ(answer, c.answer) << c.keys;
    EXPECT_EQ(rig.tp.display.beeps, c.beeps) << c.keys;
    // Every queued key was used. Reading one more than that would have thrown from the keyboard,
    // so the prompt stopped exactly at the accepted key.
    EXPECT_TRUE(rig.keyboard.keys.empty()) << c.keys;
    // Holds on the abort path too: the console is restored before the exception leaves the prompt.
    EXPECT_EQ(rig.tp.console.grid(), before) << c.keys;
  }
}

TEST(DeviceErrorPrompt, InstalledAsThePlatformsAnswer) {
  test::ErrorsRig rig;
  install_device_error_prompt(rig.m);
  rig.keyboard.keys = {test::letter('f')};
  // Stops the test if no handler was installed, before the next line calls it.
  ASSERT_TRUE(rig.tp.signals.on_device_error);
  EXPECT_EQ(rig.tp.signals.on_device_error(printer("PRN", 2)), DeviceAnswer::Fail);
  EXPECT_EQ(rig.keyboard.seen.size(), 1u);
}

}  // namespace
}  // namespace kestrel::values
