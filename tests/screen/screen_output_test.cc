// The statements that write outside fields (COLORS, COLORMAP, CURSORAT,
// PUTTEXT, CLEARAREA, SCROLLAREA), the current area and its functions,
// live screen fields placed in the current cell of their repeat group,
// closing on procedure return, and the field value statements.
#include <gtest/gtest.h>

#include "runtime/values/assign.h"
#include "runtime/values/calls.h"
#include "runtime/values/picture_notation.h"
#include "runtime/values/resolve.h"
#include "tests/screen/screen_rig.h"

namespace kestrel::screen {
namespace {

using namespace values::screen_layout;

// The operands shared by the tests below. They are declared while the global module is still open,
// so a test calls finish_global() before it runs a statement; Live does so in its own constructor.
struct Output : ScreenRig {
  OperandNumber n[30] = {};
  OperandNumber hello = kNoOperand, digits = kNoOperand, money = kNoOperand, big = kNoOperand;
  Output() {
    for (int i = 0; i < 30; ++i) n[i] = g.int16_const(static_cast<int16_t>(i - 5));
    hello = g.text_const("hello");
    // 99 lies past the end of n (k stops at 24), so it needs a constant of its own.
    big = g.int16_const(99);
    digits = g.int32_const(1234);
    money = g.picture(values::compile_picture("nzz,zz#n"));
  }
  OperandNumber k(int v) { return n[v + 5]; }  // the constant v, -5..24
};

TEST(ScreenOutput, ClearAreaKeepsColoursUnlessTheOverrideIsOn) {
  Output r;
  r.finish_global();
  r.fill('x', 0x4E);
  // With no operands the area is the whole console, so the last cell, row 25 column 80, is checked
  // too. The attribute 0x4E from the fill has to survive.
  CLEARAREA(r.e);
  EXPECT_EQ(r.row_text(25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(r.attr(25, 80), 0x4E);
  EXPECT_EQ(r.e.current_area().height, 25);
  r.fill('x', 0x4E);
  COLORS(r.e, r.k(14), r.k(1));
  // Rows 3 and 4, columns 5 to 24. The checks read one column beyond each side and one row below,
  // to catch an area that is off by one.
  CLEARAREA(r.e, r.k(3), r.k(5), r.k(2), r.k(20));
  EXPECT_EQ(r.row_text(3, 4, 22), "x" + std::string(20, ' ') + "x");
  // Foreground 14 and background 1 combine to 0x1E.
  EXPECT_EQ(r.attr(4, 24), 0x1E);
  EXPECT_EQ(r.attr(5, 24), 0x4E);
  COLORS(r.e);
  EXPECT_FALSE(r.e.colours().override_on);
}

TEST(ScreenOutput, ColorsSetsTheBorderAloneWhenOnlyTheBorderIsGiven) {
  Output r;
  r.finish_global();
  // The border is the third operand. 17 is kept as 1, and leaving out both colours must not turn
  // the text override on.
  COLORS(r.e, kNoOperand, kNoOperand, r.k(17));
  EXPECT_TRUE(r.e.colours().border_override);
  EXPECT_EQ(r.e.colours().border, 1);
  EXPECT_FALSE(r.e.colours().override_on);
  COLORS(r.e, r.k(21));
  EXPECT_EQ(r.e.colours().override_attr, 0x85);  // foreground 21: 5 with the blink bit
}

TEST(ScreenOutput, ScrollAreaMovesLinesAndBlanksTheRest) {
  // Positive counts move lines up and negative ones down. 0 and 99, which is more than the five
  // lines, both give the result of a single line up, while 5 blanks the whole area.
  struct Case {
    int count;
    const char* want;  // the five lines' first characters afterwards
  } cases[] = {{2, "CDE  "}, {-2, "  ABC"}, {0, "BCDE "}, {5, "     "}, {99, "BCDE "}};
  // A new rig for each case, so that no case starts from lines already scrolled.
  for (const Case& c : cases) {
    Output r;
    r.finish_global();
    for (int i = 0; i < 5; ++i) r.tp.console.write(10 + i, 1, std::string(1, static_cast<char>('A' + i)), 0x17);
    SCROLLAREA(r.e, r.k(10), r.k(1), r.k(5), r.k(2), c.count == 99 ? r.big : r.k(c.count));
    std::string got;
    for (int i = 0; i < 5; ++i) got += r.row_text(10 + i, 1, 1);
    EXPECT_EQ(got, c.want) << c.count;
    EXPECT_EQ(r.attr(14, 1), 0x17) << c.count;
  }
}

TEST(ScreenOutput, PutTextThroughAPictureSetsTheCurrentArea) {
  Output r;
  r.finish_global();
  r.fill('.', 0x4E);
  // The formatted number is six characters wide with its leading blank, so it fills columns 3 to 8
  // and the dots on both sides stay.
  PUTTEXT(r.e, r.k(2), r.k(3), r.digits, r.money);
  EXPECT_EQ(r.row_text(2, 1, 10), ".. 1,234..");
  EXPECT_EQ(r.attr(2, 3), 0x4E);
  EXPECT_EQ(AREACOLS(r.e), 6);
  // Without row and column the text goes to the start of the current area. "hello" covers columns
  // 3 to 7 only, so the 4 of the earlier number remains in column 8.
  PUTTEXT(r.e, kNoOperand, kNoOperand, r.hello);
  EXPECT_EQ(r.row_text(2, 1, 10), "..hello4..");
  EXPECT_EQ(AREAROW(r.e), 2);
  EXPECT_EQ(AREACOL(r.e), 3);
}

TEST(ScreenOutput, CursorAtShowsOrHidesTheCursor) {
  Output r;
  r.finish_global();
  CURSORAT(r.e, r.k(24), r.k(24));
  EXPECT_EQ(r.tp.console.cursor_row(), 24);
  EXPECT_EQ(r.tp.console.cursor_shape(), platform::CursorShape::Normal);
  // Leaving out the column is what hides the cursor here.
  CURSORAT(r.e, r.k(3));
  EXPECT_EQ(r.tp.console.cursor_shape(), platform::CursorShape::Hidden);
}

TEST(ScreenOutput, TheCurrentAreaIsClampedIntoTheConsole) {
  Output r;
  r.finish_global();
  // Row 30 becomes 25, which leaves room for one line of the ten; column -4 becomes 1 and width
  // 200 becomes 80.
  r.e.set_current_area(30, -4, 10, 200);
  EXPECT_EQ(r.e.current_area().row, 25);
  EXPECT_EQ(r.e.current_area().col, 1);
  EXPECT_EQ(r.e.current_area().height, 1);
  EXPECT_EQ(r.e.current_area().width, 80);
}

// A window with a repeat group of three rows whose cells show a text field,
// and an entry over a text variable; opened by a procedure of its own module.
struct Live : Output {
  OperandNumber proc = kNoOperand, screen = kNoOperand, shown = kNoOperand, index = kNoOperand;
  OperandNumber name = kNoOperand, picture = kNoOperand;
  values::Module* module = nullptr;
  OperandNumber outer = kNoOperand;
  // body runs inside LIVE while its frame exists, after runs in OUTER once that frame is gone.
  // body has no default, so it must be set before run().
  std::function<void()> body, after = [] {};
  Live() {
    // proc is read when OUTER runs, not here, so OUTER can be declared before LIVE has a record.
    outer = procedure("OUTER", 0, nullptr, [this](values::Machine& machine) {
              values::call(machine, proc, values::kProcedureFrame, {});
              after();
            }).record;
    name = g.text_var(8);
    index = g.int16_var();
    picture = g.picture(values::compile_picture("s8"));
    auto p = procedure("LIVE", 0, [this](values::DeclarationBuilder& b) {
      ScreenBuilder s(b, {.colour = 0x70, .rows = 6, .cols = 20, .row = k(5), .col = k(11)});
      screen = s.screen();
      const OperandNumber rows = s.repeat({}, {.rows = 3, .index = index});
      // Positions count from 1 within the window: row 2, column 2 in a window at 5, 11 is console
      // row 6, column 12. The repeat group puts its other cells on rows 7 and 8.
      shown = s.display({.row = 2, .col = 2, .colour = 0x1F, .repeat = rows}, picture);
      s.entry({.row = 6, .col = 2, .colour = 0x2F}, {.picture = picture, .variable = name});
      s.finish();
    }, [this](values::Machine&) { body(); });
    proc = p.record;
    module = p.module;
    finish_global();
  }
  // Calls LIVE from OUTER, whose code goes on after LIVE returned.
  void run() { values::call(m, outer, values::kProcedureFrame, {}); }
  // Assigns through resolve and assign_desc, so the target may be a plain variable or a live
  // screen field.
  void set(OperandNumber op, const std::string& text) {
    values::OperandDesc src = values::held_text(text);
    values::OperandDesc dst = values::resolve(m, op, values::Access::Write);
    values::assign_desc(m, src, dst);
  }
  void set_index(int v) {
    values::OperandDesc src = values::held_int32(v);
    values::OperandDesc dst = values::resolve(m, index, values::Access::Write);
    values::assign_desc(m, src, dst);
  }
};

TEST(LiveFields, WriteTheCurrentCellAndCloseWithTheirProcedure) {
  Live r;
  r.fill('.', 0x07);
  // A copy of the grid, taken before the window opens, to compare with after it has closed.
  const platform::CellGrid before = r.tp.console.grid();
  r.body = [&r] {
    OPENSCREEN(r.e, r.screen);
    EXPECT_EQ(r.e.top()->top_row, 5);  // explicit row 5 and column 11
    EXPECT_EQ(r.e.top()->left_col, 11);
    for (int i = 1; i <= 3; ++i) {
      // The index must be set first, because it decides which cell the assignment to shown
      // reaches.
      r.set_index(i);
      r.set(r.shown, std::string(1, static_cast<char>('0' + i)) + "st");
    }
    EXPECT_EQ(r.row_text(6, 12, 8), "1st     ");
    EXPECT_EQ(r.row_text(8, 12, 3), "3st");
    EXPECT_EQ(r.attr(7, 12), 0x1F);
    // Reading follows the index as well: with 2, both the value and the area come from the cell on
    // row 7.
    r.set_index(2);
    EXPECT_EQ(values::text_value(r.m, r.shown), "2st     ");
    EXPECT_EQ(AREAROW(r.e, r.shown), 7);
    EXPECT_EQ(AREACOLS(r.e, r.shown), 8);
    EXPECT_EQ(AREAROWS(r.e, r.screen), 6);
    EXPECT_EQ(AREACOL(r.e, r.screen), 11);
    EXPECT_EQ(AREAROW(r.e, r.k(1)), 10);  // field 1
  };
  r.after = [&r, &before] {
    // body never closes the screen, so a depth of 0 shows that returning from LIVE did.
    EXPECT_EQ(r.e.depth(), 0u);
    EXPECT_TRUE(r.tp.console.grid() == before);
    values::Module* caller = r.m.current.module;
    // shown was declared in LIVE's module, so that module is made current for the assignment and
    // the caller's is put back afterwards.
    r.m.current.module = r.module;
    r.set(r.shown, "gone");  // no longer live: nothing is written
    r.m.current.module = caller;
    EXPECT_TRUE(r.tp.console.grid() == before);
  };
  r.run();
}

TEST(FieldValues, ShowTakeAndClearMoveValuesBetweenVariableSavedValueAndScreen) {
  Live r;
  r.set(r.name, "Ann");
  r.body = [&r] {
    OPENSCREEN(r.e, r.screen);
    r.set(r.name, "Bob");
    SHOWFIELDS(r.e);
    EXPECT_EQ(r.row_text(10, 12, 8), "Bob     ");
    EXPECT_EQ(r.attr(10, 12), 0x2F);
    // The variable now differs from what was shown, so getting "Bob" back proves that TAKEFIELDS
    // copies the saved value.
    r.set(r.name, "Cy");
    TAKEFIELDS(r.e, r.k(1));
    EXPECT_EQ(values::text_value(r.m, r.name), "Bob     ");
    CLEARFIELDS(r.e);
    EXPECT_EQ(r.row_text(10, 12, 8), std::string(8, ' '));
    // Set again after the clear, so the blanks found below can only have come from the cleared
    // saved value.
    r.set(r.name, "Di");
    TAKEFIELDS(r.e);
    EXPECT_EQ(values::text_value(r.m, r.name), std::string(8, ' '));
  };
  r.run();
}

}  // namespace
}  // namespace kestrel::screen
