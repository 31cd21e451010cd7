// Start-up and the main menu: ADDRESS (the first procedure), G_OPENFILES
// (opens, creates or rebuilds the four files) and MAIN (the menu loop).
// ADDRESS and G_OPENFILES share their module with SETMEMMSG; MAIN has its
// own, which holds the menu screen.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/address_book.h"
#include "app/box_lines.h"
#include "app/conditions.h"
#include "app/form_steps.h"
#include "app/kept_addresses.h"
#include "app/window_frames.h"
#include "runtime/files/file_statements.h"
#include "runtime/files/key_build.h"
#include "runtime/screen/editor_flags.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen_builder.h"
#include "runtime/screen/screen_statements.h"

namespace kestrel::app {

using namespace files;
using namespace screen;
using values::DeclarationBuilder;
using values::kInt32Top;
using values::kTextTop;
using values::Machine;

namespace {

// The module of ADDRESS and G_OPENFILES.
struct StartUp {
  OperandNumber LIGHT_GREY, BLACK, ONE, ROW_25, WIDTH_80, HELP_FILE_NAME, OPENING_PREFIX;
  // Per file, in the order of opening: its name in messages, its rebuild
  // message and its stop prefix.
  struct FileTexts {
    OperandNumber name, rebuild, stop_prefix;
  };
  // The index is the place in the opening order: 0 for the address file, 1 for states, 2 for
  // categories and 3 for settings. The names in declare_start_up must keep to it, or a message
  // would name the wrong file.
  FileTexts texts[4];
  OperandNumber STOP_MESSAGE;
};

// The menu screen's fields, and the menu's choices as PICKED gives them.
enum MenuField : int16_t {
  kMenuStepField = 2,  // no variable: Esc steps back to field 1, any other key on to the menu
  kMenuChoiceField = 3,
};
enum MenuChoice : int {
  kEnterChangeAddresses = 1,
  kPrintLabelsForCategories,
  kPrintRolodexPages,
  kPrintAddressList,
  kSelectColors,
  kQuit,
};

// MAIN's module.
struct Menu {
  OperandNumber ONE, LETTER_M, MONOCHROME_MAP;
  DialogKeys keys;
  OperandNumber PREVIOUS_FIELD, NEXT_FIELD;
  OperandNumber SELECTION, HLP_MENU, DATE_PICTURE, MEMORY_PICTURE;
  OperandNumber MENU_SCREEN, HEADING, TODAY, FREE_MEMORY;
};

// ADDRESS: the start-up sequence.
void ADDRESS(Machine& m, AddressBook& book, const StartUp& my) {
  ScreenEngine& s = *book.screens;
  COLORS(s, my.LIGHT_GREY, my.BLACK);
  CLEARAREA(s);
  HELPFILE(*book.help, my.HELP_FILE_NAME);
  call(m, book.g.G_OPENFILES);
  COLORS(s);
  call(m, book.g.MAIN);
}

// Row 25 after an OPEN that another program's hold refused: that program
// has the address book open, and the files it holds. The error code stays
// for the Program Stop screen that follows.
void say_held(Machine& m, AddressBook& book, const StartUp& my, OperandNumber file) {
  const int code = m.error_code;
  // A read-only OPEN left the file open; its own handles must not count.
  files::OpenFile& f = book.files.file(file, "ERROR IN OPEN");
  if (f.is_open()) CLOSE(book.files, file);
  std::vector<std::string> held = book.files.held_elsewhere(f);
  m.error_code = code;
  if (held.empty()) return;
  std::string text = "ANOTHER PROGRAM HAS THE ADDRESS BOOK OPEN:";
  for (size_t i = 0; i < held.size(); ++i) {
    const std::string name = held[i].substr(held[i].find_last_of("/\\") + 1);
    if (text.size() + 2 + name.size() > 80) break;
    text += (i == 0 ? " " : ", ") + name;
  }
  values::TextEntry entry;
  entry.length = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), entry.chars);
  m.text_stack.push(entry);
  ScreenEngine& s = *book.screens;
  COLORS(s, my.BLACK, my.LIGHT_GREY);
  values::center(m, kTextTop, my.WIDTH_80);
  PUTTEXT(s, my.ROW_25, my.ONE, kTextTop);
  COLORS(s, my.LIGHT_GREY, my.BLACK);
}

