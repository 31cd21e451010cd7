// ADD_ADDR, the address form through which one address is added, changed
// or deleted, with its state and category checks; and SETMEMMSG, which
// keeps the form's action message in step with ACTION.
#include <memory>

#include "app/address_book.h"
#include "app/box_lines.h"
#include "app/conditions.h"
#include "app/form_steps.h"
#include "app/window_frames.h"
#include "runtime/files/file_statements.h"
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

// The form's fields, numbered as its screen declares them.
enum FormField : int16_t {
  kEntryGate = 1,  // no variable: Esc here leaves the form
  kLastNameField = 2,
  kFullNameField,
  kAddress1Field,
  kAddress2Field,
  kCityField,
  kStateField = 7,
  kZipField,
  kHomePhoneField,
  kWorkPhoneField,
  kFirstCategoryField = 11,  // ADD:CAT_ABBR1 to ADD:CAT_ABBR5 in fields 11 to 15
  kLastCategoryField = 15,
  kNotesField = 16,
  kSaveStep = 17,            // no variable: ADD, PUT or DELETE by ACTION
  kDeleteConfirmation = 18,  // a pause
};
constexpr int kCategoryFields = kLastCategoryField - kFirstCategoryField + 1;

constexpr bool is_category_field(int field) { return field >= kFirstCategoryField && field <= kLastCategoryField; }

// Operand numbers only, no values: declare_form fills them once, and each later run of the form
// reads the same struct through the module's entry.
struct AddressForm {
  // Holds the form's own ACTION while a pick list uses that global for its request and its answer.
  OperandNumber KEPT_ACTION;
  // Field numbers as operands, for GOTOFIELD and SHOWFIELDS.
  OperandNumber LAST_NAME_FIELD, STATE_FIELD, NOTES_FIELD, SAVE_STEP, DELETE_CONFIRMATION;
  // CATEGORY_FIELDS is indexed from 0, so field 11 is at index 0 and field 15 at index 4.
  OperandNumber MESSAGE_WIDTH, CATEGORY_FIELDS[kCategoryFields];
  OperandNumber CTRL_ENTER, CTRL_ESC, F2, CURRENT_FIELD, NO_PROMPT, HLP_FOR1;
  OperandNumber MEMORY_PICTURE, PHONE_PICTURE, S20, S30, S25, S2, S10;
  OperandNumber FORM, HEADING, MESSAGE, FREE_MEMORY;
};

// The record field that a category field of the form edits.
OperandNumber category_of(const AddressBookFiles& declared, int field) {
  static const char* const names[kCategoryFields] = {"ADD:CAT_ABBR1", "ADD:CAT_ABBR2", "ADD:CAT_ABBR3",
                                                     "ADD:CAT_ABBR4", "ADD:CAT_ABBR5"};
  // The index is not checked here, so callers pass 11 to 15 only: field 13 gives index 2,
  // ADD:CAT_ABBR3.
  return declared.address.field(names[field - kFirstCategoryField]);
}

// One run of the form. It holds only references and is built afresh for each call of ADD_ADDR, so
// whatever must last between calls lives in the machine's operands, not here.
class Form {
 public:
  Form(Machine& m, AddressBook& book, const AddressForm& my)
      : m(m), book(book), g(book.g), declared(book.declared), my(my), s(*book.screens), file_engine(book.files) {}
  void run();

 private:
  bool cycle();  // false: return
  void state_check();
  void category_check(int field);
  void call_list_in_select_mode(OperandNumber list);

  Machine& m;
  AddressBook& book;
  const Globals& g;
  const AddressBookFiles& declared;
  const AddressForm& my;
  ScreenEngine& s;
  FileEngine& file_engine;
};

// Opens the screen, shows what the record already holds in the fields, and then repeats cycle()
// until it returns false. The caller must have set ACTION and the address record beforehand, since
// nothing here loads them.
void Form::run() {
  OPENSCREEN(s, my.FORM);
  CURSORAT(s);
  SHOWFIELDS(s, g.FIRST_OF_ALL_FIELDS, g.LAST_OF_ALL_FIELDS);
  while (cycle()) {
  }
}

