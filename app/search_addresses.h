// The address book keeping its search file (search_file.h) beside
// ADDRESS.DAT: the text fields it holds of each address, the stamps of the
// book's files as the program holds them open, its entries added after
// each change the form commits, and the file built afresh when a search
// finds it out of date.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/address_book.h"
#include "app/search_file.h"

namespace kestrel::app {

// Every text field of the address record.
std::vector<TextSpan> address_text_spans(AddressBook& book);
// The search file beside the address file that is open.
std::string search_file_path(AddressBook& book);
// The stamps of ADDRESS.DAT and the store as they are now.
SearchStamps address_search_stamps(AddressBook& book);

// After the form's committed statement on the address with record number
// `address` and its entry (the record in the buffer unless it was
// deleted), when the stamps were `before` the statement.
void note_address_search(AddressBook& book, const SearchStamps& before, uint32_t address, bool deleted);

// The candidates of a search for `needle` from a current search file,
// built first when it is missing, out of date or grown too long. False
// when there is none to be had (an enciphered book, a folder that cannot
// be written): the caller searches the records themselves.
bool address_search_candidates(AddressBook& book, const SearchNeedle& needle, std::vector<uint32_t>& candidates);

}  // namespace kestrel::app