// One file of G_OPENFILES: the opening message, OPEN, and what its error
// asks for. `may_create`: the file is made when it is missing.
void open_one(Machine& m, AddressBook& book, const StartUp& my, OperandNumber file, const StartUp::FileTexts& texts,
              bool may_create) {
  ScreenEngine& s = *book.screens;
  values::push_text(m, my.OPENING_PREFIX);
  values::concatenate_to_top(m, texts.name);
  values::center(m, kTextTop, my.WIDTH_80);
  PUTTEXT(s, my.ROW_25, my.ONE, kTextTop);
  OPEN(book.files, file);
  if (no_error(m)) return;
  if (error_is(m, values::kKeyFileMustBeRebuilt)) {
    COLORS(s, my.BLACK, my.LIGHT_GREY);
    values::center(m, texts.rebuild, my.WIDTH_80);
    PUTTEXT(s, my.ROW_25, my.ONE, kTextTop);
    BUILD(book.files, file);
    COLORS(s, my.LIGHT_GREY, my.BLACK);
    CLEARAREA(s, my.ROW_25, my.ONE, my.ONE, my.WIDTH_80);
    return;
  }
  if (may_create && error_is(m, values::kFileNotFound)) {
    CREATE(book.files, file);
    return;
  }
  // Another program holding the files shows first, on row 25, which of
  // them it holds.
  if (error_is(m, values::kFileOpenedReadOnly) || error_is(m, values::kAccessDenied)) say_held(m, book, my, file);
  // Any other error: the Program Stop screen, again after every Enter, so
  // that Esc (which ends the program) is the only way on.
  values::push_text(m, texts.stop_prefix);
  values::error_text(m);
  values::concatenate_top(m);
  values::pop_text_into(m, my.STOP_MESSAGE);
  for (;;) {
    values::trim_right(m, my.STOP_MESSAGE);
    values::stop_with(m, kTextTop);
  }
}

// G_OPENFILES: the four files in their fixed order; the messages overwrite
// each other on row 25 until the final clear.
void G_OPENFILES(Machine& m, AddressBook& book, const StartUp& my) {
  const AddressBookFiles& f = book.declared;
  open_one(m, book, my, f.address.file, my.texts[0], true);
  open_one(m, book, my, f.states.file, my.texts[1], true);
  open_one(m, book, my, f.categories.file, my.texts[2], true);
  open_one(m, book, my, f.settings.file, my.texts[3], false);
  open_kept_addresses(book);
  CLEARAREA(*book.screens);
}

// MAIN: the settings' colour mode, the menu screen and the menu loop.
void MAIN(Machine& m, AddressBook& book, const Menu& my) {
  ScreenEngine& s = *book.screens;
  const Globals& g = book.g;
  const AddressBookFiles& f = book.declared;
  GET(book.files, f.settings.file, my.ONE);
  if (equal(m, f.settings.field("DEF:COLOR_MODE"), my.LETTER_M)) {
    COLORMAP(s, my.MONOCHROME_MAP);
  } else {
    COLORMAP(s);
  }
  OPENSCREEN(s, my.MENU_SCREEN);
  CURSORAT(s);
  auto before_accept = [&] {
    values::clear(m, my.SELECTION, 0);
    values::assign(m, f.settings.field("DEF:HEADING"), my.HEADING);
    values::today(m);
    values::assign(m, kInt32Top, my.TODAY);
    values::free_memory(m);
    values::assign(m, kInt32Top, my.FREE_MEMORY);
  };
  run_dialog(s, g, my.keys, before_accept, [&](int field) {
    switch (field) {
      case kMenuStepField:
        GOTOFIELD(s, LASTKEY(s) == kKeyEsc ? my.PREVIOUS_FIELD : my.NEXT_FIELD);
        return true;
      case kMenuChoiceField:
        switch (PICKED(s)) {
          case kEnterChangeAddresses: call(m, g.LIST_ADDR); break;
          case kPrintLabelsForCategories: call(m, g.LABELS_CAT); break;
          case kPrintRolodexPages: call(m, g.ROLO_ALL); break;
          case kPrintAddressList: call(m, g.PRINT_ADDR); break;
          case kSelectColors: call(m, g.SEL_COLOR); break;
          case kQuit: return false;
          default: break;
        }
        return true;
      default:
        return true;
    }
  });
}

StartUp declare_start_up(DeclarationBuilder& b) {
  StartUp my;
  my.LIGHT_GREY = b.int16_const(7);
  my.BLACK = b.int16_const(0);
  my.ONE = b.int16_const(1);
  my.ROW_25 = b.int16_const(25);
  my.WIDTH_80 = b.int16_const(80);
  my.HELP_FILE_NAME = b.text_const("ADDRESS.HLP");
  my.OPENING_PREFIX = b.text_const("OPENING FILE: ");
  const char* names[4] = {"ADDRESS", "ADDRST", "ADDRCAT", "ADDRDEF"};
  for (int i = 0; i < 4; ++i) {
    std::string name = names[i];
    my.texts[i] = {b.text_const(name), b.text_const("REBUILDING KEY FILES FOR " + name), b.text_const(name + ": ")};
  }
  my.STOP_MESSAGE = b.text_var(80);
  return my;
}