// Handles one ACCEPT: shows the message, waits for a field to end, then acts on the key and the
// field number. True keeps the form open, with a GOTOFIELD choosing the next field where one is
// needed; false closes it.
bool Form::cycle() {
  // The centred text is left on the stack and popped back into the same global, so the two calls
  // belong together.
  values::center(m, g.ACTION_MESSAGE, my.MESSAGE_WIDTH);
  values::pop_text_into(m, g.ACTION_MESSAGE);
  // The message is shown every cycle, so a refusal's text is seen until
  // the next ACCEPT ends; the heading and the free memory on entry and
  // when the form runs on without keys.
  if (LASTFIELD(s) <= kEntryGate || LASTKEY(s) == 0) {
    values::assign(m, declared.settings.field("DEF:HEADING"), my.HEADING);
    // The result is taken from the top of the stack by the next line; a call placed between them
    // could change what is shown.
    values::free_memory(m);
    values::assign(m, kInt32Top, my.FREE_MEMORY);
  }
  values::assign(m, g.ACTION_MESSAGE, my.MESSAGE);
  EXITKEY(s);
  EXITKEY(s, my.CTRL_ENTER);
  EXITKEY(s, my.CTRL_ESC);
  // This names the same key five times, once for each category field, rather than five different
  // keys.
  for (int category = 1; category <= kCategoryFields; ++category) EXITKEY(s, my.F2);
  ACCEPT(s);
  // Ctrl-Esc is tested before anything else, so it leaves from any field without a check or a
  // save.
  if (LASTKEY(s) == kKeyCtrlEsc) return false;
  // The message is reset from ACTION before the field is handled, so a text that a later step of
  // this cycle puts there is still in place when the next cycle shows it.
  call(m, g.SETMEMMSG);
  // Returning here means that the switch below is not reached in this cycle, so the field's own
  // check does not run yet.
  if (LASTKEY(s) == kKeyCtrlEnter) {
    start_pass_through(s, g, my.CURRENT_FIELD);
    return true;
  }
  int field = LASTFIELD(s);
  // The range covers fields 2 to 10 and 16. F2 in field 7 therefore stays there without a state
  // check, while F2 in field 12 goes on to category_check.
  if (LASTKEY(s) == function_key(2) && !is_category_field(field) && field >= kLastNameField && field <= kNotesField) {
    // F2 ends every field, but only a category looks itself up with it: any
    // other field takes what was typed and keeps the cursor, so its checks
    // run when it is left.
    TAKEFIELDS(s, my.CURRENT_FIELD);
    GOTOFIELD(s, my.CURRENT_FIELD);
    return true;
  }
  switch (field) {
    case kEntryGate:
      if (LASTKEY(s) == kKeyEsc) return false;
      // For a deletion the gate jumps straight to field 18, past the entry fields, so the record
      // is shown but not edited. Enter there leads back to field 17, where the deletion is done.
      if (is(m, g.ACTION, kActionDelete)) GOTOFIELD(s, my.DELETE_CONFIRMATION);
      return true;
    case kStateField:
      state_check();
      return true;
    case kSaveStep:
      // The result is passed on as it is: false from save_step closes the form, true keeps it
      // open.
      return save_step(m, book, declared.address.file, my.LAST_NAME_FIELD);
    case kDeleteConfirmation:
      if (LASTKEY(s) == kKeyEnter || LASTKEY(s) == kKeyCtrlEnter) {
        GOTOFIELD(s, my.SAVE_STEP);
      } else {
        // A key that does not confirm only beeps. The save step is not reached from here, so the
        // record stays.
        BEEP(s);
      }
      return true;
    default:
      if (is_category_field(field)) category_check(field);
      return true;
  }
}

// A list called to pick one entry: ACTION 4 while it runs, then back.
void Form::call_list_in_select_mode(OperandNumber list) {
  // The old value must be saved before the next line overwrites it. It is not put back here,
  // because the caller first has to read the list's answer from ACTION; each caller restores it
  // afterwards. There is one slot, so the calls cannot be nested.
  values::assign(m, g.ACTION, my.KEPT_ACTION);
  values::assign_literal(m, kActionPickOne, g.ACTION);
  call(m, list);
}

