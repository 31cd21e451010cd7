// LIST_ADDR: the addresses thirteen at a time in name order, with the
// point bar, the "Find:" locator, Ins / Enter / Del through ADD_ADDR, and
// F2 / F3 for the labels and cards of the highlighted name, and Ctrl-F's
// search window over every field and the notes.
#include <memory>

#include "app/address_book.h"
#include "app/box_lines.h"
#include "app/browse_list.h"
#include "app/kept_store.h"
#include "app/window_frames.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen_builder.h"
#include "runtime/tables/table_declaration.h"

namespace kestrel::app {

using screen::ScreenBuilder;
using values::DeclarationBuilder;

namespace {

// What LIST_ADDR adds to the shared BrowseList: its pictures, the columns of its page and the
// screen items that show them. Only `list` is handed to run_browse_list; the other members serve
// the declarations and reach the run through the pairs stored in `list`.
struct AddressList {
  BrowseList list;
  OperandNumber HLP_LIST, DATE_PICTURE, MEMORY_PICTURE, CITY_PICTURE, PHONE_PICTURE;
  // The page table's members.
  OperandNumber NAME, CITY, STATE, PHONE, SORT_NAME;
  // The row items.
  OperandNumber ROW_NAME, ROW_CITY, ROW_STATE, ROW_PHONE;
};

// The list screen: 20 x 78 in 0x4F, placed by the window rule.
void declare_list_screen(DeclarationBuilder& b, AddressList& my) {
  const uint16_t RL = ScreenBuilder::kRunLength, CONSOLE = values::screen_layout::kItemMapColour;
  const uint16_t REVERSE = values::screen_layout::kSelectReverse;
  BrowseList& L = my.list;
  ScreenBuilder s(b, {.colour = 0x4F, .rows = 20, .cols = 78, .help = my.HLP_LIST});
  L.SCREEN = s.screen();
  // The grey background is pieced together from areas: rows 7 to 17 are 11 high and rows 18 and 19
  // add 2, which makes the 13 list rows. The dividers at columns 36, 54 and 59 come after the
  // upper grey areas they cross, and the lower areas leave those columns free.
  s.area({.row = 7, .col = 4, .colour = 0x70}, 11, 23);    // 1
  s.area({.row = 7, .col = 27, .colour = 0x70}, 1, 24);    // 2
  s.area({.row = 7, .col = 51, .colour = 0x70}, 11, 24);   // 3
  s.area({.row = 8, .col = 26, .colour = 0x70}, 10, 25);   // 4
  s.area({.row = 7, .col = 36, .colour = 0x4F}, 11, 1);    // 5 column divider
  s.area({.row = 7, .col = 54, .colour = 0x4F}, 11, 1);    // 6 column divider
  s.area({.row = 7, .col = 59, .colour = 0x4F}, 11, 1);    // 7 column divider
  s.area({.row = 8, .col = 75, .colour = 0x70}, 10, 1);    // 8
  s.area({.row = 18, .col = 4, .colour = 0x70}, 2, 32);    // 9
  s.area({.row = 18, .col = 37, .colour = 0x70}, 2, 17);   // 10
  s.area({.row = 18, .col = 55, .colour = 0x70}, 2, 4);    // 11
  s.area({.row = 18, .col = 60, .colour = 0x70}, 2, 16);   // 12
  s.constant({.row = 1, .col = 1, .colour = 0x4F, .flags = RL}, top(76));  // 13
  // The side borders are repeated down the screen: 2 rows from row 2, the divider at 4, then 15
  // rows from row 5 to 19. With the top and bottom lines that fills all 20 rows.
  OperandNumber heading_rows = s.repeat({.row = 2, .col = 1}, {.rows = 2});                          // 14
  s.constant({.row = 2, .col = 1, .colour = 0x4F, .flags = RL, .repeat = heading_rows}, sides(76));  // 15
  s.constant({.row = 4, .col = 1, .colour = 0x4F, .flags = RL}, divider(76));  // 16
  OperandNumber body_rows = s.repeat({.row = 5, .col = 1}, {.rows = 15});      // 17
  s.constant({.row = 5, .col = 1, .colour = 0x4F, .flags = RL, .repeat = body_rows}, sides(76));  // 18
  // The widths add up to 78: 1 + 31 + 15 + 14 + 15 + 1 + 1. The transparent runs cover columns 33
  // to 47 for the help text and 62 to 76 for the free memory.
  s.constant({.row = 20, .col = 1, .colour = 0x4F, .flags = RL},
             kBottomLeft + run(kDouble, 31) + run(kTransparent, 15) + run(kDouble, 14) + run(kTransparent, 15) +
                 kDouble + kBottomRight);  // 19
  s.constant({.row = 20, .col = 33, .colour = 0x4F}, run(kDouble, 1));  // 20
  s.constant({.row = 20, .col = 47, .colour = 0x4F}, run(kDouble, 1));  // 21
  s.constant({.row = 20, .col = 62, .flags = CONSOLE}, run(kDouble, 6));  // 22
  s.constant({.row = 5, .col = 27, .flags = CONSOLE}, "F");             // 23
  s.constant({.row = 5, .col = 28, .colour = 0x4F}, "ind:  ");          // 24
  for (int col : {35, 53, 58, 60, 75}) s.constant({.row = 7, .col = col, .colour = 0x70}, " ");  // 25-29
  s.constant({.row = 20, .col = 34, .flags = CONSOLE}, "[ F1 - Help ]");  // 30
  L.heading_item = s.colour_run({.row = 2, .col = 23, .flags = CONSOLE}, 35);         // 31
  L.date_item = s.display({.row = 3, .col = 36, .flags = CONSOLE}, my.DATE_PICTURE);  // 32
  L.LOCATOR_ITEM = s.colour_run({.row = 5, .col = 34, .flags = CONSOLE}, 20);          // 33
  L.memory_item = s.display({.row = 20, .col = 69, .flags = CONSOLE}, my.MEMORY_PICTURE);  // 34
  // Two entries without a variable share one cell. They take field numbers 1 and 2, which makes
  // the point bar field 3, so adding or removing one renumbers the bar.
  s.entry({.row = 20, .col = 76}, {});  // 35 field 1
  s.entry({.row = 20, .col = 76}, {});  // 36 field 2
  // The bar and the four row items all name this repeat, so they move together and CURRENT_ROW
  // selects the row for each of them. Its 13 rows match the grey area above.
  OperandNumber rows = s.repeat({.row = 7, .col = 4}, {.rows = 13, .index = L.CURRENT_ROW});  // 37
  s.point({.row = 7, .col = 4, .flags = CONSOLE | REVERSE, .repeat = rows},
          {.back = L.PREVIOUS_FIELD, .variable = L.CURRENT_ROW}, 1, 72);  // 38 field 3
  // The columns must keep clear of the dividers: the name takes 5 to 34, the city 38 to 52, the
  // state 56 and 57, and the phone starts at 61.
  my.ROW_NAME = s.colour_run({.row = 7, .col = 5, .flags = CONSOLE, .repeat = rows}, 30);              // 39
  my.ROW_CITY = s.display({.row = 7, .col = 38, .flags = CONSOLE, .repeat = rows}, my.CITY_PICTURE);  // 40
  my.ROW_STATE = s.colour_run({.row = 7, .col = 56, .flags = CONSOLE, .repeat = rows}, 2);             // 41
  my.ROW_PHONE = s.display({.row = 7, .col = 61, .flags = CONSOLE, .repeat = rows}, my.PHONE_PICTURE); // 42
  s.finish();
}

// The search window: 3 x 42 in the list's colours, placed by the window
// rule; "Search:" and the text, up to 30 characters.
void declare_search_window(DeclarationBuilder& b, AddressList& my) {
  const uint16_t RL = ScreenBuilder::kRunLength, CONSOLE = values::screen_layout::kItemMapColour;
  BrowseList& L = my.list;
  const OperandNumber S30 = declare_picture(b, "s30");
  ScreenBuilder s(b, {.colour = 0x4F, .rows = 3, .cols = 42, .help = my.HLP_LIST});
  L.SEARCH_SCREEN = s.screen();
  // The area is 30 cells wide, from column 11 to 40, the same as the picture and the SEARCH_TEXT
  // variable. A longer search text needs all three changed, and the window's width too.
  s.area({.row = 2, .col = 11, .colour = 0x70}, 1, 30);
  box_frame(s, 3, 40, {.colour = 0x4F, .flags = RL | CONSOLE});
  s.constant({.row = 2, .col = 3, .colour = 0x4F}, "Search:");
  s.entry({.row = 2, .col = 11, .colour = 0x70, .flags = CONSOLE}, {.picture = S30, .variable = L.SEARCH_TEXT});
  s.finish();
}

// Declares everything in the module and then describes the address file to the shared browse code.
// The order matters: the locals, pictures and table members get their operand numbers before the
// screens and the pairs copy them.
AddressList declare_address_list(DeclarationBuilder& b, AddressBook& book) {
  AddressList my;
  BrowseList& L = my.list;
  const files::FileDeclaration& address = book.declared.address;
  // Also sets the operands that the screen needs below, such as CURRENT_ROW and PREVIOUS_FIELD, so
  // it comes before declare_list_screen.
  declare_browse_locals(b, L, 13, 72, -2, 30, 20);
  my.HLP_LIST = b.text_const("HLP_LIST");
  my.DATE_PICTURE = declare_picture(b, "d1/");
  my.MEMORY_PICTURE = declare_picture(b, "nzzz,zz#n");
  my.CITY_PICTURE = declare_picture(b, "s15");
  my.PHONE_PICTURE = declare_picture(b, "p(###) ###-####p");

  // The variables declared between here and end() become the members of the page table. One
  // declared outside this stretch would not be kept for each entry.
  tables::TableDeclaration page(b, b.module());
  my.NAME = b.text_var(30);
  my.CITY = b.pictured_var(my.CITY_PICTURE);
  my.STATE = b.text_var(2);
  my.PHONE = b.pictured_var(my.PHONE_PICTURE);
  // Shown in no column; it is kept so that the file key can be rebuilt from an entry.
  my.SORT_NAME = b.text_var(20);
  L.ENTRY_RECORD = b.int32_var();
  L.PAGE = page.end();

  declare_list_screen(b, my);
  // Must precede declare_search_window, whose entry field takes this operand number.
  L.SEARCH_TEXT = b.text_var(30);
  L.FROM_TOP = b.text_const("from the top");
  L.NOT_FOUND = b.text_const("not found");
  L.CTRL_F = b.int16_const(static_cast<int16_t>(screen::ctrl_key('F')));
  L.ESC = b.int16_const(static_cast<int16_t>(screen::kKeyEsc));
  declare_search_window(b, my);

  L.file = address.file;
  L.key = address.key("ADD:NAME_KEY");
  L.form = book.g.ADD_ADDR;
  L.print_labels = book.g.PRINT_LABELS;
  L.print_cards = book.g.ROLO_ONE;
  L.locator_field = address.field("ADD:LAST_NAME");
  // The fields are named one by one, so a field added to the address file joins this list only
  // when it is named here too.
  for (const char* name : {"ADD:FULL_NAME", "ADD:LAST_NAME", "ADD:ADDRESS1", "ADD:ADDRESS2", "ADD:CITY", "ADD:STATE",
                           "ADD:ZIP", "ADD:HPHONE", "ADD:WPHONE", "ADD:CAT_ABBR1", "ADD:CAT_ABBR2", "ADD:CAT_ABBR3",
                           "ADD:CAT_ABBR4", "ADD:CAT_ABBR5"})
    L.search_fields.push_back(address.field(name));
  L.has_kept = true;
  L.kept = declare_kept_store(b);
  L.full_name_field = address.field("ADD:FULL_NAME");
  L.last_name_field = address.field("ADD:LAST_NAME");
  // Each pair is source, then target. These five copy a record into a page entry; the next list
  // copies four of them on to the row items, leaving out SORT_NAME.
  L.entry_from_record = {{address.field("ADD:FULL_NAME"), my.NAME},
                         {address.field("ADD:CITY"), my.CITY},
                         {address.field("ADD:STATE"), my.STATE},
                         {address.field("ADD:HPHONE"), my.PHONE},
                         {address.field("ADD:LAST_NAME"), my.SORT_NAME}};
  L.rows_from_entry = {{my.NAME, my.ROW_NAME}, {my.CITY, my.ROW_CITY}, {my.STATE, my.ROW_STATE}, {my.PHONE, my.ROW_PHONE}};
  // The opposite direction: an entry's values go back into the record's name fields. Both are
  // needed, since two entries may share a last name and differ only in the full name. The members
  // are as wide as the names' form fields, 20 and 30, so such a name is not cut.
  L.key_from_entry = {{my.SORT_NAME, address.field("ADD:LAST_NAME")}, {my.NAME, address.field("ADD:FULL_NAME")}};
  return my;
}

}  // namespace

// Adds the module, declares its operands between the procedure header and finish(), and gives it
// the shared browse code as its entry. The captured struct is reused by each call of LIST_ADDR,
// and the book is held by plain pointer, so it must outlive the module.
void install_address_list(values::Machine& m, AddressBook& book) {
  values::Module& module = add_module(m, kListAddrModule, "LIST_ADDR");
  DeclarationBuilder b(module, false);
  b.procedure_header(book.g.LIST_ADDR, 0);
  auto my = std::make_shared<AddressList>(declare_address_list(b, book));
  b.finish();
  AddressBook* self = &book;
  module.entry = [self, my](values::Machine& machine) { run_browse_list(machine, *self, my->list); };
}

}  // namespace kestrel::app
