// OPENSCREEN and the screen stack: painting from run-length coded texts,
// transparent cells, areas, repeat groups, placement, saved rectangles,
// closing, colours through the override and monochrome, and damaged
// declarations ending in the internal-error path.
#include <gtest/gtest.h>

#include "runtime/values/picture_notation.h"
#include "tests/screen/screen_rig.h"

namespace kestrel::screen {
namespace {

using namespace values::screen_layout;

// Both texts are 46 cells wide: a corner or side, a run of 44 equal characters, and the closing
// one.
const std::string kTop = "\xC9" + std::string(44, '\xCD') + "\xBB";
// The 44 NUL bytes stand for transparent cells. They need the count constructor, since a string
// literal would end at the first NUL.
const std::string kSide = "\xBA" + std::string(44, '\0') + "\xBA";

// A full screen of a frame, an area inside it and a repeated line, and a
// 10 x 30 window placed automatically.
struct Screens : ScreenRig {
  // The argument goes straight to the rig. The monochrome test passes "MONO", and the others keep
  // the empty default.
  explicit Screens(const char* kesvid = "") : ScreenRig(kesvid) {}
  OperandNumber full = kNoOperand, window = kNoOperand, window2 = kNoOperand;
  OperandNumber picture = kNoOperand, name = kNoOperand;

