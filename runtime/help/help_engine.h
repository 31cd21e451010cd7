// The help engine of a run: the help state, owned by the machine
// (Machine::engines), the help window installed as the screen engine's
// help hook (the key reader calls it for F1 and Shift-F1 with the current
// topic and the current area), and the HELPFILE statement.
//
// The window reads its keys through the screen engine's raw key reader
// (the one keyboard wait: blank timer, break polling), uses the switch L
// Num Lock handling of the screen engine, the locale's messages, and the
// free conventional memory for the history's memory rule.
#pragma once

#include "runtime/help/help_state.h"
#include "runtime/help/help_viewer.h"
#include "runtime/screen/screen_engine.h"
#include "runtime/values/operand.h"

namespace kestrel::help {

class HelpEngine {
 public:
  explicit HelpEngine(screen::ScreenEngine& screens);
  HelpEngine(const HelpEngine&) = delete;
  HelpEngine& operator=(const HelpEngine&) = delete;

  HelpState state;

  // The help window for the reference rectangle; 0 (the key is consumed).
  uint16_t show(int row, int col, int width, const std::string& topic);
  screen::ScreenEngine& screens() { return screens_; }

 private:
  screen::ScreenEngine& screens_;
  HelpServices services_;
};

// Makes the machine's help engine (owned by it) and installs the help
// window as the screen engine's help hook.
HelpEngine& install_help_engine(screen::ScreenEngine& screens);

// HELPFILE(file, topic), both optional (kNoOperand). With a file: its value
// is the help file's name (HelpState::set_file_name). With a topic: its
// first 8 characters, blank-padded and upper-cased, become the default
// topic, and the current topic is recomputed.
void HELPFILE(HelpEngine& help, values::OperandNumber file = values::kNoOperand,
              values::OperandNumber topic = values::kNoOperand);

}  // namespace kestrel::help
