// SEL_COLOR: colour or monochrome. The choice is saved in the settings
// record (DEF:COLOR_MODE) and the main menu restarted at once, so that the
// whole display takes the new mode.
#include <memory>

#include "app/box_lines.h"
#include "app/conditions.h"
#include "app/form_steps.h"
#include "app/print_run.h"
#include "runtime/files/file_statements.h"
#include "runtime/screen/editor_flags.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen_builder.h"
#include "runtime/screen/screen_statements.h"
#include "runtime/values/restart.h"

namespace kestrel::app {

using namespace screen;
using values::DeclarationBuilder;
using values::Machine;

namespace {

// The dialog's fields: 1 without variable, the choice, the "Press Enter"
// pause, the save step and a pause without prompt.
enum ColourField : int16_t { kChoiceField = 2, kPressEnterField = 3, kSaveChoiceField = 4 };

// Operand numbers of the constants and the window, filled in once by declare_select_colour() and
// used by SEL_COLOR() each time it runs.
struct SelectColour {
  OperandNumber ONE, PRESS_ENTER_FIELD, MESSAGE_WIDTH;
  DialogKeys keys;
  OperandNumber SCREEN;
};

// Declares the constants and draws the window. Fields are numbered in the order they are declared
// here, and ColourField and the handler in SEL_COLOR() rely on those numbers, so a field added or
// moved means changing both.
SelectColour declare_select_colour(DeclarationBuilder& b, AddressBook& book) {
  SelectColour my;
  const uint16_t RL = ScreenBuilder::kRunLength, CONSOLE = values::screen_layout::kItemMapColour;
  my.ONE = b.int32_const(1);
  my.PRESS_ENTER_FIELD = b.int16_const(kPressEnterField);
  my.MESSAGE_WIDTH = b.int16_const(30);
  my.keys.ctrl_enter = b.int16_const(static_cast<int16_t>(kKeyCtrlEnter));
  my.keys.ctrl_esc = b.int16_const(static_cast<int16_t>(kKeyCtrlEsc));
  my.keys.current_field = b.int16_const(kCurrentField);
  const OperandNumber S1 = declare_picture(b, "s1");
  const OperandNumber PRESS_ENTER = b.text_const("Press Enter to change colors.");
  const OperandNumber NO_PROMPT = b.text_const("");
  ScreenBuilder s(b, {.colour = 0x4F, .rows = 9, .cols = 40});
  my.SCREEN = s.screen();
  s.constant({.row = 1, .col = 1, .flags = RL | CONSOLE}, top(38));
  // The frame's sides are drawn in parts: this repeat covers rows 2, 4, 6 and 8, the constant
  // below it row 5, and the dividers rows 3 and 7. With the top at 1 and the bottom at 9, all nine
  // rows are covered.
  OperandNumber even_rows = s.repeat({.row = 2, .col = 1}, {.rows = 4, .row_step = 2});
  s.constant({.row = 2, .col = 1, .flags = RL | CONSOLE, .repeat = even_rows}, sides(38));
  s.constant({.row = 5, .col = 1, .flags = RL | CONSOLE}, sides(38));
  OperandNumber divider_rows = s.repeat({.row = 3, .col = 1}, {.rows = 2, .row_step = 4});
  s.constant({.row = 3, .col = 1, .flags = RL | CONSOLE, .repeat = divider_rows}, divider(38));
  s.constant({.row = 9, .col = 1, .flags = RL | CONSOLE}, bottom(38));
  s.constant({.row = 2, .col = 15, .colour = 0x4F}, "Select Color");
  s.entry({.row = 5, .col = 29}, {});  // field 1
  s.constant({.row = 5, .col = 5, .colour = 0x4F}, "(C)olor or (M)onochrome:");
  // The menu's variable is the settings field itself, so the choice lands in the record buffer and
  // the save step needs no copying.
  s.menu({.row = 5, .col = 31, .colour = 0x4F, .flags = kEditWrap},
         {.picture = S1, .variable = book.declared.settings.field("DEF:COLOR_MODE")}, 2);  // field 2
  s.item({.row = 5, .col = 34, .colour = 0x4F}, "C");
  s.item({.row = 5, .col = 36, .colour = 0x4F}, "M");
  s.pause({.row = 8, .col = 7, .colour = 0x4F}, PRESS_ENTER);  // field 3
  s.entry({.row = 8, .col = 34}, {});                          // field 4
  s.pause({.row = 8, .col = 34, .colour = 0x4F}, NO_PROMPT);   // field 5
  s.finish();
  return my;
}

// Reads the settings record, then lets run_dialog() call the handler with field numbers. Field 3
// checks the key that ended the pause; field 4 saves the record and restarts at the main menu.
void SEL_COLOR(Machine& m, AddressBook& book, SelectColour& my) {
  ScreenEngine& s = *book.screens;
  const Globals& g = book.g;
  const files::FileDeclaration& settings = book.declared.settings;
  OPENSCREEN(s, my.SCREEN);
  CURSORAT(s);
  // Record 1 must be in the buffer before the dialog starts: the menu shows its colour mode, and
  // the PUT below writes the whole record back.
  files::GET(book.files, settings.file, my.ONE);
  auto before_accept = [&] {
    SHOWFIELDS(s, g.FIRST_OF_ALL_FIELDS, g.LAST_OF_ALL_FIELDS);
    // The message is centred in 30 columns on the value stack, then popped back into the same
    // variable.
    values::center(m, g.ACTION_MESSAGE, my.MESSAGE_WIDTH);
    values::pop_text_into(m, g.ACTION_MESSAGE);
  };
  run_dialog(s, g, my.keys, before_accept, [&](int field) {
    switch (field) {
      case kPressEnterField:
        // A key other than Enter or Ctrl-Enter sounds a beep and sends the cursor back to the
        // pause, so that the save step is not reached by a stray key; 0 is let through as well.
        if (LASTKEY(s) != kKeyEnter && LASTKEY(s) != kKeyCtrlEnter && LASTKEY(s) != 0) {
          BEEP(s);
          GOTOFIELD(s, my.PRESS_ENTER_FIELD);
        }
        return true;
      case kSaveChoiceField:
        files::PUT(book.files, settings.file);
        // A failed save stops the program with the error's text, so the restart below happens only
        // once the choice is stored.
        if (!no_error(m)) {
          values::error_text(m);
          values::stop_with(m, values::kTextTop);
        }
        values::assign_literal(m, kActionDone, g.ACTION);
        // The window is closed and the screen cleared first, because nothing after restart_now()
        // runs.
        CLOSESCREEN(s, my.SCREEN);
        CLEARAREA(s);
        values::restart_now(m, g.MAIN);  // does not return
      default:
        return true;
    }
  });
}

}  // namespace

void install_sel_color(Machine& m, AddressBook& book) {
  install_procedure(
      m, book, kSelColorModule, "SEL_COLOR", book.g.SEL_COLOR,
      [&](DeclarationBuilder& b) { return declare_select_colour(b, book); }, SEL_COLOR);
}

}  // namespace kestrel::app
