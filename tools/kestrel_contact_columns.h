// The columns of the CSV files that the common contact programs write,
// read into a Contact (kestrel_vcard.h) so that they reach the address
// fields as a vCard's properties do, and what has no field is kept beside
// the record as the vCard property that fits.
//
// Three layouts are known, by their header rows (names in any case):
//   a webmail layout: "Name", "Given Name", "Additional Name",
//   "Family Name", "Nickname", "Birthday", "Notes", "Group Membership",
//   "E-mail N - Value", "Phone N - Type" with "Phone N - Value",
//   "Address N - Street" / "- City" / "- PO Box" / "- Region" /
//   "- Postal Code" / "- Country" / "- Extended Address",
//   "Organization N - Name" / "- Title" / "- Department",
//   "Website N - Value";
//   a mail program's layout: "First Name", "Middle Name", "Last Name",
//   "Home Phone", "Business Phone", "Mobile Phone", "Business Fax",
//   "Home Fax", "Pager", "E-mail Address", "E-mail N Address", "Notes",
//   "Categories", "Company", "Department", "Job Title", "Web Page",
//   "Birthday", "Home Street" / "Home Street 2" / "Home Street 3" /
//   "Home City" / "Home State" / "Home Postal Code" /
//   "Home Country/Region" and the same for "Business" and "Other";
//   a desktop mail client's layout: "First Name", "Last Name",
//   "Display Name", "Nickname", "Primary Email", "Secondary Email",
//   "Work Phone", "Home Phone", "Fax Number", "Pager Number",
//   "Mobile Number", "Home Address" / "Home Address 2" / "Home City" /
//   "Home State" / "Home ZipCode" / "Home Country" and the same for
//   "Work", "Job Title", "Department", "Organization", "Web Page 1" /
//   "Web Page 2", "Birth Year" / "Birth Month" / "Birth Day", "Notes".
// Columns that only repeat or label others ("Address 1 - Formatted",
// "E-mail 1 - Type", "E-mail Display Name", ...) are read as redundant.
//
// Of a row: the full name is "Name" (or "Display Name") or else given,
// middle and family name; the family name is the last name; the first
// postal address that has a value (in column order) fills the address, a
// street of two lines the second address line; a phone goes home or work by
// its type or column, one without a type to home, then work; the notes and
// the categories (separated by ";" or ":::", system groups "* ..." left
// out) are collected, and every e-mail address.
//
// Kept beside the record (Contact::kept, values escaped as vCard text):
// every e-mail as EMAIL; a phone with no field as TEL;TYPE=CELL, FAX,
// PAGER or the type given (the first mobile or other voice number fills an
// empty home field, as Contact::home_taken_from says); the first postal
// address as ADR when it holds what the fields cannot (a country, a post
// office box beside a street), marked as the address's source; every other
// postal address as ADR;TYPE=<its group>; the organisation and department
// as ORG; the job title as TITLE; web pages as URL; the nickname as
// NICKNAME; the birthday as BDAY (year, month and day columns as
// YYYY-MM-DD, or --MM-DD without a year); any other column as
// X-KESTREL-CSV;NAME=<header>.
#pragma once

#include <string>
#include <vector>

#include "tools/kestrel_csv.h"
#include "tools/kestrel_vcard.h"

namespace kestrel::tool {

enum class ContactPart {
  FullName, Given, Middle, Family, Email, HomePhone, WorkPhone, MobilePhone, FaxPhone, PagerPhone, PhoneType,
  PhoneValue, Street, Street2, Street3, PoBox, Extended, City, Region, Postal, Country, Notes, Categories,
  Nickname, Organization, Department, Title, WebPage, Birthday, BirthYear, BirthMonth, BirthDay, Other, Redundant
};

struct ContactColumn {
  size_t index = 0;   // in the row
  ContactPart part = ContactPart::Redundant;
  std::string group;  // the address, phone or organisation it belongs to ("1", "HOME", ...)
  std::string header;  // as written, for a column kept as X-KESTREL-CSV
};

// The part a header names; false when it is none of the layouts' columns.
bool contact_column(const std::string& header, ContactColumn& out);

// A column of no layout, kept beside the record as X-KESTREL-CSV.
ContactColumn other_column(const std::string& header, size_t index);

Contact row_contact(const std::vector<ContactColumn>& columns, const CsvRow& row);

}  // namespace kestrel::tool