// The state field: the state must be on file; otherwise the states list
// opens near the states whose names begin with the typed letters.
void Form::state_check() {
  const FileDeclaration& states = declared.states;
  OperandNumber state = declared.address.field("ADD:STATE");
  // The source comes first and the target second in assign. The typed state has to be in the key's
  // field of the states record before GET, which looks up by that value.
  values::assign(m, state, states.field("STA:STATE_ABBR"));
  GET(file_engine, states.file, states.key("STA:ABBR_KEY"));
  if (no_error(m)) return;
  values::assign(m, state, states.field("STA:STATE_NAME"));
  // The result is not tested: this GET only chooses the place where the list opens, and the list
  // is called whether or not a name matched.
  GET(file_engine, states.file, states.key("STA:NAME_KEY"));
  call_list_in_select_mode(g.LIST_STATE);
  // kActionDone means that an entry was picked, and the states record then holds it. Any other
  // value leaves ADD:STATE as typed and sends the cursor back to the state field.
  if (!is(m, g.ACTION, kActionDone)) {
    GOTOFIELD(s, my.STATE_FIELD);
  } else {
    values::assign(m, states.field("STA:STATE_ABBR"), state);
    SHOWFIELDS(s, my.STATE_FIELD);
  }
  // ACTION has to be restored before SETMEMMSG runs, since the message follows from it. With the
  // list's 0 or 4 still there, no branch of SETMEMMSG would match and the text would not be
  // renewed.
  values::assign(m, my.KEPT_ACTION, g.ACTION);
  call(m, g.SETMEMMSG);
}

// The category fields: a category given (or F2) must be on file; a blank
// one skips the rest and goes to the notes.
void Form::category_check(int field) {
  const FileDeclaration& categories = declared.categories;
  OperandNumber category = category_of(declared, field);
  OperandNumber this_field = my.CATEGORY_FIELDS[field - kFirstCategoryField];
  // F2 lets a blank category through to the lookup, which is how the list is opened from an empty
  // field. Without F2 a blank one goes directly to the last line.
  if (LASTKEY(s) == function_key(2) || !blank(m, category)) {
    // The screen's text is taken into the variables before the abbreviation is copied, so that the
    // lookup after F2 uses what was typed.
    TAKEFIELDS(s, g.FIRST_OF_ALL_FIELDS, g.LAST_OF_ALL_FIELDS);
    values::assign(m, category, categories.field("CAT:CAT_ABBR"));
    GET(file_engine, categories.file, categories.key("CAT:KEY_CAT_ABBR"));
    if (!no_error(m)) {
      call_list_in_select_mode(g.LIST_CAT);
      // Without a pick this path restores ACTION itself and returns early. Falling through to the
      // blank test would send the cursor to the notes instead of back to this field.
      if (!is(m, g.ACTION, kActionDone)) {
        GOTOFIELD(s, this_field);
        values::assign(m, my.KEPT_ACTION, g.ACTION);
        call(m, g.SETMEMMSG);
        return;
      }
      values::assign(m, categories.field("CAT:CAT_ABBR"), category);
      SHOWFIELDS(s, this_field);
      values::assign(m, my.KEPT_ACTION, g.ACTION);
      call(m, g.SETMEMMSG);
    }
  }
  // Tested again after the lookup, because a pick from the list may have filled a field that was
  // blank. A blank field 12 jumps to 16 and passes over 13 to 15.
  if (blank(m, category)) GOTOFIELD(s, my.NOTES_FIELD);
}

