// The columns of the CSV files that the common contact programs write,
// read into a Contact (kestrel_vcard.h) so that they reach the address
// fields as a vCard's properties do.
//
// Two layouts are known, by their header rows (names in any case):
//   "Name", "Given Name", "Additional Name", "Family Name", "Notes",
//   "Group Membership", "E-mail N - Value", "Phone N - Type" with
//   "Phone N - Value", "Address N - Street" / "- City" / "- PO Box" /
//   "- Region" / "- Postal Code" / "- Country" / "- Extended Address";
// and "First Name", "Middle Name", "Last Name", "Home Phone",
// "Business Phone", "E-mail Address", "E-mail N Address", "Notes",
// "Categories", "Home Street" / "Home Street 2" / "Home Street 3" /
// "Home City" / "Home State" / "Home Postal Code" / "Home Country/Region"
// and the same for "Business" and "Other".
// Columns that only repeat or label others ("Address 1 - Formatted",
// "E-mail 1 - Type", "E-mail Display Name", ...) are read as redundant.
//
// Of a row: the full name is "Name" or else given, middle and family name;
// the family name is the last name; the first postal address that has a
// value (in column order) fills the address, a street of two lines the
// second address line; a phone goes home or work by its type or column,
// one without a type to home, then work; every e-mail address, the notes
// and the categories (separated by ";" or ":::", system groups "* ..." left
// out) are collected. What has no place is named in `ignored`.
#pragma once

#include <string>
#include <vector>

#include "tools/kestrel_csv.h"
#include "tools/kestrel_vcard.h"

namespace kestrel::tool {

enum class ContactPart {
  FullName, Given, Middle, Family, Email, HomePhone, WorkPhone, PhoneType, PhoneValue,
  Street, Street2, Street3, PoBox, Extended, City, Region, Postal, Country, Notes, Categories, Redundant
};

struct ContactColumn {
  size_t index = 0;   // in the row
  ContactPart part = ContactPart::Redundant;
  std::string group;  // the address or phone it belongs to ("1", "HOME", ...)
};

// The part a header names; false when it is none of the layouts' columns.
bool contact_column(const std::string& header, ContactColumn& out);

Contact row_contact(const std::vector<ContactColumn>& columns, const CsvRow& row);

}  // namespace kestrel::tool
