// A small program on the screen engine, driven by key scripts in the
// scripted-run tests: a full screen with a menu, from which a form window
// (a name and a telephone number through the picture "p(###) ###-####p"),
// a point list over a repeat group, a text box with word wrap and a colour
// window (override, colour map) are opened, each by a procedure of its own
// module, so returning closes its window.
//
// The menu is field 1 of the main screen; Esc (an exit key) ends the
// program. Every window ends on Esc or when its last field is completed.
#include <cstdio>
#include <functional>
#include <string>

#include "platform/make_platform.h"
#include "runtime/screen/editor_flags.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen_builder.h"
#include "runtime/screen/screen_engine.h"
#include "runtime/screen/screen_statements.h"
#include "runtime/values/assign.h"
#include "runtime/values/calls.h"
#include "runtime/values/declaration_builder.h"
#include "runtime/values/picture_notation.h"
#include "runtime/values/program.h"
#include "runtime/values/program_end.h"
#include "runtime/values/resolve.h"

using namespace kestrel;
using screen::ItemPlace;
using screen::ScreenBuilder;
using screen::ScreenEngine;
using values::DeclarationBuilder;
using values::Machine;
using values::OperandNumber;

namespace {

constexpr uint16_t kRun = values::screen_layout::kRunLength;
constexpr uint16_t kReverse = values::screen_layout::kSelectReverse;

// Operand numbers only, no values. build and the declare functions fill these in, and the
// procedure bodies read them later through a reference, so the object in main has to outlive the
// whole run.
struct Globals {
  OperandNumber choice, name, phone, note, row, text20, phone_picture, esc, fg, bg, map;
  OperandNumber main_proc, form_proc, points_proc, box_proc, colours_proc;
  // shown is not a screen but the operand of the repeated display field on the points screen.
  // Which of the five rows it means depends on row.
  OperandNumber main_screen, form_screen, points_screen, shown, box_screen, colours_screen;
};

// The result is inside + 2 bytes long: a width of 80 gives 78 fill bytes and two ends. inside must
// not be negative, since the cast to size_t would make it huge. The fill may be a NUL, so the text
// has to stay a std::string with its length.
std::string line(char left, char fill, char right, int inside) {
  return std::string(1, left) + std::string(static_cast<size_t>(inside), fill) + std::string(1, right);
}

// A frame around a window of rows x cols in its own colour.
void frame(ScreenBuilder& s, int rows, int cols, uint8_t colour) {
  s.constant({.row = 1, .col = 1, .colour = colour, .flags = kRun}, line('\xC9', '\xCD', '\xBB', cols - 2));
  // One side constant is declared and repeated over the rows between top and bottom: for 24 rows
  // that is 22 repeats, rows 2 to 23.
  const OperandNumber sides = s.repeat({}, {.rows = rows - 2});
  s.constant({.row = 2, .col = 1, .colour = colour, .flags = kRun, .repeat = sides}, line('\xBA', '\0', '\xBA', cols - 2));
  s.constant({.row = rows, .col = 1, .colour = colour, .flags = kRun}, line('\xC8', '\xCD', '\xBC', cols - 2));
}

// The operand is resolved anew on each call, so a repeated field such as shown is written at the
// row its index holds at that moment.
void set_text(Machine& m, OperandNumber op, const std::string& text) {
  values::OperandDesc src = values::held_text(text);
  values::OperandDesc dst = values::resolve(m, op, values::Access::Write);
  values::assign_desc(m, src, dst);
}

void set_int(Machine& m, OperandNumber op, int v) {
  values::OperandDesc src = values::held_int32(v);
  values::OperandDesc dst = values::resolve(m, op, values::Access::Write);
  values::assign_desc(m, src, dst);
}

// A procedure of its own module: `declare` builds its screens.
OperandNumber procedure(Machine& m, DeclarationBuilder& g, const std::string& name,
                        const std::function<void(DeclarationBuilder&)>& declare,
                        std::function<void(Machine&)> code) {
  // The record needs the index its module is about to get, so the count is taken before
  // add_module. If SCREENS is the only module so far, MAIN gets 1 and FORM gets 2.
  const OperandNumber record = g.procedure_record(name, static_cast<int>(m.modules.size()));
  values::Module& module = m.add_module(name);
  DeclarationBuilder b(module, false);
  b.procedure_header(record, 0);
  // This runs at once, between the header and finish, so the callbacks may capture locals of their
  // caller by reference. The code stored below runs long after those locals are gone and captures
  // just the engine and the Globals.
  declare(b);
  b.finish();
  module.entry = std::move(code);
  return record;
}

void declare_main(Machine& m, ScreenEngine& e, DeclarationBuilder& g, Globals& v) {
  v.main_proc = procedure(m, g, "MAIN", [&](DeclarationBuilder& b) {
    // Ten characters, the same size as the variable choice that the menu fills.
    const OperandNumber menu_picture = b.picture(values::compile_picture("s10"));
    ScreenBuilder s(b, {.colour = 0x1F});
    v.main_screen = s.screen();
    frame(s, 24, 80, 0x1F);
    s.constant({.row = 2, .col = 30, .colour = 0x1E}, "Screen Engine Test");
    s.menu({.row = 4, .col = 10, .colour = 0x1F, .flags = screen::kEditWrap},
           {.picture = menu_picture, .variable = v.choice}, 4);
    const char* items[] = {"Form", "Points", "Box", "Colours"};
    // The items take rows 5 to 8. Their order fixes the numbers PICKED returns, so it must agree
    // with the calls array below.
    for (int i = 0; i < 4; ++i) s.item({.row = 5 + i, .col = 12, .colour = 0x1F, .flags = kReverse}, items[i]);
    s.finish();
  }, [&e, &v](Machine& machine) {
    OPENSCREEN(e, v.main_screen);
    EXITKEY(e, v.esc);
    for (;;) {
      screen::ACCEPT(e);
      if (screen::LASTKEY(e) == screen::kKeyEsc) return;
      // Read from v at run time, not while declaring: MAIN is declared first, when the other four
      // procedure numbers are not yet set. The order follows the items, so picking "Points" gives
      // 2 and calls[1].
      const OperandNumber calls[] = {v.form_proc, v.points_proc, v.box_proc, v.colours_proc};
      const int picked = screen::PICKED(e);
      // A number outside 1 to 4 calls nothing, and the loop goes back to ACCEPT.
      if (picked >= 1 && picked <= 4) values::call(machine, calls[picked - 1], values::kProcedureFrame, {});
    }
  });
}

void declare_form(Machine& m, ScreenEngine& e, DeclarationBuilder& g, Globals& v) {
  v.form_proc = procedure(m, g, "FORM", [&](DeclarationBuilder& b) {
    const OperandNumber prompt = b.text_const("Press Enter");
    ScreenBuilder s(b, {.colour = 0x70, .rows = 8, .cols = 40});
    v.form_screen = s.screen();
    frame(s, 8, 40, 0x70);
    s.constant({.row = 2, .col = 3, .colour = 0x70}, "Name:");
    s.entry({.row = 2, .col = 10, .colour = 0x1F, .flags = kReverse}, {.picture = v.text20, .variable = v.name});
    s.constant({.row = 4, .col = 3, .colour = 0x70}, "Phone:");
    s.entry({.row = 4, .col = 10, .colour = 0x1F, .flags = kReverse | screen::kEditInsert},
            {.picture = v.phone_picture, .variable = v.phone});
    s.pause({.row = 6, .col = 3, .colour = 0x74}, prompt);
    s.finish();
  }, [&e, &v](Machine&) {
    OPENSCREEN(e, v.form_screen);
    for (;;) {
      screen::ACCEPT(e);
      // Constants do not count as fields: the name is 1, the phone 2 and the pause 3. Completing
      // the pause therefore ends the form, while completing an earlier field loops into ACCEPT
      // again.
      if (screen::LASTKEY(e) == screen::kKeyEsc || screen::LASTFIELD(e) == 3) return;
    }
  });
}

void declare_points(Machine& m, ScreenEngine& e, DeclarationBuilder& g, Globals& v) {
  v.points_proc = procedure(m, g, "POINTS", [&](DeclarationBuilder& b) {
    ScreenBuilder s(b, {.colour = 0x4F, .rows = 9, .cols = 30});
    v.points_screen = s.screen();
    frame(s, 9, 30, 0x4F);
    // row serves twice: as the index of this repeat and as the variable of the point field. That
    // is why the code below has to set it back after filling the list.
    const OperandNumber rows = s.repeat({}, {.rows = 5, .index = v.row});
    v.shown = s.display({.row = 3, .col = 3, .colour = 0x4F, .repeat = rows}, v.text20);
    s.point({.row = 3, .col = 2, .colour = 0x4F, .repeat = rows}, {.select = 0x2F, .variable = v.row}, 1, 26);
    s.finish();
  }, [&e, &v](Machine& machine) {
    OPENSCREEN(e, v.points_screen);
    const char* names[] = {"Adams", "Baker", "Clark", "Davis", "Evans"};
    for (int k = 1; k <= 5; ++k) {
      // The index goes first, because the next assignment writes to the row it selects.
      set_int(machine, v.row, k);
      set_text(machine, v.shown, names[k - 1]);
    }
    // The loop leaves row at 5; this puts the selection back on the first name before the user
    // sees the list.
    set_int(machine, v.row, 1);
    screen::ACCEPT(e);
    // Esc is tested first, so names is indexed only after a pick; PICKED counts from 1, and 2
    // yields "Baker". The result lands in the variable behind the form's name entry, so the form
    // opened next shows it.
    set_text(machine, v.name, screen::LASTKEY(e) == screen::kKeyEsc ? "" : names[screen::PICKED(e) - 1]);
  });
}

void declare_box(Machine& m, ScreenEngine& e, DeclarationBuilder& g, Globals& v) {
  v.box_proc = procedure(m, g, "BOX", [&](DeclarationBuilder& b) {
    ScreenBuilder s(b, {.colour = 0x30, .rows = 6, .cols = 20});
    v.box_screen = s.screen();
    frame(s, 6, 20, 0x30);
    // Three lines of 12 characters make 36, exactly the length of note. Change the box and the
    // variable together.
    s.text_box({.row = 2, .col = 3, .colour = 0x1F, .flags = screen::kEditWordWrap}, {.variable = v.note}, 3, 12);
    s.finish();
  }, [&e, &v](Machine&) {
    OPENSCREEN(e, v.box_screen);
    screen::ACCEPT(e);
  });
}

void declare_colours(Machine& m, ScreenEngine& e, DeclarationBuilder& g, Globals& v) {
  v.colours_proc = procedure(m, g, "COLOURS", [&](DeclarationBuilder& b) {
    ScreenBuilder s(b, {.colour = 0x07, .rows = 5, .cols = 24});
    v.colours_screen = s.screen();
    frame(s, 5, 24, 0x2A);
    s.item({.row = 3, .col = 3, .colour = 0x0C, .flags = kReverse}, "Yellow on blue?");
    s.finish();
  }, [&e, &v](Machine&) {
    // The override is set before the screen opens, so the first showing appears in colours 14 on
    // 1.
    COLORS(e, v.fg, v.bg);
    OPENSCREEN(e, v.colours_screen);
    screen::ASK(e);
    // The same screen is opened twice within one procedure, so it is closed by hand here rather
    // than left to the return.
    CLOSESCREEN(e, v.colours_screen);
    // Without operands this drops the override, so that the second showing depends on the map
    // alone.
    COLORS(e);
    COLORMAP(e, v.map);
    OPENSCREEN(e, v.colours_screen);
    screen::ASK(e);
    CLOSESCREEN(e, v.colours_screen);
    // Takes the map off again; otherwise the screens opened after returning to the menu would be
    // drawn through it.
    COLORMAP(e);
  });
}

void build(Machine& m, ScreenEngine& e, Globals& v) {
  // This reference is used again at the end, after five more modules have been added, so it relies
  // on add_module leaving existing modules in place.
  values::Module& global = m.add_module("SCREENS");
  DeclarationBuilder g(global, true);
  v.text20 = g.picture(values::compile_picture("s20"));
  v.phone_picture = g.picture(values::compile_picture("p(###) ###-####p"));
  v.choice = g.text_var(10);
  v.name = g.text_var(20);
  v.phone = g.pictured_var(v.phone_picture);
  v.note = g.text_var(36);
  v.row = g.int16_var();
  v.esc = g.int16_const(static_cast<int16_t>(screen::kKeyEsc));
  v.fg = g.int16_const(14);
  v.bg = g.int16_const(1);
  // Green foregrounds (2, 10) become magenta (5, 13); a red background (4) becomes blue (1).
  std::string map;
  // Byte i is the replacement for colour i, and all but three stand for themselves. Appending char
  // by char keeps the NUL at index 0, which a plain C string would end at.
  for (int i = 0; i < 16; ++i) map += static_cast<char>(i == 2 ? 5 : i == 10 ? 13 : i == 4 ? 1 : i);
  v.map = g.text_const(map);
  declare_main(m, e, g, v);
  declare_form(m, e, g, v);
  declare_points(m, e, g, v);
  declare_box(m, e, g, v);
  declare_colours(m, e, g, v);
  // Only now is the global module complete: each declare call above adds a procedure record to g,
  // and they all use the variables and pictures declared before them.
  g.finish();
  const OperandNumber main_proc = v.main_proc;
  global.entry = [main_proc](Machine& machine) { values::call(machine, main_proc, values::kProcedureFrame, {}); };
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto set = platform::make_platform(&error);
  if (!set) {
    std::fprintf(stderr, "screen_program: %s\n", error.c_str());
    return 255;
  }
  Globals v{};
  bool snapped = false;
  int code = values::start(set->platform(), argc, argv, [&](Machine& m) {
    // When the key script runs out before the program ends, the snapshot is taken here, with the
    // windows still open, and the run ends with code 2. snapped then keeps main from writing a
    // second one over it.
    set->set_on_exhausted([&m, &set, &snapped] {
      set->write_snapshot();
      snapped = true;
      values::end_program(m, 2, values::kNormalEnd);
    });
    // The engine has to exist before build, whose procedure bodies keep a reference to it.
    ScreenEngine& e = screen::install_screen_engine(m);
    build(m, e, v);
  });
  // A run that ended by itself is recorded here, before end_display gives up the display.
  if (!snapped) set->write_snapshot();
  set->end_display();
  return code;
}