// The form: 24 x 63 in 0x1F, placed by the window rule.
void declare_form_screen(DeclarationBuilder& b, const AddressBookFiles& declared, AddressForm& my) {
  const uint16_t CONSOLE = values::screen_layout::kItemMapColour, REVERSE = values::screen_layout::kSelectReverse;
  const uint16_t REQUIRED = kEditRequired, UPPER = kEditUpper, LEFT = kEditLeftJustify, NUMLOCK = kEditNumLock;
  auto field = [&declared](const char* name) { return declared.address.field(name); };
  ScreenBuilder s(b, {.colour = 0x1F, .rows = 24, .cols = 63, .help = my.HLP_FOR1});
  my.FORM = s.screen();
  // The bottom line adds up to the screen's width: 1 + 23 + 15 + 8 + 15 + 1 = 63. Its transparent
  // runs, columns 25 to 39 and 48 to 62, are where the help text and the free memory go.
  heading_frame(s, 24, 61, {.colour = 0x1F}, 1,
                kBottomLeft + run(kDouble, 23) + run(kTransparent, 15) + run(kDouble, 8) + run(kTransparent, 15) +
                    kBottomRight);  // 1-6
  s.constant({.row = 24, .col = 25, .colour = 0x1F}, run(kDouble, 1));                 // 7
  // The eight transparent cells lie over columns 40 to 47, where the frame's own line shows
  // through.
  s.constant({.row = 24, .col = 39, .flags = CONSOLE}, kDouble + run(kTransparent, 8) + run(kDouble, 6));  // 8
  s.constant({.row = 7, .col = 11, .flags = CONSOLE}, "Last N");            // 9
  s.constant({.row = 7, .col = 17, .colour = 0x1F}, "ame:  ");              // 10
  s.constant({.row = 9, .col = 4, .colour = 0x1F}, " ");                    // 11
  s.constant({.row = 9, .col = 11, .colour = 0x1F}, "Full Name:  ");        // 12
  s.constant({.row = 10, .col = 13, .colour = 0x1F}, "Address:  ");         // 13
  s.constant({.row = 11, .col = 5, .colour = 0x1F}, " ");                   // 14
  s.constant({.row = 11, .col = 13, .colour = 0x1F}, "Address:  ");         // 15
  s.constant({.row = 12, .col = 6, .colour = 0x1F}, " ");                   // 16
  s.constant({.row = 12, .col = 16, .colour = 0x1F}, "City:  ");            // 17
  s.constant({.row = 13, .col = 15, .colour = 0x1F}, "State:  ");           // 18
  s.constant({.row = 13, .col = 32, .colour = 0x1F}, "Zip:  ");             // 19
  s.constant({.row = 15, .col = 16, .flags = CONSOLE}, "Home");             // 20
  s.constant({.row = 15, .col = 21, .colour = 0x1F}, "Phone Number:  ");    // 21
  s.constant({.row = 16, .col = 16, .flags = CONSOLE}, "Work Phone Number:");    // 22
  s.constant({.row = 18, .col = 29, .flags = CONSOLE}, "#1  #2  #3  #4  #5");    // 23
  s.constant({.row = 19, .col = 16, .flags = CONSOLE}, "Categories:");           // 24
  s.constant({.row = 21, .col = 8, .flags = CONSOLE}, "Notes:");                 // 25
  s.constant({.row = 24, .col = 26, .colour = 0x1F}, "[ F1 - Help");             // 26
  s.constant({.row = 24, .col = 38, .flags = CONSOLE}, "]");                     // 27
  my.HEADING = s.colour_run({.row = 2, .col = 15, .colour = 0x1F}, 35);                       // 28
  my.MESSAGE = s.colour_run({.row = 5, .col = 18, .colour = 0x1E}, 30);                       // 29
  my.FREE_MEMORY = s.display({.row = 24, .col = 55, .colour = 0x1F}, my.MEMORY_PICTURE);     // 30
  const ItemPlace at = {.colour = 0x1F, .flags = REVERSE};
  // Each call works on a copy of `at`, so the flags given for one field do not carry over to the
  // next, while all of them keep the reverse selection.
  auto place = [&at](int row, int col, uint16_t flags) {
    ItemPlace p = at;
    p.row = row;
    p.col = col;
    p.flags = static_cast<uint16_t>(p.flags | flags);
    return p;
  };
  // From here on the order of the calls sets the field numbers. An entry inserted or moved shifts
  // all those after it, and FormField must change with it.
  s.entry(place(24, 62, 0), {});                                                                    // 31 field 1
  s.entry(place(7, 23, REQUIRED | LEFT), {.picture = my.S20, .variable = field("ADD:LAST_NAME")});  // 32 field 2
  s.entry(place(9, 23, REQUIRED | LEFT), {.picture = my.S30, .variable = field("ADD:FULL_NAME")});  // 33 field 3
  s.entry(place(10, 23, LEFT), {.picture = my.S25, .variable = field("ADD:ADDRESS1")});             // 34 field 4
  s.entry(place(11, 23, LEFT), {.picture = my.S25, .variable = field("ADD:ADDRESS2")});             // 35 field 5
  s.entry(place(12, 23, LEFT), {.picture = my.S20, .variable = field("ADD:CITY")});                 // 36 field 6
  s.entry(place(13, 23, UPPER | LEFT), {.picture = my.S2, .variable = field("ADD:STATE")});         // 37 field 7
  s.entry(place(13, 38, UPPER | LEFT | NUMLOCK), {.picture = my.S10, .variable = field("ADD:ZIP")});       // 38 field 8
  s.entry(place(15, 36, UPPER | LEFT | NUMLOCK), {.picture = my.PHONE_PICTURE, .variable = field("ADD:HPHONE")});  // 39
  s.entry(place(16, 36, UPPER | LEFT | NUMLOCK), {.picture = my.PHONE_PICTURE, .variable = field("ADD:WPHONE")});  // 40
  // The columns run 29, 33, 37, 41, 45, each under its "#1" to "#5" heading, whose labels are also
  // four cells apart.
  int col = 29;
  for (int k = kFirstCategoryField; k <= kLastCategoryField; ++k, col += 4)
    s.entry(place(19, col, UPPER | LEFT), {.picture = my.S2, .variable = category_of(declared, k)});  // 41-45 fields 11-15
  s.text_box(place(21, 16, LEFT), {.variable = declared.address.memo}, 2, 40);  // 46 field 16
  s.entry(place(21, 56, 0), {});                                          // 47 field 17
  // Declared after the save step, so moving forward through the fields meets 17 first; a deletion
  // gets here by GOTOFIELD.
  s.pause(place(21, 56, 0), my.NO_PROMPT);                                // 48 field 18
  s.finish();
}

