// The browse pattern the address list, the states list and the categories
// list share: a page table of one entry per visible row, a point bar over
// the rows, a "Find:" locator, Ins / Enter / Del calling the list's form,
// the paging keys, Ctrl-F's search window where the list has one
// (app/address_search.h: Enter moves the bar to the next record after the
// highlighted one that holds the text, round from the top), and select mode (ACTION 4 on entry: Enter hands the
// highlighted record back in the file's record buffer with ACTION 0).
//
// A list is described by BrowseList: its file and key, its page table and
// the moves between the record, the table's entry and the row items, its
// locator, its form and the extras only the address list has (F2 and F3,
// and the heading, date and free memory shown each cycle). Each list's own
// source declares that description beside its screen; run_browse_list()
// is the procedure's code, step by step as the pattern goes. The screen's
// field 1 and 2 are Entry fields without variable, field 3 the Point bar.
#pragma once

#include <utility>
#include <vector>

#include "app/address_book.h"
#include "runtime/files/file_declaration.h"
#include "runtime/values/declaration_builder.h"

namespace kestrel::app {

using Moves = std::vector<std::pair<OperandNumber, OperandNumber>>;  // (source, destination)

// A list screen's fields.
enum ListField : int16_t {
  kListGate = 1,       // Esc here leaves the list
  kLocatorField = 2,   // where the cursor waits beside "Find:"
  kPointBarField = 3,  // the bar over the rows
};

struct BrowseList {
  // What differs between the lists.
  OperandNumber file = values::kNoOperand, key = values::kNoOperand;
  OperandNumber form = values::kNoOperand;                    // procedure called by Ins, Enter, Del
  OperandNumber print_labels = values::kNoOperand;            // F2, or none
  OperandNumber print_cards = values::kNoOperand;             // F3, or none
  OperandNumber heading_item = values::kNoOperand, date_item = values::kNoOperand,
                memory_item = values::kNoOperand;             // refreshed each cycle, or none
  OperandNumber locator_field = values::kNoOperand;           // record field the locator text goes into
  int locator_limit = 20;                                     // characters the locator takes
  Moves entry_from_record;  // (record field, entry member), then the record number
  Moves rows_from_entry;    // (entry member, row item)
  Moves key_from_entry;     // (entry member, key field of the record)

  // The screen.
  OperandNumber SCREEN = values::kNoOperand, LOCATOR_ITEM = values::kNoOperand;

  // The search window (Ctrl-F), or none: its screen, the text it takes
  // (kept from one search to the next), the record fields it looks in
  // besides the memo, the messages shown beside "Find:" after a search, and
  // the constants Ctrl-F and Esc.
  OperandNumber SEARCH_SCREEN = values::kNoOperand, SEARCH_TEXT = values::kNoOperand;
  std::vector<OperandNumber> search_fields;
  // The companion store (ADDRKEPT.DAT) whose entries the search looks in
  // too, declared when `has_kept` (its file may be missing), and the name
  // fields that tell an entry still belongs to the record in its slot.
  bool has_kept = false;
  files::FileDeclaration kept;
  OperandNumber full_name_field = values::kNoOperand, last_name_field = values::kNoOperand;
  OperandNumber FROM_TOP = values::kNoOperand, NOT_FOUND = values::kNoOperand, CTRL_F = values::kNoOperand,
                ESC = values::kNoOperand;  // Esc, the window's exit key

  // The page table: its entry's record number member.
  OperandNumber PAGE = values::kNoOperand, ENTRY_RECORD = values::kNoOperand;

  // Locals (declare_browse_locals()).
  OperandNumber CURRENT_ROW, LIST_TOP, LIST_LEFT, PAGE_ROWS, AREA_ROWS, AREA_COLUMNS, FOUND, WANTED_RECORD,
      ENTRY_ACTION, STAY, LOCATOR_LENGTH;
  OperandNumber LOCATOR_TEXT, LOCATOR_ROW, LOCATOR_COLUMN, KEY, SCROLL_ROWS, COUNT, TIMES, KEPT_ROW, REMEMBERED_ROW,
      LOAD_ERROR;
  OperandNumber ZERO, ONE, MINUS_ONE, POINT_BAR_FIELD, PAGE_ROWS_PLUS_ONE, LOCATOR_LIMIT, CACHE_SHARE;
  OperandNumber GATE_FIELD;  // the constant ONE, as the field number of kListGate
  OperandNumber LOCATOR_ROW_OFFSET, LOCATOR_COLUMN_OFFSET;
  OperandNumber CTRL_ESC, CTRL_ENTER, F2, F3, CURRENT_FIELD, PREVIOUS_FIELD;
};

// Declares the locals and constants of a list with `page_rows` rows of
// `area_columns` columns; the locator sits `locator_rows` rows and
// `locator_columns` columns from the top left of the list area (the
// point bar's first cell). Call before the page table and the screen.
void declare_browse_locals(values::DeclarationBuilder& b, BrowseList& list, int page_rows, int area_columns,
                           int locator_rows, int locator_columns, int locator_limit);

// The list procedure's code.
void run_browse_list(values::Machine& m, AddressBook& book, const BrowseList& list);

}  // namespace kestrel::app
