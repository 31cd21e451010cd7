// The console on a real terminal: the grid drawn through TerminalOutput
// (only what changed) on the process's terminal (TerminalDevice).
//
// The terminal is looked up in its description (TERM) when the display is
// made; it is taken over (raw mode, the alternate screen, the extended
// keyboard protocols) at the first show, beep or key read, so what the
// program writes before stays on the terminal as it was. A terminal
// without colours is monochrome (monochrome() is true). A terminal larger
// than the console shows it at its top left with the rest blank; a smaller
// one shows one line asking to enlarge it to 80 x 25 until it is large
// enough. After a resize, a return from suspension and the end of
// blanking everything is drawn again; while blanked the terminal is clear.
// The terminal is given back when the display is destroyed, at end(), and
// at every end of the process (terminal_device.h).
#pragma once

#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_device.h"
#include "platform/terminal_output.h"

namespace kestrel::platform {

// The line shown on a terminal of rows x cols smaller than the console,
// cut to its width.
std::string enlarge_message(int rows, int cols);

class TerminalDisplay final : public Display {
 public:
  // The process's terminal (standard input and output, TERM).
  TerminalDisplay();
  // Another terminal (tests: a pseudo-terminal) of type `term`.
  TerminalDisplay(int in_fd, int out_fd, const std::string& term);
  ~TerminalDisplay() override { end(); }
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }

  void show(const CellGrid& grid, int cursor_row, int cursor_col, CursorShape shape) override;
  bool monochrome() const override { return caps_ && caps_->monochrome(); }
  void beep() override;
  void blank(bool on) override;

  // Takes the terminal over; false when there is none to use.
  bool start();
  bool started() const { return device_.taken(); }
  void end();
  // Acts on a resize or a return from suspension (draws everything again).
  void check_events();
  TerminalDevice& device() { return device_; }

 private:
  void draw();
  void look_up(const std::string& term);

  bool ready_ = false;
  bool ended_ = false;
  std::string error_;
  std::optional<TerminalCaps> caps_;
  std::optional<TerminalOutput> output_;
  TerminalDevice device_;
  CellGrid grid_;
  int cursor_row_ = 1, cursor_col_ = 1;
  CursorShape shape_ = CursorShape::Normal;
  bool have_grid_ = false;
  bool blanked_ = false;
  bool too_small_ = false;
  bool cleared_ = false;  // blanked or too small, and the terminal cleared for it
};

}  // namespace kestrel::platform
