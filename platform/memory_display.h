// A display that shows nothing: the console's grid is the picture. It only
// counts what it was asked to do, for tests and headless runs.
#pragma once

#include "platform/console.h"

namespace kestrel::platform {

class MemoryDisplay : public Display {
 public:
  void show(const CellGrid&, int, int, CursorShape) override { ++shown; }
  bool monochrome() const override { return mono; }
  void beep() override { ++beeps; }
  int shown = 0;
  int beeps = 0;
  bool mono = false;  // what monochrome() answers
};

}  // namespace kestrel::platform
