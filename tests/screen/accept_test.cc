// The field loop over Pause fields (the field the loop handles itself) and
// entries without a picture (skipped): forward and backward walks, jumps
// and the fields they pass over, the beep at the front, exit keys, relative
// field numbers, repeat groups, pass-through and the range statements.
#include <gtest/gtest.h>

#include "runtime/screen/key_codes.h"
#include "runtime/values/assign.h"
#include "runtime/values/resolve.h"
#include "tests/screen/screen_rig.h"

namespace kestrel::screen {
namespace {

using namespace values::screen_layout;

// Five Pause fields on rows 1..5, then a row of two Pauses in a repeat group
// of three rows (fields 6 and 7) indexed by ROW, and a placeholder Entry.
struct Form : ScreenRig {
  OperandNumber screen = kNoOperand, row = kNoOperand;
  OperandNumber k[8] = {};
  Form() {
    const OperandNumber prompt = g.text_const("press");
    row = g.int16_var();
    for (int i = 1; i <= 7; ++i) k[i] = g.int16_const(static_cast<int16_t>(i));
    ScreenBuilder s(g, {.colour = 0x17});
    screen = s.screen();
    for (int i = 1; i <= 5; ++i) s.pause({.row = i, .col = 1, .colour = 0x70}, prompt);
    const OperandNumber rows = s.repeat({}, {.rows = 3, .index = row});
    s.pause({.row = 10, .col = 1, .colour = 0x70, .repeat = rows}, prompt);
    s.pause({.row = 10, .col = 20, .colour = 0x70, .repeat = rows}, prompt);
    s.entry({.row = 20, .col = 1}, {});
    s.finish();
    finish_global();
    OPENSCREEN(e, screen);
  }
  int row_value() { return values::int32_value(m, row); }
  int states() {
    int bits = 0;
    for (size_t i = 0; i < e.top()->fields.size(); ++i) bits |= (e.top()->fields[i].visited ? 1 : 0) << i;
    return bits;
  }
};

TEST(Accept, EnterMovesOnAndEscAtTheFrontBeepsAndStays) {
  Form r;
  r.enter();
  EXPECT_EQ(ACCEPT(r.e), 1);
  r.esc();
  r.esc();
  r.enter();
  EXPECT_EQ(ACCEPT(r.e), 1);  // Esc on 2 goes back to 1; Esc on 1 beeps
  EXPECT_EQ(r.tp.display.beeps, 1);
  EXPECT_EQ(LASTFIELD(r.e), 1);
  EXPECT_EQ(LASTKEY(r.e), kKeyEnter);
  EXPECT_TRUE(r.e.keys().changed);
}

TEST(Accept, AJumpForgetsTheFieldsBetweenAndTheWayBackPassesThem) {
  Form r;
  r.enter();
  r.enter();
  r.enter();
  for (int i = 0; i < 3; ++i) ACCEPT(r.e);
  GOTOFIELD(r.e, r.k[5]);
  r.esc();    // from 5 the way back passes 4, which the jump passed over
  r.enter();  // and lands on 3
  EXPECT_EQ(ACCEPT(r.e), 3);
  EXPECT_EQ(r.states() & 0x1F, 0x17);  // 4 forgotten
}

TEST(Accept, JumpedOverFieldsAreSkippedBackToTheFirst) {
  Form r;
  r.enter();
  EXPECT_EQ(ACCEPT(r.e), 1);
  GOTOFIELD(r.e, r.k[4]);
  r.esc();
  r.enter();
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_EQ(r.tp.display.beeps, 0);
}

TEST(Accept, RelativeFieldNumbersCountFromTheLastFieldHandled) {
  Form r;
  r.enter();
  r.enter();
  ACCEPT(r.e);
  ACCEPT(r.e);
  EXPECT_EQ(resolve_field_number(*r.e.top(), -16383), 3);
  EXPECT_EQ(resolve_field_number(*r.e.top(), -16384), 2);
  EXPECT_EQ(resolve_field_number(*r.e.top(), 0), 2);
  EXPECT_EQ(resolve_field_number(*r.e.top(), 99), 8);
}

TEST(Accept, AnExitKeyCompletesTheFieldAsEnter) {
  Form r;
  r.e.add_exit_keys(kKeyEsc, kKeyEsc);
  r.esc();
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_EQ(LASTKEY(r.e), kKeyEsc);
  EXPECT_TRUE(r.e.keys().exit_flag);
}

TEST(Accept, ARepeatedRowIsEditedOncePerCellAndWalkedBack) {
  Form r;
  GOTOFIELD(r.e, r.k[6]);
  values::OperandDesc one = values::held_int16(1);
  values::OperandDesc dst = values::resolve(r.m, r.row, values::Access::Write);
  values::assign_desc(r.m, one, dst);
  for (int i = 0; i < 3; ++i) r.enter();
  EXPECT_EQ(ACCEPT(r.e), 6);
  EXPECT_EQ(ACCEPT(r.e), 7);  // the row's last field: back to 6, one row down
  EXPECT_EQ(ACCEPT(r.e), 6);
  EXPECT_EQ(r.row_value(), 2);
  EXPECT_EQ(r.e.current_area().row, 11);
  r.esc();    // on 7 of row 2: back to 6 of row 2
  r.esc();    // on 6 of row 2: the row before, its last field
  r.enter();  // 7 of row 1
  EXPECT_EQ(ACCEPT(r.e), 7);
  EXPECT_EQ(r.row_value(), 1);
}

TEST(Accept, PassThroughCompletesEveryFieldWithoutKeys) {
  Form r;
  GOTOFIELD(r.e);
  int last = 0;
  for (int i = 0; i < 30 && r.e.pass_through(); ++i) last = ACCEPT(r.e);
  EXPECT_EQ(last, 8);
  EXPECT_FALSE(r.e.pass_through());
  EXPECT_FALSE(r.e.top()->fields[7].visited);  // the placeholder entry is skipped
}

TEST(Accept, WithoutAScreenIsError58) {
  ScreenRig r;
  r.finish_global();
  test::expect_fatal([&] { ACCEPT(r.e); }, values::kNoOpenScreen);
  EXPECT_EQ(LASTFIELD(r.e), 0);
}

TEST(ExitKeys, RangesAreOrderedAndTheTableHoldsSixteen) {
  KeyboardState k;
  k.add_exit_keys(0x105, 0x10C);
  EXPECT_TRUE(k.is_exit_key(0x108));
  EXPECT_FALSE(k.is_exit_key(0x10D));
  for (uint16_t i = 0; i < 15; ++i) k.add_exit_keys(0x801 + i, 0x801 + i);
  k.add_exit_keys(0x100, 0x100);  // the seventeenth: dropped
  EXPECT_TRUE(k.is_exit_key(0x80F));
  EXPECT_FALSE(k.is_exit_key(0x100));
  k.clear_exit_keys();
  EXPECT_FALSE(k.is_exit_key(0x108));
}

TEST(ExitKeys, TheStatementOrdersItsOperands) {
  ScreenRig r;
  const OperandNumber end = r.g.int16_const(0x10C), home = r.g.int16_const(0x105);
  r.finish_global();
  EXITKEY(r.e, end, home);
  EXPECT_EQ(r.e.keys().exit_keys[0].low, 0x105);
  EXPECT_EQ(r.e.keys().exit_keys[0].high, 0x10C);
  EXITKEY(r.e);
  EXPECT_EQ(r.e.keys().exit_keys[0].low, 0);
}

}  // namespace
}  // namespace kestrel::screen