  // Declares everything before finish_global(), because nothing can be added to the table once it
  // is finished. The damage cases below also count on this order of items: area, two coded
  // constants, repeat, its constant, entry.
  void declare() {
    picture = g.picture(values::compile_picture("s10"));
    name = g.text_var(10);
    {
      ScreenBuilder s(g, {.colour = 0x17});
      full = s.screen();
      s.area({.row = 2, .col = 2, .colour = 0x4E}, 5, 10);
      s.constant({.row = 1, .col = 1, .colour = 0x17, .flags = kRunLength}, kTop);
      s.constant({.row = 3, .col = 1, .colour = 0x17, .flags = kRunLength}, kSide);
      // One column of 13 cells starting at the member's own row 5, so the last X falls on row 17.
      OperandNumber rows = s.repeat({}, {.rows = 13});
      s.constant({.row = 5, .col = 50, .colour = 0x17, .repeat = rows}, "X");
      // No select attribute is given here; kSelectReverse has it derived from the working
      // attribute.
      s.entry({.row = 20, .col = 5, .colour = 0x1F, .flags = kSelectReverse}, {.picture = picture, .variable = name});
      s.finish();
    }
    {
      ScreenBuilder s(g, {.colour = 0x70, .rows = 10, .cols = 30});
      window = s.screen();
      s.constant({.row = 1, .col = 2, .colour = 0x70}, "Window");
      s.finish();
    }
    {
      ScreenBuilder s(g, {.colour = 0x4F, .rows = 3, .cols = 8});
      window2 = s.screen();
      s.finish();
    }
  }
  void build() {
    declare();
    finish_global();
  }
};

TEST(OpenScreen, PaintsCodedTextsAreasAndRepeatGroups) {
  Screens r;
  r.build();
  // Dots in another colour cover the console first, so a cell that OPENSCREEN leaves unpainted
  // would show up in the checks for blanks.
  r.fill('.', 0x07);
  OPENSCREEN(r.e, r.full);
  EXPECT_EQ(r.row_text(1, 1, 46), kTop);
  EXPECT_EQ(r.row_text(1, 47, 1), " ");
  EXPECT_EQ(r.attr(1, 1), 0x17);
  // The transparent cells of row 3 leave the area's blanks and colour visible.
  EXPECT_EQ(r.row_text(3, 1, 3), "\xBA  ");
  EXPECT_EQ(r.attr(3, 2), 0x4E);
  // Column 12 is also transparent but lies beyond the area, so the screen's own colour shows
  // there.
  EXPECT_EQ(r.attr(3, 12), 0x17);
  EXPECT_EQ(r.row_text(3, 46, 1), "\xBA");
  for (int row = 5; row <= 17; ++row) EXPECT_EQ(r.row_text(row, 50, 1), "X") << row;
  EXPECT_EQ(r.row_text(18, 50, 1), " ");
  // The entry's cells take its working attribute; its select is the reverse.
  EXPECT_EQ(r.attr(20, 5), 0x1F);
  ASSERT_EQ(r.e.top()->fields.size(), 1u);
  EXPECT_EQ(r.e.top()->fields[0].record[kWorkingSelect], 0x71);
  EXPECT_EQ(r.e.current_area().width, 80);
}

// A group's cells go down each column group by the row step, then across
// by the column step; nothing is painted past its last cell.
TEST(OpenScreen, RepeatGroupsFillEachColumnDownThenTheNext) {
  ScreenRig r;
  OperandNumber screen = kNoOperand;
  {
    ScreenBuilder s(r.g, {.colour = 0x17});
    screen = s.screen();
    // With these steps the cells fall on rows 5, 7 and 9 in columns 20 and 30.
    const OperandNumber cells = s.repeat({}, {.rows = 3, .columns = 2, .row_step = 2, .column_step = 10});
    s.constant({.row = 5, .col = 20, .colour = 0x17, .repeat = cells}, "X");
    s.finish();
  }
  r.finish_global();
  r.fill('.', 0x07);
  OPENSCREEN(r.e, screen);
  std::string shown;
  // The strip covers columns 19 to 31 with a margin on each side. Row 11 is included because a
  // fourth cell of the group would land there.
  for (int row = 4; row <= 11; ++row) shown += r.row_text(row, 19, 13) + "|";
  const std::string blank(13, ' ');
  const std::string cells = " X         X ";
  EXPECT_EQ(shown, blank + "|" + cells + "|" + blank + "|" + cells + "|" + blank + "|" + cells + "|" + blank + "|" +
                       blank + "|");
}

TEST(OpenScreen, StoresCodedTextsAsRuns) {
  // A run is stored as 0xFF, the character and the count, so 0x2C is the 44 middle cells.
  EXPECT_EQ(ScreenBuilder::run_length_code(kTop), (std::vector<uint8_t>{0xC9, 0xFF, 0xCD, 0x2C, 0xBB}));
  EXPECT_EQ(ScreenBuilder::run_length_code(kSide), (std::vector<uint8_t>{0xBA, 0xFF, 0x00, 0x2C, 0xBA}));
  // A literal 0xFF is written as a run of one, since a bare one would read as the start of a run.
  EXPECT_EQ(ScreenBuilder::run_length_code("ab\xFF"), (std::vector<uint8_t>{'a', 'b', 0xFF, 0xFF, 1}));
}

TEST(OpenScreen, WindowsAreRestoredInReverseOrder) {
  Screens r;
  r.build();
  OPENSCREEN(r.e, r.full);
  // This is a copy, not a reference, so it keeps the cells as they were before the window covers
  // them.
  const platform::CellGrid under = r.tp.console.grid();
  OPENSCREEN(r.e, r.window);
  // The 10 x 30 window takes rows 2 to 11 and columns 26 to 55, with 25 columns free on either
  // side. Cell (11, 55) is therefore its last corner, and (12, 55) must still match the screen
  // below.
  EXPECT_EQ(r.e.top()->top_row, 2);
  EXPECT_EQ(r.e.top()->left_col, 26);
  EXPECT_EQ(r.row_text(2, 26, 8), " Window ");
  EXPECT_EQ(r.attr(11, 55), 0x70);
  EXPECT_EQ(r.attr(12, 55), under.at(12, 55).attr);
  const platform::CellGrid with_window = r.tp.console.grid();
  // The reference area sits on row 24, so the three-row window fits directly above it on rows 21
  // to 23.
  r.e.set_current_area(24, 5, 1, 1);
  OPENSCREEN(r.e, r.window2);
  EXPECT_EQ(r.e.top()->top_row, 21);  // above the reference row
  CLOSESCREEN(r.e, r.window);         // not on top: nothing happens
  EXPECT_EQ(r.e.depth(), 3u);
  CLOSESCREEN(r.e, r.window2);
  EXPECT_TRUE(r.tp.console.grid() == with_window);
  CLOSESCREEN(r.e, r.window);
  EXPECT_TRUE(r.tp.console.grid() == under);
  // The full screen is still open here, so this also shows that it holds no saved rectangle of its
  // own.
  EXPECT_EQ(r.m.held_bytes, 0);
}

TEST(OpenScreen, AFullScreenClosesEveryWindow) {
  Screens r;
  r.build();
  OPENSCREEN(r.e, r.full);
  OPENSCREEN(r.e, r.window);
  OPENSCREEN(r.e, r.window2);
  // The same declaration is opened again while it is at the bottom of the stack. A depth of 1
  // means its earlier opening is gone along with both windows.
  OPENSCREEN(r.e, r.full);
  EXPECT_EQ(r.e.depth(), 1u);
  EXPECT_EQ(r.m.held_bytes, 0);
  r.e.close_all();
  EXPECT_EQ(r.e.depth(), 0u);
}

TEST(OpenScreen, ColourOverrideAndItsEnd) {
  Screens r;
  r.build();
  // Set before the opening, because the working attributes are worked out when the screen is
  // opened.
  r.e.set_colour_override(0x1E);
  OPENSCREEN(r.e, r.full);
  EXPECT_EQ(r.attr(1, 1), 0x1E);
  EXPECT_EQ(r.attr(3, 2), 0x1E);
  // The reverse follows the override and not the declared colour: 0x1E gives 0x69 here, where the
  // declared 0x1F gave 0x71.
  EXPECT_EQ(r.e.top()->fields[0].record[kWorkingSelect], 0x69);
}

TEST(OpenScreen, MonochromeConsoleMapsWorkingAttributes) {
  Screens r("MONO");
  r.build();
  OPENSCREEN(r.e, r.full);
  EXPECT_EQ(r.attr(1, 1), 0x07);
  EXPECT_EQ(r.attr(3, 2), 0x0F);  // 0x4E: intense on red
}

TEST(OpenScreen, DamagedDeclarationsEndInTheInternalErrorPath) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; each one patches the
    // bytes of an already finished declaration.
    void (*damage)(Screens&);
  } cases[] = {
      {"item count past the table",
       [](Screens& r) { values::put_u16(r.global.decls.data() + (r.full & 0x7FFF) + kItemCount, 500); }},
      {"text outside the data area",
       [](Screens& r) {
         // Masking off the top bit of the operand number gives the screen's offset in the
         // declarations. Skipping the screen and its area then reaches the first constant.
         uint8_t* item = r.global.decls.data() + (r.full & 0x7FFF) + kScreenSize + kAreaSize;
         values::put_offset24(item + kConstantTextOffset, 0xFFFF00);
       }},
      {"a repeat that does not hold its items",
       [](Screens& r) {
         // Goes past the two coded constants as well, each taking kConstantSize + 3 bytes, to
         // reach the repeat.
         uint8_t* rep = r.global.decls.data() + (r.full & 0x7FFF) + kScreenSize + kAreaSize + 2 * (kConstantSize + 3);
         // The group was declared with one constant, so a count of 2 no longer agrees with the
         // items that follow.
         values::put_u16(rep + kMemberCount, 2);
       }},
      {"a picture operand that is no picture",
       [](Screens& r) {
         uint8_t* rep = r.global.decls.data() + (r.full & 0x7FFF) + kScreenSize + kAreaSize + 2 * (kConstantSize + 3);
         uint8_t* entry = rep + kRepeatSize + kConstantSize + 3;
         // The name is a text variable, so the operand exists but is of the wrong kind.
         values::put_u16(entry + kPictureOperand, static_cast<uint16_t>(r.name));
       }},
  };
  for (const Case& c : cases) {
    // A fresh rig for each case keeps one case's damage out of the next.
    Screens r;
    r.build();
    c.damage(r);
    test::expect_fatal([&] { OPENSCREEN(r.e, r.full); }, values::kScreenDeclarationDamaged);
  }
}

}  // namespace
}  // namespace kestrel::screen
