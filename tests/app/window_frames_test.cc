// The shared frames draw the lines their windows declare: a plain box, and
// boxes whose one or two heading rows a divider sets off, with a bottom
// edge of the window's own.
#include "app/window_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/box_lines.h"
#include "tests/screen/screen_rig.h"

namespace kestrel::app {
namespace {

struct Case {
  const char* what;
  int rows;
  int heading_rows;  // 0: box_frame
  std::string bottom_line;
  std::vector<std::string> shown;  // the window's rows as the console shows them
};

TEST(WindowFrames, DrawEachLineOnItsRow) {
  const std::string top = "\xC9\xCD\xCD\xCD\xBB", side = "\xBA   \xBA", divider_line = "\xCC\xCD\xCD\xCD\xB9";
  const std::string bottom_line = "\xC8\xCD\xCD\xCD\xBC";
  const std::string with_gap("\xC8\xCD\0\xCD\xBC", 5);  // a transparent cell in the bottom edge
  const Case cases[] = {
      {"box", 4, 0, "", {top, side, side, bottom_line}},
      {"one heading row", 5, 1, "", {top, side, divider_line, side, bottom_line}},
      {"two heading rows", 6, 2, with_gap, {top, side, side, divider_line, side, "\xC8\xCD \xCD\xBC"}},
  };
  for (const Case& c : cases) {
    screen::ScreenRig r;
    const values::OperandNumber at = r.g.int16_const(3);
    values::OperandNumber window = values::kNoOperand;
    {
      screen::ScreenBuilder s(r.g,
                              {.colour = 0x1F, .rows = static_cast<uint8_t>(c.rows), .cols = 5, .row = at, .col = at});
      window = s.screen();
      if (c.heading_rows == 0) {
        box_frame(s, c.rows, 3, {.colour = 0x1F});
      } else {
        heading_frame(s, c.rows, 3, {.colour = 0x1F}, c.heading_rows, c.bottom_line);
      }
      s.finish();
    }
    r.finish_global();
    r.fill('.', 0x07);
    screen::OPENSCREEN(r.e, window);
    std::vector<std::string> shown;
    for (int row = 3; row < 3 + c.rows; ++row) shown.push_back(r.row_text(row, 3, 5));
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_EQ(r.row_text(3 + c.rows, 3, 5), ".....") << c.what << ": nothing below the frame";
  }
}

}  // namespace
}  // namespace kestrel::app