// Declares the constants, variables and pictures first and the screen last, because the screen
// items copy the operand numbers out of `my` as they are built. An operand declared after
// declare_form_screen would not reach its item.
AddressForm declare_form(DeclarationBuilder& b, const AddressBookFiles& declared) {
  AddressForm my;
  my.KEPT_ACTION = b.int32_var();
  my.LAST_NAME_FIELD = b.int16_const(kLastNameField);
  my.STATE_FIELD = b.int16_const(kStateField);
  my.NOTES_FIELD = b.int16_const(kNotesField);
  my.SAVE_STEP = b.int16_const(kSaveStep);
  my.DELETE_CONFIRMATION = b.int16_const(kDeleteConfirmation);
  my.MESSAGE_WIDTH = b.int16_const(30);
  for (int k = 0; k < kCategoryFields; ++k)
    my.CATEGORY_FIELDS[k] = b.int16_const(static_cast<int16_t>(kFirstCategoryField + k));
  my.CTRL_ENTER = b.int16_const(static_cast<int16_t>(kKeyCtrlEnter));
  my.CTRL_ESC = b.int16_const(static_cast<int16_t>(kKeyCtrlEsc));
  my.F2 = b.int16_const(static_cast<int16_t>(function_key(2)));
  my.CURRENT_FIELD = b.int16_const(kCurrentField);
  my.NO_PROMPT = b.text_const(std::string(1, kTransparent));  // one transparent cell: nothing shows, a key is read
  my.HLP_FOR1 = b.text_const("HLP_FOR1");
  my.MEMORY_PICTURE = declare_picture(b, "nzzz,zz#n");
  my.PHONE_PICTURE = declare_picture(b, "p(###) ###-####p");
  my.S20 = declare_picture(b, "s20");
  my.S30 = declare_picture(b, "s30");
  my.S25 = declare_picture(b, "s25");
  my.S2 = declare_picture(b, "s2");
  my.S10 = declare_picture(b, "s10");
  declare_form_screen(b, declared, my);
  return my;
}

}  // namespace

// Adds the module, declares its operands between the procedure header and finish(), and sets its
// code. The entry shares ownership of the operand numbers but holds the book by plain pointer, so
// the book must outlive the module.
void install_address_form(Machine& m, AddressBook& book) {
  values::Module& module = add_module(m, kAddAddrModule, "ADD_ADDR");
  DeclarationBuilder b(module, false);
  b.procedure_header(book.g.ADD_ADDR, 0);
  auto my = std::make_shared<AddressForm>(declare_form(b, book.declared));
  b.finish();
  AddressBook* self = &book;
  module.entry = [self, my](Machine& machine) { Form(machine, *self, *my).run(); };
}

// Declares the three texts in the caller's module and returns code that holds their operand
// numbers by value. It also keeps a pointer to the book's globals, so the book must stay where it
// is for as long as the code can run.
std::function<void(Machine&)> declare_SETMEMMSG(DeclarationBuilder& b, AddressBook& book) {
  OperandNumber ADDED = b.text_const("Record will be Added");
  OperandNumber CHANGED = b.text_const("Record will be Changed");
  OperandNumber DELETE_PROMPT = b.text_const("Press Enter to Delete");
  const Globals* g = &book.g;
  return [g, ADDED, CHANGED, DELETE_PROMPT](Machine& m) {
    // kActionDone and kActionPickOne match no branch and leave the message as it was.
    if (is(m, g->ACTION, kActionAdd)) {
      values::assign(m, ADDED, g->ACTION_MESSAGE);
    } else if (is(m, g->ACTION, kActionChange)) {
      values::assign(m, CHANGED, g->ACTION_MESSAGE);
    } else if (is(m, g->ACTION, kActionDelete)) {
      values::assign(m, DELETE_PROMPT, g->ACTION_MESSAGE);
    }
  };
}

}  // namespace kestrel::app
