// The states and categories: their lists (LIST_STATE, LIST_CAT, on the
// address list's pattern), their forms (ADD_STATE, ADD_CAT, on the address
// form's pattern, with the duplicate checks and the usage scan that refuses
// to delete an entry an address uses) and the category picker SEL_CAT.
#include <functional>
#include <memory>

#include "app/address_book.h"
#include "app/box_lines.h"
#include "app/browse_list.h"
#include "app/conditions.h"
#include "app/form_steps.h"
#include "app/window_frames.h"
#include "runtime/files/file_statements.h"
#include "runtime/screen/editor_flags.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen_builder.h"
#include "runtime/screen/screen_statements.h"
#include "runtime/tables/table_declaration.h"

namespace kestrel::app {

using namespace files;
using namespace screen;
using namespace tables;
using values::DeclarationBuilder;
using values::kInt32Top;
using values::kNoOperand;
using values::kTextTop;
using values::Machine;

namespace {

// In the screens below an item with this flag gives no .colour of its own.
constexpr uint16_t CONSOLE = values::screen_layout::kItemMapColour;
constexpr uint16_t REVERSE = values::screen_layout::kSelectReverse;

// --- The lists -----------------------------------------------------------------

// What the two lists differ in: the file, its key and its form; the two
// columns of a row (the first is the key's field, which the locator
// fills); the window's width, the list area's and where the locator and
// the row items sit. Each list paints its own frame and texts.
struct TableListShape {
  const FileDeclaration* file = nullptr;
  const char* key = nullptr;
  OperandNumber form = kNoOperand;
  const char* first_field = nullptr;  // with its width and the column of its row item
  int first_width = 0, first_col = 0;
  const char* second_field = nullptr;
  int second_width = 0, second_col = 0;
  int cols = 0;             // the window's
  int bar_width = 0;        // the point bar's, also the list area's columns
  int locator_columns = 0;  // from the bar's first cell to the locator's
  int locator_end = 0;      // the column of fields 1 and 2, past the locator
};

// A list of ten rows, 16 x cols in 0x4F: its locals, page table and screen
// (`paint` declares the areas, the frame, the texts and the locator item
// between the screen's opening and its fields).
BrowseList declare_table_list(DeclarationBuilder& b, const TableListShape& shape,
                              const std::function<void(ScreenBuilder&, BrowseList&)>& paint) {
  BrowseList L;
  const FileDeclaration& file = *shape.file;
  declare_browse_locals(b, L, 10, shape.bar_width, -2, shape.locator_columns, shape.first_width);
  OperandNumber HLP_LIS1 = b.text_const("HLP_LIS1");
  TableDeclaration page(b, b.module());
  OperandNumber FIRST = b.text_var(shape.first_width), SECOND = b.text_var(shape.second_width);
  L.ENTRY_RECORD = b.int32_var();
  L.PAGE = page.end();

  ScreenBuilder s(b, {.colour = 0x4F, .rows = 16, .cols = static_cast<uint8_t>(shape.cols), .help = HLP_LIS1});
  L.SCREEN = s.screen();
  paint(s, L);
  s.entry({.row = 4, .col = shape.locator_end}, {});  // field 1
  s.entry({.row = 4, .col = shape.locator_end}, {});  // field 2
  OperandNumber rows = s.repeat({.row = 6, .col = 4}, {.rows = 10, .index = L.CURRENT_ROW});
  s.point({.row = 6, .col = 4, .flags = CONSOLE | REVERSE, .repeat = rows},
          {.back = L.PREVIOUS_FIELD, .variable = L.CURRENT_ROW}, 1, shape.bar_width);  // field 3
  OperandNumber ROW_FIRST =
      s.colour_run({.row = 6, .col = shape.first_col, .flags = CONSOLE, .repeat = rows}, shape.first_width);
  OperandNumber ROW_SECOND =
      s.colour_run({.row = 6, .col = shape.second_col, .flags = CONSOLE, .repeat = rows}, shape.second_width);
  s.finish();

  L.file = file.file;
  L.key = file.key(shape.key);
  L.form = shape.form;
  L.locator_field = file.field(shape.first_field);
  L.entry_from_record = {{file.field(shape.first_field), FIRST}, {file.field(shape.second_field), SECOND}};
  L.rows_from_entry = {{FIRST, ROW_FIRST}, {SECOND, ROW_SECOND}};
  L.key_from_entry = {{FIRST, file.field(shape.first_field)}};
  return L;
}

// LIST_STATE: 16 x 29 in 0x4F; ten states by name.
BrowseList declare_state_list(DeclarationBuilder& b, AddressBook& book) {
  TableListShape shape{.file = &book.declared.states,
                       .key = "STA:NAME_KEY",
                       .form = book.g.ADD_STATE,
                       .first_field = "STA:STATE_NAME",
                       .first_width = 15,
                       .first_col = 5,
                       .second_field = "STA:STATE_ABBR",
                       .second_width = 2,
                       .second_col = 24,
                       .cols = 29,
                       .bar_width = 23,
                       .locator_columns = 7,
                       .locator_end = 26};
  return declare_table_list(b, shape, [](ScreenBuilder& s, BrowseList& L) {
    s.area({.row = 6, .col = 4, .colour = 0x70}, 10, 17);
    s.area({.row = 6, .col = 23, .colour = 0x70}, 10, 4);
    heading_frame(s, 16, 27, {.colour = 0x4F});
    s.constant({.row = 2, .col = 13, .flags = CONSOLE}, "States");
    s.constant({.row = 4, .col = 4, .flags = CONSOLE}, "Find:");
    L.LOCATOR_ITEM = s.colour_run({.row = 4, .col = 11, .flags = CONSOLE}, 15);
  });
}

// LIST_CAT: 16 x 39 in 0x4F with a cyan frame; ten categories by abbreviation.
BrowseList declare_category_list(DeclarationBuilder& b, AddressBook& book) {
  TableListShape shape{.file = &book.declared.categories,
                       .key = "CAT:KEY_CAT_ABBR",
                       .form = book.g.ADD_CAT,
                       .first_field = "CAT:CAT_ABBR",
                       .first_width = 2,
                       .first_col = 5,
                       .second_field = "CAT:CATEGORY",
                       .second_width = 25,
                       .second_col = 11,
                       .cols = 39,
                       .bar_width = 33,
                       .locator_columns = 19,
                       .locator_end = 25};
  return declare_table_list(b, shape, [](ScreenBuilder& s, BrowseList& L) {
    s.area({.row = 6, .col = 4, .colour = 0x70}, 10, 4);
    s.area({.row = 6, .col = 10, .colour = 0x70}, 10, 27);
    heading_frame(s, 16, 37, {.colour = 0x3F});
    s.constant({.row = 2, .col = 2, .colour = 0x3F}, run(' ', 14) + "Categories" + run(' ', 13));
    s.constant({.row = 4, .col = 2, .colour = 0x3F}, run(' ', 14) + "Find:  ");
    s.constant({.row = 4, .col = 25, .colour = 0x3F}, run(' ', 13));
    s.constant({.row = 5, .col = 2, .colour = 0x3F}, run(' ', 37));
    OperandNumber margin_rows = s.repeat({.row = 6, .col = 2}, {.rows = 10});
    for (int col : {2, 8, 37}) s.constant({.row = 6, .col = col, .colour = 0x3F, .repeat = margin_rows}, "  ");
    s.constant({.row = 15, .col = 36, .colour = 0x70}, " ");
    L.LOCATOR_ITEM = s.colour_run({.row = 4, .col = 23, .colour = 0x3F}, 2);
  });
}

// --- The forms -----------------------------------------------------------------

// The fields of both forms, numbered as their screens declare them.
enum TableFormField : int16_t {
  kFormGate = 1,          // no variable: Esc here leaves the form
  kFirstEntryField = 2,   // the state's name, the category's abbreviation
  kSecondEntryField = 3,  // the state's abbreviation, the category's description
  kFormSaveStep = 4,      // no variable: ADD, PUT or DELETE by ACTION
  kFormDeleteConfirmation = 5,  // a pause
};

// What differs between the state form and the category form, and the
// locals both have.
struct TableForm {
  OperandNumber file = kNoOperand;
  OperandNumber first_entry_key = kNoOperand, second_entry_key = kNoOperand;  // duplicate checks; none
  bool is_state = true;  // the usage test: ADD:STATE, or the five category fields
  OperandNumber entry_abbreviation = kNoOperand;  // STA:STATE_ABBR or CAT:CAT_ABBR
  OperandNumber ABBREVIATION_FIELD = kNoOperand;  // the field it is typed in

