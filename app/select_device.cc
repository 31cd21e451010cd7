// SELDEV: where a report goes. A menu of Printer, Screen and File; a file
// name is refused when its extension is DAT or when it names one of the
// program's own files (whatever its case or path; a window of its own in
// the place of the extension error's), and an existing file is replaced,
// or for a name after a "+" appended to, only after a "Y" to "Replace
// File?" or "Append to File?". REPORT_TARGET is left "LPT1", "CON" or the
// file name as typed.
#include <memory>

#include "app/box_lines.h"
#include "app/conditions.h"
#include "app/print_run.h"
#include "app/window_frames.h"
#include "runtime/files/plain_file.h"
#include "runtime/screen/editor_flags.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen_builder.h"
#include "runtime/screen/screen_statements.h"

namespace kestrel::app {

using namespace screen;
using values::DeclarationBuilder;
using values::Machine;

namespace {

// The program's own files: no report may be written over them.
const char* const kOwnFiles[] = {"ADDRESS.DAT", "ADDRESS.K01", "ADDRESS.MEM", "ADDRST.DAT",  "ADDRST.K01",
                                 "ADDRST.K02",  "ADDRCAT.DAT", "ADDRCAT.K01", "ADDRDEF.DAT", "ADDRESS.HLP",
                                 "ADDRESS.JNL"};

// The main window's fields.
enum DeviceField : int16_t { kDeviceGate = 1, kDeviceMenuField = 2, kFileNameField = 3, kDeviceDone = 4 };

struct SelectDevice {
  OperandNumber LOCALS, MENU_CHOICE, WORK_NAME, EXTENSION, ANSWER;
  OperandNumber LAST, TARGET, FIELD, DOT_AT;
  files::PlainFile probe;
  OperandNumber GATE_FIELD, FILE_NAME_FIELD, DONE_FIELD, CTRL_ENTER;
  OperandNumber EXTENSION_LENGTH;  // the constant FILE_NAME_FIELD, as the 3 characters of an extension
  OperandNumber PRINTER, SCREEN, FILE, LPT1, CON, ENTER_FILE_NAME, DOT, DAT, LETTER_N, LETTER_Y;
  OperandNumber PLUS, BLANK, ONE, TWO;
  std::vector<OperandNumber> OWN_FILES;
  OperandNumber MAIN_SCREEN, PROMPT, EXTENSION_ERROR, OWN_FILE_ERROR, REPLACE, APPEND;
};

void declare_main_screen(DeclarationBuilder& b, AddressBook& book, SelectDevice& my) {
  const uint16_t RL = ScreenBuilder::kRunLength, CONSOLE = values::screen_layout::kItemMapColour;
  const uint16_t BRIGHT = values::screen_layout::kItemIntense;
  const OperandNumber ROW_9 = b.int16_const(9), COL_13 = b.int16_const(13);
  const OperandNumber S29 = declare_picture(b, "s29"), S16 = declare_picture(b, "s16");
  const OperandNumber S30 = declare_picture(b, "s30");
  const OperandNumber PRINTER_TEXT = b.text_const(" Send Report to the Printer.");
  const OperandNumber SCREEN_TEXT = b.text_const("Display Report to the Screen.");
  const OperandNumber FILE_TEXT = b.text_const("   Save Report to a File.");
  ScreenBuilder s(b, {.colour = 0x47, .rows = 7, .cols = 56, .row = ROW_9, .col = COL_13, .border = 13});
  my.MAIN_SCREEN = s.screen();
  box_frame(s, 7, 54, {.flags = static_cast<uint16_t>(RL | CONSOLE | BRIGHT)});                // 1-4
  s.constant({.row = 4, .col = 7, .colour = 0x47}, "Output Report to:");                        // 5
  s.entry({.row = 4, .col = 25}, {});                                                           // 6 field 1
  s.menu({.row = 2, .col = 15, .colour = 0x47, .flags = static_cast<uint16_t>(kEditWrap | BRIGHT)},
         {.select = 0x4F, .picture = S29, .variable = my.MENU_CHOICE}, 3);                                 // 7 field 2
  s.item({.row = 4, .col = 26, .colour = 0x47}, " Printer ", {.select = 0x70}, kNoOperand, PRINTER_TEXT);  // 8
  s.item({.row = 4, .col = 36, .colour = 0x47}, " Screen ", {.select = 0x70}, kNoOperand, SCREEN_TEXT);    // 9
  s.item({.row = 4, .col = 45, .colour = 0x47}, " File ", {.select = 0x70}, kNoOperand, FILE_TEXT);        // 10
  my.PROMPT = s.display({.row = 6, .col = 5, .colour = 0x47}, S16);                                        // 11
  s.entry({.row = 6,
           .col = 23,
           .colour = 0x47,
           .flags = static_cast<uint16_t>(kEditUpper | kEditLeftJustify | kEditOverwrite | BRIGHT)},
          {.picture = S30, .back = my.GATE_FIELD, .variable = book.g.REPORT_TARGET});  // 12 field 3
  s.entry({.row = 6, .col = 51}, {});                                           // 13 field 4
  s.finish();
}

void declare_extension_error(DeclarationBuilder& b, SelectDevice& my) {
  const uint16_t RL = ScreenBuilder::kRunLength;
  const OperandNumber ROW_15 = b.int16_const(15), COL_27 = b.int16_const(27);
  ScreenBuilder s(b, {.colour = 0x4F, .rows = 6, .cols = 28, .row = ROW_15, .col = COL_27});
  my.EXTENSION_ERROR = s.screen();
  box_frame(s, 6, 26, {.colour = 0x4F, .flags = RL});
  s.constant({.row = 2, .col = 12, .colour = 0x4F}, "ERROR!");
  s.constant({.row = 3, .col = 4, .colour = 0x4F}, "File extenstion '.DAT'");
  s.constant({.row = 4, .col = 8, .colour = 0x4F}, "is NOT allowed.");
  s.constant({.row = 5, .col = 8, .colour = 0x4F}, "Press any key.");
  s.finish();
}

// The window of the extension error, with the refusal of a name that is one
// of the program's own files in the same frame and place.
void declare_own_file_error(DeclarationBuilder& b, SelectDevice& my) {
  const uint16_t RL = ScreenBuilder::kRunLength;
  const OperandNumber ROW_15 = b.int16_const(15), COL_27 = b.int16_const(27);
  ScreenBuilder s(b, {.colour = 0x4F, .rows = 6, .cols = 28, .row = ROW_15, .col = COL_27});
  my.OWN_FILE_ERROR = s.screen();
  box_frame(s, 6, 26, {.colour = 0x4F, .flags = RL});
  s.constant({.row = 2, .col = 12, .colour = 0x4F}, "ERROR!");
  s.constant({.row = 3, .col = 4, .colour = 0x4F}, "The address book's own");
  s.constant({.row = 4, .col = 4, .colour = 0x4F}, "files are NOT allowed.");
  s.constant({.row = 5, .col = 8, .colour = 0x4F}, "Press any key.");
  s.finish();
}

// The question before an existing file is replaced, or, for a name after a
// "+", appended to: `question` right-aligned to the same column.
OperandNumber declare_existing_file_window(DeclarationBuilder& b, SelectDevice& my, const std::string& question) {
  const uint16_t RL = ScreenBuilder::kRunLength;
  const OperandNumber ROW_15 = b.int16_const(15), COL_21 = b.int16_const(21);
  const OperandNumber S1 = declare_picture(b, "s1");
  ScreenBuilder s(b, {.colour = 0x4F, .rows = 5, .cols = 40, .row = ROW_15, .col = COL_21});
  const OperandNumber window = s.screen();
  box_frame(s, 5, 38, {.colour = 0x4F, .flags = RL});
  s.constant({.row = 2, .col = 3, .colour = 0x4F}, "  ");
  s.constant({.row = 2, .col = 5, .colour = 0xCF}, "WARNING ! ");
  s.constant({.row = 2, .col = 15, .colour = 0x4F}, "File already exists...");
  s.constant({.row = 3, .col = 2, .colour = 0x4F, .flags = RL}, run(' ', 38));
  s.constant({.row = 4, .col = 2, .colour = 0x4F, .flags = RL}, run(' ', 27 - question.size()) + question);
  s.entry({.row = 4,
           .col = 31,
           .colour = 0x4F,
           .flags = static_cast<uint16_t>(kEditRequired | kEditUpper | kEditLeftJustify | kEditOverwrite |
                                          values::screen_layout::kItemIntense)},
          {.picture = S1, .variable = my.ANSWER});
  s.finish();
  return window;
}

SelectDevice declare_select_device(DeclarationBuilder& b, AddressBook& book) {
  SelectDevice my;
  my.LOCALS = b.begin_group();
  my.MENU_CHOICE = b.text_var(9);
  my.WORK_NAME = b.text_var(30);
  my.EXTENSION = b.text_var(3);
  my.ANSWER = b.text_var(1);
  b.end_group();
  my.LAST = b.int32_var();
  my.TARGET = b.int32_var();
  my.FIELD = b.int32_var();
  my.DOT_AT = b.int32_var();
  my.probe.name = my.WORK_NAME;
  my.GATE_FIELD = b.int16_const(kDeviceGate);
  my.FILE_NAME_FIELD = b.int16_const(kFileNameField);
  my.EXTENSION_LENGTH = my.FILE_NAME_FIELD;
  my.DONE_FIELD = b.int16_const(kDeviceDone);
  my.CTRL_ENTER = b.int16_const(static_cast<int16_t>(kKeyCtrlEnter));
  my.PRINTER = b.text_const(" Printer ");
  my.SCREEN = b.text_const(" Screen ");
  my.FILE = b.text_const(" File ");
  my.LPT1 = b.text_const("LPT1");
  my.CON = b.text_const("CON");
  my.ENTER_FILE_NAME = b.text_const("Enter file name:");
  my.DOT = b.text_const(".");
  my.DAT = b.text_const("DAT");
  my.LETTER_N = b.text_const("N");
  my.LETTER_Y = b.text_const("Y");
  my.PLUS = b.text_const("+");
  my.BLANK = b.text_const(" ");
  my.ONE = b.int16_const(1);
  my.TWO = b.int16_const(2);
  for (const char* name : kOwnFiles) my.OWN_FILES.push_back(b.text_const(name));
  declare_main_screen(b, book, my);
  declare_extension_error(b, my);
  my.REPLACE = declare_existing_file_window(b, my, "Replace File? (Y/N):");
  declare_own_file_error(b, my);
  my.APPEND = declare_existing_file_window(b, my, "Append to File? (Y/N):");
  return my;
}

// Whether the work name's first character is `text`'s.
bool starts_with(Machine& m, SelectDevice& my, OperandNumber text) {
  values::substring(m, my.WORK_NAME, my.ONE);
  values::compare_text_top(m, text);
  values::push_equal(m);
  return values::jump_if(m);
}

// The work name from its second character on.
void drop_first_character(Machine& m, SelectDevice& my) {
  values::length(m, my.WORK_NAME);
  values::decrement_top(m);
  values::substring(m, my.WORK_NAME, my.TWO, values::kInt32Top);
  values::pop_text_into(m, my.WORK_NAME);
}

enum class Refusal : uint8_t { None, Extension, OwnFile };

// The name has the extension DAT (the three characters after the first
// "."), or names one of the program's own files.
Refusal refused_name(Machine& m, SelectDevice& my) {
  values::clear(m, my.EXTENSION, 0);
  values::find_text(m, my.DOT, my.WORK_NAME);
  values::pop_into(m, my.DOT_AT);
  if (!blank(m, my.DOT_AT)) {
    values::push_value(m, my.DOT_AT);
    values::increment_top(m);
    values::substring(m, my.WORK_NAME, values::kInt32Top, my.EXTENSION_LENGTH);
    values::pop_text_into(m, my.EXTENSION);
  }
  if (equal(m, my.EXTENSION, my.DAT)) return Refusal::Extension;
  for (OperandNumber own : my.OWN_FILES)
    if (files::SAMEFILE(m, my.WORK_NAME, own)) return Refusal::OwnFile;
  return Refusal::None;
}

// The file name field completed: false sends the cursor back to it.
bool file_name_taken(Machine& m, AddressBook& book, SelectDevice& my) {
  ScreenEngine& s = *book.screens;
  const Globals& g = book.g;
  if (blank(m, g.REPORT_TARGET)) return false;
  values::assign(m, g.REPORT_TARGET, my.WORK_NAME);
  // A name after a "+" (and the blanks after it) is appended to: the file
  // is that name, checked and asked about as such.
  const bool appending = starts_with(m, my, my.PLUS);
  if (appending) {
    drop_first_character(m, my);
    while (!blank(m, my.WORK_NAME) && starts_with(m, my, my.BLANK)) drop_first_character(m, my);
  }
  if (const Refusal refusal = refused_name(m, my); refusal != Refusal::None) {
    const OperandNumber window = refusal == Refusal::Extension ? my.EXTENSION_ERROR : my.OWN_FILE_ERROR;
    BEEP(s);
    OPENSCREEN(s, window);
    ASK(s);
    CLOSESCREEN(s, window);
    return false;
  }
  files::OPENPLAIN(m, my.probe);
  if (!error_is(m, values::kFileNotFound)) {
    const OperandNumber window = appending ? my.APPEND : my.REPLACE;
    BEEP(s);
    values::assign(m, my.LETTER_N, my.ANSWER);
    OPENSCREEN(s, window);
    ACCEPT(s);
    files::CLOSEPLAIN(m, my.probe);
    CLOSESCREEN(s, window);
    if (!equal(m, my.ANSWER, my.LETTER_Y)) return false;
  }
  return true;
}

void SELDEV(Machine& m, AddressBook& book, SelectDevice& my) {
  ScreenEngine& s = *book.screens;
  const Globals& g = book.g;
  values::clear(m, my.LOCALS, 0);
  OPENSCREEN(s, my.MAIN_SCREEN);
  bool leaving = false;
  while (!leaving) {
    EXITKEY(s);
    EXITKEY(s, my.CTRL_ENTER);
    ACCEPT(s);
    assign_number(m, LASTFIELD(s), my.LAST);
    if (LASTKEY(s) == kKeyCtrlEnter) {
      TAKEFIELDS(s, g.FIRST_OF_ALL_FIELDS, g.LAST_OF_ALL_FIELDS);
      values::assign(m, my.DONE_FIELD, my.TARGET);
    } else {
      values::assign(m, my.LAST, my.TARGET);
    }
    // Each field from the last one completed to the target, as if it had
    // just been completed.
    counted_loop(m, my.LAST, my.TARGET, kNoOperand, my.FIELD, [&] {
      if (is(m, my.FIELD, kDeviceGate)) {
        values::clear(m, g.REPORT_TARGET, 0);
        SHOWFIELDS(s, my.FILE_NAME_FIELD);
        values::clear(m, my.PROMPT, 0);
      } else if (is(m, my.FIELD, kDeviceMenuField)) {
        if (equal(m, my.MENU_CHOICE, my.PRINTER)) {
          values::assign(m, my.LPT1, g.REPORT_TARGET);
          GOTOFIELD(s, my.DONE_FIELD);
        } else if (equal(m, my.MENU_CHOICE, my.SCREEN)) {
          values::assign(m, my.CON, g.REPORT_TARGET);
          GOTOFIELD(s, my.DONE_FIELD);
        } else if (equal(m, my.MENU_CHOICE, my.FILE)) {
          values::assign(m, my.ENTER_FILE_NAME, my.PROMPT);
        }
      } else if (is(m, my.FIELD, kFileNameField)) {
        if (!file_name_taken(m, book, my)) {
          GOTOFIELD(s, my.FILE_NAME_FIELD);
          return false;
        }
      } else if (is(m, my.FIELD, kDeviceDone)) {
        CLOSESCREEN(s, my.MAIN_SCREEN);
        leaving = true;
        return false;
      }
      return true;
    });
  }
}

}  // namespace

void install_seldev(Machine& m, AddressBook& book) {
  install_procedure(
      m, book, kSelDevModule, "SELDEV", book.g.SELDEV,
      [&](DeclarationBuilder& b) { return declare_select_device(b, book); }, SELDEV);
}

}  // namespace kestrel::app
