// The colour pipeline: monochrome mapping, colour map at write time, the
// working and working select attributes under every flag and the override,
// and window placement.
#include <gtest/gtest.h>

#include "runtime/screen/screen_internal.h"
#include "tests/screen/screen_rig.h"

namespace kestrel::screen {
namespace {

using namespace values::screen_layout;

TEST(MonochromeAttribute, MapsEveryClassOfAttribute) {
  struct Case {
    uint8_t in, out;
  } cases[] = {
      {0x01, 0x01},  // blue on black: underline
      {0x1F, 0x0F},  // intense, background not white
      {0x7F, 0x78},  // intense on white: reverse, intensity kept
      {0x44, 0x00},  // same foreground and background
      {0x71, 0x70},  // white background
      {0x1E, 0x0F},  // intense yellow on blue
      {0x12, 0x07},  // a foreground on a coloured background
      {0x40, 0x70},  // black on red
      {0xC2, 0x87},  // blink kept
  };
  for (const Case& c : cases) EXPECT_EQ(monochrome_attribute(c.in), c.out) << std::hex << int(c.in);
}

TEST(ColourMap, AppliesWhereCellsAreWritten) {
  ScreenRig r;
  std::string map(32, 0);
  for (int i = 0; i < 32; ++i) map[i] = static_cast<char>(i);
  map[0x0E] = 0x1C;  // yellow foreground becomes blinking light red
  map[0x01] = 0x04;  // blue background becomes red
  r.e.set_colour_map(map);
  EXPECT_EQ(r.e.mapped(0x1E), 0xCC);
  EXPECT_EQ(r.e.mapped(0x07), 0x07);
  r.tp.console.write(3, 3, "x", 0x1E);
  EXPECT_EQ(r.attr(3, 3), 0xCC);
  // Sixteen bytes change only foreground entries 0..15; blinking foregrounds stay.
  r.e.set_colour_map(std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0F\x0E", 16));
  EXPECT_EQ(r.e.mapped(0x1E), 0x1F);
  EXPECT_EQ(r.e.mapped(0x9E), 0x9E);
  r.e.reset_colour_map();
  EXPECT_EQ(r.e.mapped(0x1E), 0x1E);
}

// An item record with the given flags and colours.
std::vector<uint8_t> item(uint16_t flags, uint8_t colour, uint8_t select) {
  std::vector<uint8_t> rec(kFieldSize, 0);
  rec[0] = static_cast<uint8_t>(values::ScreenItemType::Entry);
  values::put_u16(rec.data() + kItemFlags, flags);
  rec[kItemColour] = colour;
  rec[kSelectColour] = select;
  return rec;
}

TEST(WorkingAttributes, FollowFlagsOverrideAndMonochrome) {
  struct Case {
    const char* name;
    uint16_t flags;
    uint8_t colour, select, under;
    bool override_on, mono;
    uint8_t working, working_select;
  } cases[] = {
      {"declared colours", 0, 0x1F, 0x70, 0x00, false, false, 0x1F, 0x70},
      {"colour from the cell under it", kItemMapColour, 0x1F, 0x70, 0x4E, false, false, 0x4E, 0x70},
      {"blink and intensity", kItemBlink | kItemIntense, 0x12, 0x70, 0, false, false, 0x9A, 0x70},
      {"swapped, intensity kept", kItemSwap, 0x1E, 0x70, 0, false, false, 0x69, 0x70},
      {"select the reverse, intensity cleared", kSelectReverse, 0x1F, 0x00, 0, false, false, 0x1F, 0x71},
      {"override replaces both", kSelectReverse, 0x1F, 0x30, 0, true, false, 0x1E, 0x69},
      {"monochrome", 0, 0x1F, 0x4E, 0, false, true, 0x0F, 0x0F},
      {"monochrome reverse differs from working", kSelectReverse, 0x07, 0x00, 0, false, true, 0x07, 0x70},
  };
  for (const Case& c : cases) {
    ScreenRig r;
    if (c.mono) {
      r.tp.display.mono = true;
    }
    ScreenEngine e(r.m);
    if (c.override_on) e.set_colour_override(0x1E);
    const std::vector<uint8_t> rec = item(c.flags, c.colour, c.select);
    const uint8_t w = e.working_attribute(rec.data(), c.under);
    EXPECT_EQ(w, c.working) << c.name;
    EXPECT_EQ(e.working_select(rec.data(), w), c.working_select) << c.name;
  }
}

TEST(WindowPlacement, BelowAboveCentredAndAgainstTheReference) {
  struct Case {
    const char* name;
    int r, q, o, h, w;
    int row, col;
  } cases[] = {
      {"below the reference row, right of it", 1, 1, 80, 21, 46, 2, 18},
      {"above the reference row when it does not fit below", 20, 5, 0, 10, 20, 10, 5},
      {"centred when it fits neither", 8, 5, 0, 20, 20, 3, 5},
      {"ending at the reference column", 3, 70, 1, 5, 30, 4, 41},
      {"explicit position that fits", 4, 10, 0, 5, 20, 5, 10},
      {"reference column clamped", 3, 95, 0, 5, 10, 4, 71},
  };
  for (const Case& c : cases) {
    const WindowPlace p = place_window(c.r, c.q, c.o, c.h, c.w);
    EXPECT_EQ(p.row, c.row) << c.name;
    EXPECT_EQ(p.col, c.col) << c.name;
  }
}

}  // namespace
}  // namespace kestrel::screen