  OperandNumber FORM = kNoOperand, MESSAGE = kNoOperand;
  OperandNumber KEPT_RECORD, IN_USE, KEPT_ADDRESS, KEPT_NOTES, KEPT_ACTION;
  OperandNumber STORED_ABBREVIATION;  // change mode: the abbreviation as stored
  OperandNumber ONE, FIRST_ENTRY_FIELD, SECOND_ENTRY_FIELD, SAVE_STEP, DELETE_CONFIRMATION, MESSAGE_WIDTH;
  OperandNumber CTRL_ENTER, CTRL_ESC, CURRENT_FIELD, NO_PROMPT, HLP_FORM;
  OperandNumber SEARCHING, IN_USE_MESSAGE, CHANGE_IN_USE_MESSAGE, DELETE_PROMPT, DUPLICATE_MESSAGE;
};

void declare_form_locals(DeclarationBuilder& b, TableForm& my) {
  my.KEPT_RECORD = b.int32_var();
  my.IN_USE = b.int32_var();
  my.KEPT_ADDRESS = b.text_var(170);
  my.KEPT_NOTES = b.text_var(160);
  my.KEPT_ACTION = b.int32_var();
  my.STORED_ABBREVIATION = b.text_var(2);
  my.ONE = b.int16_const(1);
  my.FIRST_ENTRY_FIELD = b.int16_const(kFirstEntryField);
  my.SECOND_ENTRY_FIELD = b.int16_const(kSecondEntryField);
  my.SAVE_STEP = b.int16_const(kFormSaveStep);
  my.DELETE_CONFIRMATION = b.int16_const(kFormDeleteConfirmation);
  my.MESSAGE_WIDTH = b.int16_const(30);
  my.CTRL_ENTER = b.int16_const(static_cast<int16_t>(kKeyCtrlEnter));
  my.CTRL_ESC = b.int16_const(static_cast<int16_t>(kKeyCtrlEsc));
  my.CURRENT_FIELD = b.int16_const(kCurrentField);
  my.NO_PROMPT = b.text_const(std::string(1, kTransparent));  // one transparent cell: nothing shows, a key is read
  my.HLP_FORM = b.text_const("HLP_FORM");
  my.SEARCHING = b.text_const("Searching...");
  my.IN_USE_MESSAGE = b.text_const("Cannot DELETE; Record in Use");
  my.CHANGE_IN_USE_MESSAGE = b.text_const("Cannot CHANGE; Record in Use");
  my.DELETE_PROMPT = b.text_const("Press Enter to Delete");
  my.DUPLICATE_MESSAGE = b.text_const("CREATES DUPLICATE ENTRY");
}

// The frame of both forms and the picker, `rows` high (odd) and n
// characters wide inside, in 0x1F: the even rows carry the side bars (one
// Repeat), then the divider on row 3, the side bars of the odd rows from 5
// (a Repeat for more than one), the bottom edge.
void declare_form_frame(ScreenBuilder& s, int rows, int n) {
  s.constant({.row = 1, .col = 1, .colour = 0x1F}, top(n));
  OperandNumber even_rows = s.repeat({.row = 2, .col = 1}, {.rows = (rows - 1) / 2, .row_step = 2});
  s.constant({.row = 2, .col = 1, .colour = 0x1F, .repeat = even_rows}, sides(n));
  s.constant({.row = 3, .col = 1, .colour = 0x1F}, divider(n));
  const int odd_rows = (rows - 5) / 2;
  if (odd_rows == 1) {
    s.constant({.row = 5, .col = 1, .colour = 0x1F}, sides(n));
  } else {
    OperandNumber odd = s.repeat({.row = 5, .col = 1}, {.rows = odd_rows, .row_step = 2});
    s.constant({.row = 5, .col = 1, .colour = 0x1F, .repeat = odd}, sides(n));
  }
  s.constant({.row = rows, .col = 1, .colour = 0x1F}, bottom(n));
}

// One form field entry: colour from the console, swapped select colour.
ItemPlace field_at(int row, int col, uint16_t editing = 0) {
  // The cast is needed because joining the 16 bit flags gives an int, which the braces refuse to
  // narrow.
  return {.row = row, .col = col, .flags = static_cast<uint16_t>(CONSOLE | REVERSE | editing)};
}

// ADD_STATE: 9 x 36 in 0x1F.
TableForm declare_state_form(DeclarationBuilder& b, AddressBook& book) {
  TableForm my;
  const FileDeclaration& states = book.declared.states;
  declare_form_locals(b, my);
  OperandNumber S15 = declare_picture(b, "s15"), S2 = declare_picture(b, "s2");
  ScreenBuilder s(b, {.colour = 0x1F, .rows = 9, .cols = 36, .help = my.HLP_FORM});
  my.FORM = s.screen();
  declare_form_frame(s, 9, 34);
  s.constant({.row = 2, .col = 16, .flags = CONSOLE}, "States");
  my.MESSAGE = s.colour_run({.row = 4, .col = 4, .colour = 0x1E}, 30);
  s.constant({.row = 6, .col = 4, .flags = CONSOLE}, "Name:");
  s.constant({.row = 7, .col = 4, .flags = CONSOLE}, "Abbreviation:");
  s.entry(field_at(4, 34), {});  // field 1
  s.entry(field_at(6, 11, kEditRequired | kEditLeftJustify), {.picture = S15, .variable = states.field("STA:STATE_NAME")});
  s.entry(field_at(7, 19, kEditRequired | kEditUpper | kEditLeftJustify),
          {.picture = S2, .variable = states.field("STA:STATE_ABBR")});  // field 3
  s.entry(field_at(7, 21), {});            // field 4: the save step
  s.pause(field_at(7, 21), my.NO_PROMPT);  // field 5: the delete confirmation
  s.finish();
  my.file = states.file;
  my.first_entry_key = states.key("STA:NAME_KEY");
  my.second_entry_key = states.key("STA:ABBR_KEY");
  my.is_state = true;
  my.entry_abbreviation = states.field("STA:STATE_ABBR");
  my.ABBREVIATION_FIELD = my.SECOND_ENTRY_FIELD;
  return my;
}

// ADD_CAT: 9 x 42 in 0x1F.
TableForm declare_category_form(DeclarationBuilder& b, AddressBook& book) {
  TableForm my;
  const FileDeclaration& categories = book.declared.categories;
  declare_form_locals(b, my);
  OperandNumber S2 = declare_picture(b, "s2"), S25 = declare_picture(b, "s25");
  ScreenBuilder s(b, {.colour = 0x1F, .rows = 9, .cols = 42, .help = my.HLP_FORM});
  my.FORM = s.screen();
  declare_form_frame(s, 9, 40);
  s.constant({.row = 2, .col = 17, .flags = CONSOLE}, "Categories");
  my.MESSAGE = s.colour_run({.row = 4, .col = 7, .colour = 0x1E}, 30);
  s.constant({.row = 6, .col = 4, .flags = CONSOLE}, "Category Abbreviation:");
  s.constant({.row = 7, .col = 4, .flags = CONSOLE}, "Category:");
  s.entry(field_at(4, 37), {});  // field 1
  s.entry(field_at(6, 28, kEditRequired | kEditUpper | kEditLeftJustify),
          {.picture = S2, .variable = categories.field("CAT:CAT_ABBR")});  // field 2
  s.entry(field_at(7, 15, kEditRequired | kEditLeftJustify),
          {.picture = S25, .variable = categories.field("CAT:CATEGORY")});  // field 3
  s.entry(field_at(7, 40), {});            // field 4: the save step
  s.pause(field_at(7, 40), my.NO_PROMPT);  // field 5: the delete confirmation
  s.finish();
  my.file = categories.file;
  my.first_entry_key = categories.key("CAT:KEY_CAT_ABBR");
  my.is_state = false;
  my.entry_abbreviation = categories.field("CAT:CAT_ABBR");
  my.ABBREVIATION_FIELD = my.FIRST_ENTRY_FIELD;
  return my;
}

class Form {
 public:
  Form(Machine& m, AddressBook& book, const TableForm& my)
      : m(m), book(book), g(book.g), declared(book.declared), my(my), s(*book.screens), file_engine(book.files) {}

