// The editors inside ACCEPT: a form with a text and a telephone field, a
// menu, a point list and a text box, driven by queued keys, checked by the
// variables, the console cells and the keyboard state they leave.
#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>

#include "platform/key_names.h"
#include "runtime/screen/editor_flags.h"
#include "runtime/screen/editor_text.h"
#include "runtime/screen/key_codes.h"
#include "runtime/values/assign.h"
#include "runtime/values/errors.h"
#include "runtime/values/picture_notation.h"
#include "runtime/values/picture_record.h"
#include "runtime/values/resolve.h"
#include "tests/screen/screen_rig.h"

namespace kestrel::screen {
namespace {

using namespace values::screen_layout;

struct Fields : ScreenRig {
  // Constants the tests use after their screen is declared (nothing can be
  // added to the table once it is finished).
  OperandNumber key_esc = g.int16_const(kKeyEsc), key_f2 = g.int16_const(kKeyF1 + 1),
                key_ctrl_pgdn = g.int16_const(kKeyCtrlPgDn), row_3 = g.int16_const(3), col_40 = g.int16_const(40);
  // A test that waits for a key it did not queue ends instead of hanging.
  Fields() {
    tp.keyboard.on_idle = [] { throw std::runtime_error("the test keyboard has no key left"); };
  }
  void press(std::initializer_list<uint16_t> codes) {
    for (uint16_t c : codes) {
      auto stroke = platform::key_by_code(c);
      ASSERT_TRUE(stroke.has_value()) << c;
      tp.keyboard.keys.push_back(stroke->key);
    }
  }
  void type(const std::string& text) {
    for (char ch : text) press({static_cast<uint8_t>(ch)});
  }
  std::string text(OperandNumber op) { return values::text_value(m, op); }
  double number(OperandNumber op) { return values::float64_value(m, op); }
  void set_text(OperandNumber op, const std::string& value) {
    values::OperandDesc src = values::held_text(value);
    values::OperandDesc dst = values::resolve(m, op, values::Access::Write);
    values::assign_desc(m, src, dst);
  }
  void set_number(OperandNumber op, double value) {
    values::OperandDesc src = values::held_float64(value);
    values::OperandDesc dst = values::resolve(m, op, values::Access::Write);
    values::assign_desc(m, src, dst);
  }
  // ACCEPT until the queued keys run out; true when they did.
  bool accept_until_keys_run_out() {
    try {
      ACCEPT(e);
    } catch (const std::runtime_error&) {
      return true;
    }
    return false;
  }
};

// Field 1: an upper-case, required name; field 2: a telephone number in
// shift-in mode.
struct Form : Fields {
  OperandNumber screen = kNoOperand, name = kNoOperand, phone = kNoOperand;
  Form() {
    OperandNumber text10 = g.picture(values::compile_picture("s10"));
    OperandNumber tel = g.picture(values::compile_picture("p(###) ###-####p"));
    name = g.text_var(10);
    phone = g.float64_var();
    ScreenBuilder s(g, {.colour = 0x17});
    screen = s.screen();
    s.entry({.row = 2, .col = 10, .colour = 0x1F, .flags = kEditUpper | kEditRequired},
            {.select = 0x70, .picture = text10, .variable = name});
    s.entry({.row = 3, .col = 10, .colour = 0x1F, .flags = kEditInsert}, {.select = 0x70, .picture = tel, .variable = phone});
    s.finish();
    finish_global();
    OPENSCREEN(e, screen);
  }
};

TEST(EditorFields, TextEntryTypesInCapitalsAndAssigns) {
  Form r;
  r.type("smith");
  r.press({kKeyEnter});
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_EQ(r.text(r.name), "SMITH     ");
  EXPECT_EQ(r.row_text(2, 10, 10), "SMITH     ");
  EXPECT_EQ(r.attr(2, 10), 0x1F);  // the field's own attribute again
  EXPECT_TRUE(r.e.keys().changed);
  EXPECT_EQ(r.e.console().cursor_shape(), platform::CursorShape::Hidden);
}

TEST(EditorFields, EscRestoresTheTextAndStays) {
  Form r;
  r.set_text(r.name, "jones");
  r.type("xy");
  r.press({kKeyEsc, kKeyEnter});
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_EQ(r.text(r.name), "JONES     ");
}

TEST(EditorFields, ARequiredBlankFieldBlinksWithFullBlocks) {
  Form r;
  r.press({kKeyEnter});
  EXPECT_TRUE(r.accept_until_keys_run_out());
  for (int col = 10; col < 20; ++col) {
    EXPECT_EQ(r.tp.console.get(2, col).ch, 0xDB) << col;
    EXPECT_EQ(r.attr(2, col), 0x70 | 0x80) << col;
  }
}

TEST(EditorFields, TheKeyThatEndsTheBlinkIsEdited) {
  Form r;
  r.press({kKeyEnter});
  r.type("a");
  r.press({kKeyEnter});
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_EQ(r.text(r.name), "A         ");
}

TEST(EditorFields, PassThroughStopsAtARequiredBlankField) {
  Form r;
  GOTOFIELD(r.e);
  EXPECT_TRUE(r.accept_until_keys_run_out());
  EXPECT_FALSE(r.e.top()->pass_through);
  EXPECT_EQ(r.tp.console.get(2, 10).ch, 0xDB);
}

TEST(EditorFields, PassThroughCompletesFieldsWithoutKeys) {
  Form r;
  r.set_text(r.name, "A");
  r.set_number(r.phone, 5551234567);
  GOTOFIELD(r.e);
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_EQ(ACCEPT(r.e), 2);
  EXPECT_EQ(r.number(r.phone), 5551234567.0);
  EXPECT_EQ(r.attr(3, 10), 0x1F);
}

TEST(EditorFields, InsInAFieldWithoutModeFlagsStaysInForce) {
  Form r;
  r.press({kKeyIns});
  r.type("a");
  r.press({kKeyEnter});
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_EQ(r.e.insert_mode(), true);
}

TEST(EditorFields, NumLockIsOnWhileTheFieldIsEditedThenRestored) {
  Form r;
  r.m.switches.slots[4] = "Y";  // switch L
  uint8_t* rec = r.e.top()->fields[0].record;
  values::put_u16(rec + kItemFlags, static_cast<uint16_t>(values::item_flags(rec) | kEditNumLock));
  bool on_while_editing = false;
  r.tp.keyboard.on_idle = [&] {
    on_while_editing = (r.tp.keyboard.shift & platform::kNumLock) != 0;
    throw std::runtime_error("no key left");
  };
  r.type("a");
  r.press({kKeyEnter});
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_EQ(r.tp.keyboard.shift & platform::kNumLock, 0);
  EXPECT_TRUE(r.e.keys().num_lock_saved.empty());
  r.e.top()->current_slot = 0;  // the name again, with no key to read
  EXPECT_THROW(ACCEPT(r.e), std::runtime_error);
  EXPECT_TRUE(on_while_editing);
}

TEST(EditorFields, ATelephoneNumberTypedInShiftInMode) {
  Form r;
  r.set_text(r.name, "A");
  r.press({kKeyEnter});
  EXPECT_EQ(ACCEPT(r.e), 1);
  r.type("5551234567");
  r.press({kKeyEnter});
  EXPECT_EQ(ACCEPT(r.e), 2);
  EXPECT_EQ(r.number(r.phone), 5551234567.0);
  EXPECT_EQ(r.row_text(3, 10, 14), "(555) 123-4567");
  // The field's insert flag held only while it was edited.
  EXPECT_EQ(r.e.insert_mode(), false);
}

TEST(EditorFields, UpInAPicturedFieldKeepsTheOldValue) {
  Form r;
  r.set_text(r.name, "A");
  r.set_number(r.phone, 1234567);
  r.press({kKeyEnter});
  ASSERT_EQ(ACCEPT(r.e), 1);
  r.type("99");
  r.press({kKeyUp, kKeyEnter});  // back to the name, which completes
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_EQ(r.number(r.phone), 1234567.0);
  EXPECT_EQ(r.row_text(3, 10, 14), "(000) 123-4567");
}

TEST(EditorFields, ARequiredPicturedFieldRefusesZero) {
  Form r;
  r.set_text(r.name, "A");
  r.press({kKeyEnter});
  ASSERT_EQ(ACCEPT(r.e), 1);
  // The telephone field made required for this test.
  uint8_t* rec = r.e.top()->fields[1].record;
  values::put_u16(rec + kItemFlags, static_cast<uint16_t>(values::item_flags(rec) | kEditRequired));
  r.press({kKeyEnter});
  EXPECT_TRUE(r.accept_until_keys_run_out());
  EXPECT_EQ(r.tp.console.get(3, 10).ch, 0xDB);
}

TEST(EditorFields, APicturedFieldWhosePictureHasNoClassIsADamagedDeclaration) {
  Form r;
  r.set_text(r.name, "A");
  r.press({kKeyEnter});
  ASSERT_EQ(ACCEPT(r.e), 1);
  auto* picture = const_cast<uint8_t*>(r.e.picture_of(*r.e.top(), r.e.top()->fields[1].record, kPictureOperand));
  picture[values::kPicFlags] = static_cast<uint8_t>((picture[values::kPicFlags] & ~values::kPicClassMask) | 6);
  test::expect_fatal([&] { ACCEPT(r.e); }, values::kScreenDeclarationDamaged);
}

// A menu of three items on one row with a display field.
struct Menu : Fields {
  OperandNumber screen = kNoOperand, choice = kNoOperand;
  explicit Menu(uint16_t flags = 0) {
    OperandNumber text8 = g.picture(values::compile_picture("s8"));
    choice = g.text_var(8);
    ScreenBuilder s(g, {.colour = 0x17});
    screen = s.screen();
    s.menu({.row = 1, .col = 60, .colour = 0x1F, .flags = flags}, {.select = 0x70, .picture = text8, .variable = choice}, 3);
    s.item({.row = 5, .col = 10, .colour = 0x17}, "Add", {.select = 0x71});
    s.item({.row = 5, .col = 20, .colour = 0x17}, "Browse", {.select = 0x71});
    s.item({.row = 5, .col = 30, .colour = 0x17}, "Exit", {.select = 0x71});
    s.finish();
    finish_global();
    OPENSCREEN(e, screen);
  }
};

TEST(EditorFields, AMenuMovesByItsLinksAndChooses) {
  Menu r;
  r.press({kKeyRight, kKeyRight, kKeyEnter});
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_EQ(r.text(r.choice), "Exit    ");
  EXPECT_EQ(PICKED(r.e), 3);
  EXPECT_EQ(r.row_text(1, 60, 8), "Exit    ");
  EXPECT_EQ(r.attr(5, 30), 0x17);  // the highlight is taken off
}

TEST(EditorFields, AMenuHighlightsTheCurrentItem) {
  Menu r;
  r.press({kKeyRight});
  EXPECT_TRUE(r.accept_until_keys_run_out());
  EXPECT_EQ(r.attr(5, 20), 0x71);
  EXPECT_EQ(r.attr(5, 10), 0x17);
  EXPECT_EQ(r.row_text(1, 60, 8), "Browse  ");
}

TEST(EditorFields, AHotKeyChoosesAtOnceWithItsFlag) {
  Menu r(kEditHotChoose);
  r.type("b");
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_EQ(r.text(r.choice), "Browse  ");
  EXPECT_EQ(PICKED(r.e), 2);
}

TEST(EditorFields, AMenuStartsAtTheItemOfItsValue) {
  Menu r;
  r.set_text(r.choice, "Browse");
  r.press({kKeyRight, kKeyEnter});
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_EQ(r.text(r.choice), "Exit    ");
}

TEST(EditorFields, EscInAnExitKeyTableCompletesWithoutPicking) {
  Menu r;
  EXITKEY(r.e, r.key_esc);
  r.press({kKeyRight, kKeyEsc});
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_EQ(LASTKEY(r.e), kKeyEsc);
  EXPECT_EQ(PICKED(r.e), 0);
  EXPECT_EQ(r.text(r.choice), "        ");
}

TEST(EditorFields, AMenuItemsDisplayAndHotKeyOperands) {
  Fields r;
  OperandNumber text8 = r.g.picture(values::compile_picture("s8"));
  OperandNumber choice = r.g.text_var(8);
  OperandNumber shown = r.g.text_const("Adding");
  OperandNumber hot = r.g.text_const("N");
  ScreenBuilder s(r.g, {.colour = 0x17});
  OperandNumber screen = s.screen();
  s.menu({.row = 1, .col = 60, .colour = 0x1F}, {.select = 0x70, .picture = text8, .variable = choice}, 2);
  s.item({.row = 5, .col = 10, .colour = 0x17}, "Add", {.select = 0x71}, kNoOperand, shown, hot);
  s.item({.row = 5, .col = 20, .colour = 0x17}, "Browse", {.select = 0x71});
  s.finish();
  r.finish_global();
  OPENSCREEN(r.e, screen);
  r.press({kKeyRight});
  r.type("an");  // the first item answers to N only
  r.press({kKeyEnter});
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_EQ(r.tp.display.beeps, 1);
  EXPECT_EQ(r.text(choice), "Add     ");
  EXPECT_EQ(r.row_text(1, 60, 8), "Adding  ");
}

TEST(EditorFields, AVarItemIsChosenByWhatItShows) {
  Fields r;
  OperandNumber text8 = r.g.picture(values::compile_picture("s8"));
  OperandNumber choice = r.g.text_var(8);
  ScreenBuilder s(r.g, {.colour = 0x17});
  OperandNumber screen = s.screen();
  s.menu({.row = 1, .col = 60, .colour = 0x1F}, {.select = 0x70, .picture = text8, .variable = choice}, 2);
  s.item({.row = 5, .col = 10, .colour = 0x17}, "Add", {.select = 0x71});
  OperandNumber shown = s.var_item({.row = 5, .col = 20, .colour = 0x17}, text8, {.select = 0x71});
  s.finish();
  r.finish_global();
  OPENSCREEN(r.e, screen);
  r.set_text(shown, "Custom");
  r.press({kKeyRight, kKeyEnter});
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_EQ(r.text(choice), "Custom  ");
  EXPECT_EQ(PICKED(r.e), 2);
}

// A point bar over five rows of which three hold text.
struct Point : Fields {
  OperandNumber screen = kNoOperand, index = kNoOperand;
  Point() {
    index = g.int16_var();
    ScreenBuilder s(g, {.colour = 0x17});
    screen = s.screen();
    s.constant({.row = 5, .col = 10, .colour = 0x17}, "first");
    s.constant({.row = 6, .col = 10, .colour = 0x17}, "second");
    s.constant({.row = 7, .col = 10, .colour = 0x17}, "third");
    OperandNumber rows = s.repeat({.row = 5, .col = 10}, {.rows = 5, .index = index});
    s.point({.row = 5, .col = 10, .colour = 0x17, .repeat = rows}, {.select = 0x70, .variable = index}, 1, 10);
    s.finish();
    finish_global();
    OPENSCREEN(e, screen);
  }
};

TEST(EditorFields, APointBarChoosesItsCell) {
  Point r;
  r.press({kKeyDown, kKeyEnter});
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_EQ(r.number(r.index), 2);
  EXPECT_EQ(PICKED(r.e), 2);
}

TEST(EditorFields, DownPastTheLastRowWithTextLeavesWithoutChoosing) {
  Point r;
  r.press({kKeyEnd, kKeyDown});
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_EQ(r.number(r.index), 3);
  EXPECT_EQ(PICKED(r.e), 0);
}

TEST(EditorFields, ThePointBarIsDrawnInTheSelectAttribute) {
  Point r;
  r.press({kKeyDown});
  EXPECT_TRUE(r.accept_until_keys_run_out());
  EXPECT_EQ(r.attr(6, 10), 0x70);
  EXPECT_EQ(r.attr(6, 19), 0x70);
  EXPECT_EQ(r.attr(5, 10), 0x17);
}

// A point bar or a menu leaves the cursor as the program placed it (a list
// shows it after the text typed into its locator) while it waits for a key.
template <typename Rig>
void expect_cursor_kept_while_waiting() {
  Rig r;
  CURSORAT(r.e, r.row_3, r.col_40);
  r.press({kKeyRight});
  EXPECT_TRUE(r.accept_until_keys_run_out());
  EXPECT_EQ(r.e.console().cursor_row(), 3);
  EXPECT_EQ(r.e.console().cursor_col(), 40);
  EXPECT_EQ(r.e.console().cursor_shape(), platform::CursorShape::Normal);
}

TEST(EditorFields, APointBarOrAMenuKeepsTheCursorWhereTheProgramPutIt) {
  expect_cursor_kept_while_waiting<Point>();
  expect_cursor_kept_while_waiting<Menu>();
}

TEST(EditorFields, APointOverBlankRowsIsSkipped) {
  Point r;
  r.tp.console.fill(5, 10, 3, 10, platform::Cell{' ', 0x17});
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_FALSE(r.e.top()->fields[0].visited);
}

// A text box of 3 rows by 10 columns over a 25-character note.
struct Box : Fields {
  OperandNumber screen = kNoOperand, note = kNoOperand;
  explicit Box(uint16_t flags = 0) {
    note = g.text_var(25);
    ScreenBuilder s(g, {.colour = 0x17});
    screen = s.screen();
    s.text_box({.row = 10, .col = 5, .colour = 0x1F, .flags = flags}, {.select = 0x70, .variable = note}, 3, 10);
    s.finish();
    finish_global();
    OPENSCREEN(e, screen);
  }
};

TEST(EditorFields, ATextBoxShowsB1AfterItsText) {
  Box r;
  EXPECT_TRUE(r.accept_until_keys_run_out());
  EXPECT_EQ(r.row_text(12, 5, 10), std::string(5, ' ') + std::string(5, static_cast<char>(kBeyondText)));
}

TEST(EditorFields, ATextBoxWrapsAWord) {
  Box r(kEditWordWrap);
  r.type("one two three");
  r.press({kKeyEnter, kKeyDown});  // to the last line's first column, then out
  EXPECT_EQ(ACCEPT(r.e), 1);
  EXPECT_EQ(r.text(r.note), "one two   three" + std::string(10, ' '));
  EXPECT_EQ(r.row_text(11, 5, 10), "three     ");
  EXPECT_EQ(r.attr(11, 5), 0x1F);
}

// Enter only moves to the next line of a text box, but an exit key (which
// the key reader hands over as Enter) ends the field wherever the cursor
// is, also a key the box has a use of its own for: the text goes into the
// saved value unchecked, and TAKEFIELDS gives it to the variable.
TEST(EditorFields, AnExitKeyEndsATextBox) {
  constexpr uint16_t kF2 = kKeyF1 + 1;
  for (uint16_t exit : {kF2, kKeyCtrlPgDn}) {
    SCOPED_TRACE(exit);
    Box r(kEditWordWrap | kEditRequired);
    EXITKEY(r.e, exit == kF2 ? r.key_f2 : r.key_ctrl_pgdn);
    r.type("ab");
    r.press({exit});
    EXPECT_EQ(ACCEPT(r.e), 1);
    EXPECT_EQ(LASTKEY(r.e), exit);
    EXPECT_EQ(r.text(r.note), std::string(25, ' '));
    TAKEFIELDS(r.e);
    EXPECT_EQ(r.text(r.note), "ab" + std::string(23, ' '));
    EXPECT_EQ(r.attr(10, 5), 0x1F);
  }
}

}  // namespace
}  // namespace kestrel::screen