// The menu screen: 21 x 46 in 0x1F, placed by the window rule.
void declare_menu_screen(DeclarationBuilder& b, Menu& my) {
  const uint16_t RL = ScreenBuilder::kRunLength, CONSOLE = values::screen_layout::kItemMapColour;
  const uint16_t REVERSE = values::screen_layout::kSelectReverse;
  ScreenBuilder s(b, {.colour = 0x1F, .rows = 21, .cols = 46, .help = my.HLP_MENU});
  my.MENU_SCREEN = s.screen();
  s.area({.row = 6, .col = 8, .colour = 0x70}, 13, 32);   // 1 the menu panel
  s.area({.row = 7, .col = 40, .colour = 0x0F}, 13, 2);   // 2 its right shadow
  s.area({.row = 19, .col = 10, .colour = 0x0F}, 1, 30);  // 3 its bottom shadow
  heading_frame(s, 21, 44, {.colour = 0x1F, .flags = RL}, 2,
                kBottomLeft + run(kDouble, 16) + run(kTransparent, 28) + kBottomRight);  // 4-10
  s.constant({.row = 21, .col = 31, .flags = RL | CONSOLE}, run(kDouble, 6));    // 11
  s.constant({.row = 21, .col = 18, .flags = CONSOLE}, "[ F1 - Help ]");       // 12
  my.HEADING = s.colour_run({.row = 2, .col = 7, .colour = 0x1F}, 35);         // 13
  my.TODAY = s.display({.row = 3, .col = 20, .colour = 0x1F}, my.DATE_PICTURE);          // 14
  my.FREE_MEMORY = s.display({.row = 21, .col = 38, .colour = 0x1F}, my.MEMORY_PICTURE);  // 15
  s.entry({.row = 21, .col = 45}, {});  // 16 field 1
  s.entry({.row = 21, .col = 45}, {});  // 17 field 2
  s.menu({.row = 21, .col = 45, .flags = kEditWrap}, {.variable = my.SELECTION}, 6);  // 18 field 3
  s.item({.row = 7, .col = 12, .flags = CONSOLE | REVERSE}, " Enter/Change Addresses ");               // 19
  s.item({.row = 9, .col = 10, .flags = CONSOLE | REVERSE}, " Print Labels For Categories ");          // 20
  s.item({.row = 11, .col = 14, .flags = CONSOLE | REVERSE}, " Print Rolodex Pages ");                 // 21
  s.item({.row = 13, .col = 14, .flags = CONSOLE | REVERSE | RL}, " Print Address List ");            // 22
  s.item({.row = 15, .col = 17, .colour = 0x70, .flags = REVERSE}, " Select Colors ");               // 23
  s.item({.row = 17, .col = 21, .flags = CONSOLE | REVERSE | RL}, " Quit ");                          // 24
  s.finish();
}

Menu declare_menu(DeclarationBuilder& b) {
  Menu my;
  my.ONE = b.int32_const(1);
  my.LETTER_M = b.text_const("M");
  my.MONOCHROME_MAP = b.text_const(std::string(7, '\0') + std::string(25, '\x07'));
  my.keys.ctrl_esc = b.int16_const(kKeyCtrlEsc);
  my.keys.ctrl_enter = b.int16_const(kKeyCtrlEnter);
  my.keys.current_field = b.int16_const(kCurrentField);
  my.PREVIOUS_FIELD = b.int16_const(kPreviousField);
  my.NEXT_FIELD = b.int16_const(kNextField);
  my.SELECTION = b.text_var(32);
  my.HLP_MENU = b.text_const("HLP_MENU");
  my.DATE_PICTURE = declare_picture(b, "d1/");
  my.MEMORY_PICTURE = declare_picture(b, "nzzz,zz#n");
  declare_menu_screen(b, my);
  return my;
}

}  // namespace

void install_start_up(Machine& m, AddressBook& book) {
  const Globals& g = book.g;
  values::Module& module = add_module(m, kAddressModule, "ADDRESS");
  DeclarationBuilder b(module, false);
  b.procedure_header(g.ADDRESS, 0);
  b.procedure_header(g.G_OPENFILES, 0);
  b.procedure_header(g.SETMEMMSG, 0);
  // ADDRESS and G_OPENFILES share these declarations, so both closures hold the same object and it
  // lives as long as they do.
  auto start_up = std::make_shared<StartUp>(declare_start_up(b));
  module.procedures[g.SETMEMMSG] = declare_SETMEMMSG(b, book);
  b.finish();
  // The closures run after this function has returned, so they keep a pointer to the address book,
  // which must outlive the machine's modules.
  AddressBook* self = &book;
  module.entry = [self, start_up](Machine& machine) { ADDRESS(machine, *self, *start_up); };
  module.procedures[g.G_OPENFILES] = [self, start_up](Machine& machine) { G_OPENFILES(machine, *self, *start_up); };

  values::Module& main_module = add_module(m, kMainModule, "MAIN");
  DeclarationBuilder mb(main_module, false);
  mb.procedure_header(g.MAIN, 0);
  auto menu = std::make_shared<Menu>(declare_menu(mb));
  mb.finish();
  main_module.entry = [self, menu](Machine& machine) { MAIN(machine, *self, *menu); };
}

}  // namespace kestrel::app