  void run() {
    OPENSCREEN(s, my.FORM);
    CURSORAT(s);
    SHOWFIELDS(s, g.FIRST_OF_ALL_FIELDS, g.LAST_OF_ALL_FIELDS);
    values::assign(m, my.entry_abbreviation, my.STORED_ABBREVIATION);
    while (cycle()) {
    }
  }

 private:
  bool cycle();
  void usage_scan();
  bool in_use(OperandNumber abbreviation);
  bool address_uses(OperandNumber abbreviation);
  bool abbreviation_change_refused();
  void duplicate_check(OperandNumber key, OperandNumber field);

  Machine& m;
  AddressBook& book;
  const Globals& g;
  const AddressBookFiles& declared;
  const TableForm& my;
  ScreenEngine& s;
  FileEngine& file_engine;
};

bool Form::cycle() {
  values::center(m, g.ACTION_MESSAGE, my.MESSAGE_WIDTH);
  values::pop_text_into(m, g.ACTION_MESSAGE);
  values::assign(m, g.ACTION_MESSAGE, my.MESSAGE);
  EXITKEY(s);
  EXITKEY(s, my.CTRL_ENTER);
  EXITKEY(s, my.CTRL_ESC);
  ACCEPT(s);
  if (LASTKEY(s) == kKeyCtrlEsc) return false;
  call(m, g.SETMEMMSG);
  if (LASTKEY(s) == kKeyCtrlEnter) {
    start_pass_through(s, g, my.CURRENT_FIELD);
    return true;
  }
  switch (LASTFIELD(s)) {
    case kFormGate:
      if (LASTKEY(s) == kKeyEsc) return false;
      if (is(m, g.ACTION, kActionDelete)) usage_scan();
      return true;
    case kFirstEntryField:
      duplicate_check(my.first_entry_key, my.FIRST_ENTRY_FIELD);
      return true;
    case kSecondEntryField:
      if (my.second_entry_key != kNoOperand) duplicate_check(my.second_entry_key, my.SECOND_ENTRY_FIELD);
      return true;
    case kFormSaveStep:
      if (abbreviation_change_refused()) return true;
      return save_step(m, book, my.file, my.FIRST_ENTRY_FIELD);
    case kFormDeleteConfirmation:
      if (LASTKEY(s) == kKeyEnter || LASTKEY(s) == kKeyCtrlEnter) {
        if (is(m, my.IN_USE, 1)) {
          values::assign_literal(m, kActionDone, g.ACTION);
          return false;
        }
        GOTOFIELD(s, my.SAVE_STEP);
      } else {
        // An entry in use stays refused on the message line, which
        // SETMEMMSG has just turned back into the delete prompt.
        if (is(m, my.IN_USE, 1)) values::assign(m, my.IN_USE_MESSAGE, g.ACTION_MESSAGE);
        BEEP(s);
      }
      return true;
    default:
      return true;
  }
}

// The usage scan: every address in file order until one uses
// `abbreviation`, with "Searching..." on the message line. The address the
// form beneath may be holding (one being typed, or a stored one) is put
// back as it was.
bool Form::in_use(OperandNumber abbreviation) {
  const FileDeclaration& address_file = declared.address;
  OperandNumber address = address_file.file;
  values::center(m, my.SEARCHING, my.MESSAGE_WIDTH);
  values::pop_text_into(m, g.ACTION_MESSAGE);
  values::assign(m, g.ACTION_MESSAGE, my.MESSAGE);
  assign_number(m, POINTER(file_engine, address), my.KEPT_RECORD);
  values::assign(m, address_file.record, my.KEPT_ADDRESS);
  values::assign(m, address_file.memo, my.KEPT_NOTES);
  bool used = false;
  SET(file_engine, address);
  while (!EOF_(file_engine, address)) {
    NEXT(file_engine, address);
    if (!no_error(m)) break;
    if (address_uses(abbreviation)) {
      used = true;
      break;
    }
  }
  if (!is(m, my.KEPT_RECORD, 0)) GET(file_engine, address, my.KEPT_RECORD);
  values::assign(m, my.KEPT_ADDRESS, address_file.record);
  values::assign(m, my.KEPT_NOTES, address_file.memo);
  return used;
}

// Before a delete: an entry in use is refused at the confirmation.
void Form::usage_scan() {
  const bool used = in_use(my.entry_abbreviation);
  values::assign_literal(m, used ? 1 : 0, my.IN_USE);
  values::assign(m, used ? my.IN_USE_MESSAGE : my.DELETE_PROMPT, g.ACTION_MESSAGE);
  GOTOFIELD(s, my.DELETE_CONFIRMATION);
}

// Before a change is saved: the abbreviation an address uses stays as it
// is stored (the address would keep one that no longer exists, and drop out
// of every label run); the name may change. The cursor goes back to the
// abbreviation.
bool Form::abbreviation_change_refused() {
  if (!is(m, g.ACTION, kActionChange) || equal(m, my.entry_abbreviation, my.STORED_ABBREVIATION)) return false;
  if (!in_use(my.STORED_ABBREVIATION)) return false;
  values::assign(m, my.CHANGE_IN_USE_MESSAGE, g.ACTION_MESSAGE);
  GOTOFIELD(s, my.ABBREVIATION_FIELD);
  BEEP(s);
  return true;
}

// The usage test: a state by ADD:STATE; a category anywhere in the five
// category fields joined into one text.
bool Form::address_uses(OperandNumber abbreviation) {
  const FileDeclaration& address = declared.address;
  if (my.is_state) return equal(m, address.field("ADD:STATE"), abbreviation);
  values::push_text(m, address.field("ADD:CAT_ABBR1"));
  values::concatenate_to_top(m, address.field("ADD:CAT_ABBR2"));
  values::concatenate_to_top(m, address.field("ADD:CAT_ABBR3"));
  values::concatenate_to_top(m, address.field("ADD:CAT_ABBR4"));
  values::concatenate_to_top(m, address.field("ADD:CAT_ABBR5"));
  values::find_text(m, abbreviation, kTextTop, my.ONE);
  values::compare_top_literal(m, 0);
  values::push_not_equal(m);
  return values::jump_if(m);
}

// The entry fields: a name or abbreviation another entry has is refused.
void Form::duplicate_check(OperandNumber key, OperandNumber field) {
  if (!DUPLICATE(file_engine, key)) return;
  values::assign(m, my.DUPLICATE_MESSAGE, g.ACTION_MESSAGE);
  GOTOFIELD(s, field);
  BEEP(s);
}

// --- SEL_CAT ---------------------------------------------------------------------

// The picker's fields: 1 without variable, the category, and the end.
enum PickerField : int16_t { kCategoryField = 2, kPickerDone = 3 };

struct CategoryPicker {
  OperandNumber PICKER, KEPT_ACTION, CATEGORY_FIELD;
  DialogKeys keys;
};

CategoryPicker declare_category_picker(DeclarationBuilder& b, AddressBook& book) {
  CategoryPicker my;
  my.KEPT_ACTION = b.int32_var();
  my.CATEGORY_FIELD = b.int16_const(kCategoryField);
  my.keys.ctrl_enter = b.int16_const(static_cast<int16_t>(kKeyCtrlEnter));
  my.keys.ctrl_esc = b.int16_const(static_cast<int16_t>(kKeyCtrlEsc));
  my.keys.current_field = b.int16_const(kCurrentField);
  OperandNumber S2 = declare_picture(b, "s2");
  ScreenBuilder s(b, {.colour = 0x4F, .rows = 7, .cols = 35});
  my.PICKER = s.screen();
  declare_form_frame(s, 7, 33);
  s.constant({.row = 2, .col = 2, .colour = 0x1F}, run(' ', 13) + "Category" + run(' ', 12));
  s.constant({.row = 4, .col = 2, .colour = 0x1F}, run(' ', 33));
  s.constant({.row = 6, .col = 2, .colour = 0x1F}, run(' ', 33));
  s.constant({.row = 5, .col = 2, .colour = 0x1F}, "  Select Category to Print:  ");
  s.constant({.row = 5, .col = 33, .colour = 0x1F}, "  ");
  s.entry({.row = 6, .col = 5}, {});  // field 1
  s.entry({.row = 5, .col = 31, .colour = 0x1F, .flags = static_cast<uint16_t>(REVERSE | kEditUpper | kEditLeftJustify)},
          {.picture = S2, .variable = book.g.SELECTED_CATEGORY});  // field 2
  s.entry({.row = 5, .col = 33}, {});  // field 3
  s.finish();
  return my;
}

void SEL_CAT(Machine& m, AddressBook& book, const CategoryPicker& my) {
  ScreenEngine& s = *book.screens;
  const Globals& g = book.g;
  const FileDeclaration& categories = book.declared.categories;
  OPENSCREEN(s, my.PICKER);
  CURSORAT(s);
  SHOWFIELDS(s, g.FIRST_OF_ALL_FIELDS, g.LAST_OF_ALL_FIELDS);
  run_dialog(s, g, my.keys, [] {}, [&](int field) {
    switch (field) {
      case kCategoryField:
        values::assign(m, g.SELECTED_CATEGORY, categories.field("CAT:CAT_ABBR"));
        GET(book.files, categories.file, categories.key("CAT:KEY_CAT_ABBR"));
        if (no_error(m)) return true;
        values::assign(m, g.ACTION, my.KEPT_ACTION);
        values::assign_literal(m, kActionPickOne, g.ACTION);
        call(m, g.LIST_CAT);
        if (!is(m, g.ACTION, kActionDone)) {
          GOTOFIELD(s, my.CATEGORY_FIELD);
        } else {
          values::assign(m, categories.field("CAT:CAT_ABBR"), g.SELECTED_CATEGORY);
          SHOWFIELDS(s, my.CATEGORY_FIELD);
        }
        values::assign(m, my.KEPT_ACTION, g.ACTION);
        call(m, g.SETMEMMSG);
        return true;
      case kPickerDone:
        values::assign_literal(m, kActionDone, g.ACTION);
        return false;
      default:
        return true;
    }
  });
}

// Adds a module whose code runs `code` with the declarations `declare`
// made in it.
template <class Declared, class Declare, class Code>
void install(Machine& m, AddressBook& book, ModuleIndex index, const char* name, OperandNumber procedure,
             Declare declare, Code code) {
  values::Module& module = add_module(m, index, name);
  DeclarationBuilder b(module, false);
  b.procedure_header(procedure, 0);
  // The declarations live in a shared_ptr that the closure below owns a share of, because the code
  // runs after this function has returned.
  auto my = std::make_shared<Declared>(declare(b, book));
  b.finish();
  AddressBook* self = &book;
  module.entry = [self, my, code](Machine& machine) { code(machine, *self, *my); };
}

// These two give the browse list and the form the same three parameters as SEL_CAT, the shape
// install calls.
void run_list(Machine& m, AddressBook& book, const BrowseList& list) { run_browse_list(m, book, list); }
void run_form(Machine& m, AddressBook& book, const TableForm& form) { Form(m, book, form).run(); }

}  // namespace

void install_tables(Machine& m, AddressBook& book) {
  const Globals& g = book.g;
  // The type must be written out, as Declared appears in no parameter of install and cannot be
  // deduced.
  install<BrowseList>(m, book, kListStateModule, "LIST_STATE", g.LIST_STATE, declare_state_list, run_list);
  install<TableForm>(m, book, kAddStateModule, "ADD_STATE", g.ADD_STATE, declare_state_form, run_form);
  install<BrowseList>(m, book, kListCatModule, "LIST_CAT", g.LIST_CAT, declare_category_list, run_list);
  install<TableForm>(m, book, kAddCatModule, "ADD_CAT", g.ADD_CAT, declare_category_form, run_form);
  install<CategoryPicker>(m, book, kSelCatModule, "SEL_CAT", g.SEL_CAT, declare_category_picker, SEL_CAT);
}

}  // namespace kestrel::app
