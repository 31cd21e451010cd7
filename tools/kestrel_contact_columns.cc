/*
 * Maps the column headers of contact CSV files to parts of a contact, and one row's cells to a
 * Contact. contact_column is asked once per header and fills part and group but not index, which
 * the caller must set, since row_contact finds the cells by it. row_contact first collects
 * whatever is spread over several columns (name parts, addresses, typed phones) and puts it
 * together only after the last column, so the columns may come in any order. Values that find no
 * free place are described in the contact's ignored list.
 */
#include "tools/kestrel_contact_columns.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace kestrel::tool {

namespace {

std::string upper(std::string v) {
  // toupper is undefined for negative values, which bytes above 127 are where char is signed;
  // hence the cast.
  for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return v;
}

// Strips blanks and tabs only, so a line break stays; text of nothing but blanks gives "".
std::string clean(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

bool digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Headers that are known by their whole name. The keys must be in capitals, as contact_column
// looks up the trimmed header in capitals.
const std::map<std::string, ContactPart>& single_columns() {
  using P = ContactPart;
  static const std::map<std::string, ContactPart> names = {
      {"NAME", P::FullName},          {"GIVEN NAME", P::Given},       {"ADDITIONAL NAME", P::Middle},
      {"FAMILY NAME", P::Family},     {"FIRST NAME", P::Given},       {"MIDDLE NAME", P::Middle},
      {"LAST NAME", P::Family},       {"HOME PHONE", P::HomePhone},   {"BUSINESS PHONE", P::WorkPhone},
      {"E-MAIL ADDRESS", P::Email},   {"NOTES", P::Notes},            {"CATEGORIES", P::Categories},
      {"GROUP MEMBERSHIP", P::Categories}, {"E-MAIL TYPE", P::Redundant}, {"E-MAIL DISPLAY NAME", P::Redundant}};
  return names;
}

// The parts of a postal address column after its group.
bool address_part(const std::string& rest, ContactPart& part) {
  using P = ContactPart;
  static const std::map<std::string, ContactPart> parts = {
      {"STREET", P::Street},         {"STREET 2", P::Street2},     {"STREET 3", P::Street3},
      {"CITY", P::City},             {"PO BOX", P::PoBox},         {"REGION", P::Region},
      {"STATE", P::Region},          {"POSTAL CODE", P::Postal},   {"COUNTRY", P::Country},
      {"COUNTRY/REGION", P::Country}, {"EXTENDED ADDRESS", P::Extended}, {"FORMATTED", P::Redundant},
      {"TYPE", P::Redundant},        {"LABEL", P::Redundant}};
  auto it = parts.find(rest);
  if (it == parts.end()) return false;
  part = it->second;
  return true;
}

// "PREFIX N - REST": the number and the rest.
bool numbered(const std::string& h, const std::string& prefix, std::string& n, std::string& rest) {
  if (h.rfind(prefix + " ", 0) != 0) return false;
  // For "PHONE 1 - VALUE" the search starts at 6 and finds the dash group at 7, so the number is
  // the one character from 6 and the rest starts at 7 + 3 = 10.
  size_t dash = h.find(" - ", prefix.size() + 1);
  if (dash == std::string::npos) return false;
  n = h.substr(prefix.size() + 1, dash - prefix.size() - 1);
  rest = h.substr(dash + 3);
  return digits(n);
}

}  // namespace

// Tries whole names first, then the numbered forms, then those without a dash. When it returns
// false, `out` may already be changed and must not be used.
bool contact_column(const std::string& header, ContactColumn& out) {
  std::string h = upper(clean(header));
  auto it = single_columns().find(h);
  if (it != single_columns().end()) {
    out.part = it->second;
    return true;
  }
  std::string n, rest;
  if (numbered(h, "E-MAIL", n, rest)) {
    // No group is kept, because e-mail addresses are all collected and need no matching with their
    // type.
    out.part = rest == "VALUE" ? ContactPart::Email : ContactPart::Redundant;
    return rest == "VALUE" || rest == "TYPE" || rest == "LABEL";
  }
  if (numbered(h, "PHONE", n, rest)) {
    out.group = n;
    // Type and label both become the phone's type; the group number later joins it to its value.
    out.part = rest == "VALUE" ? ContactPart::PhoneValue : ContactPart::PhoneType;
    return rest == "VALUE" || rest == "TYPE" || rest == "LABEL";
  }
  if (numbered(h, "ADDRESS", n, rest)) {
    out.group = n;
    return address_part(rest, out.part);
  }
  // "E-mail 2 Address" and "Home Street 2" have no dash.
  if (h.rfind("E-MAIL ", 0) == 0 && h.size() > 15 && h.substr(h.size() - 8) == " ADDRESS" &&
      digits(h.substr(7, h.size() - 15))) {
    // 15 is the length of "E-MAIL " and " ADDRESS" together, so a longer header has something
    // between them: "E-MAIL 2 ADDRESS" has 16 characters and leaves the one digit "2".
    out.part = ContactPart::Email;
    return true;
  }
  for (const char* group : {"HOME", "BUSINESS", "OTHER"}) {
    std::string g = group;
    // The group is set only once the rest is a known address part, so "HOME" alone or "HOME FAX"
    // falls through to false.
    if (h.rfind(g + " ", 0) == 0 && address_part(h.substr(g.size() + 1), out.part)) {
      out.group = g;
      return true;
    }
  }
  return false;
}

namespace {

// The values of one cell that holds several, separated by " ::: ".
std::vector<std::string> several(const std::string& cell) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= cell.size()) {
    size_t at = cell.find(":::", start);
    if (at == std::string::npos) at = cell.size();
    std::string v = clean(cell.substr(start, at - start));
    if (!v.empty()) out.push_back(v);
    // At the last value `at` is the cell's size, so this step passes the end and stops the loop.
    // Empty pieces are dropped, and an empty cell gives no values.
    start = at + 3;
  }
  return out;
}

struct PostalAddress {
  // Counted from 1, so that 0 can mean that no column was seen yet.
  size_t first_column = 0;
  std::string street, street2, street3, po_box, extended, city, region, postal, country;
  bool any() const {
    return !(street + street2 + street3 + po_box + extended + city + region + postal + country).empty();
  }
  std::string described() const {
    std::string out;
    for (const std::string* p : {&street, &street2, &street3, &city, &region, &postal, &country})
      if (!p->empty()) out += (out.empty() ? "" : ", ") + *p;
    return out;
  }
};

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& p : parts)
    if (!p.empty()) out += (out.empty() ? "" : separator) + p;
  return out;
}

void fill_address(Contact& c, const PostalAddress& a) {
  c.street = a.street;
  std::string more = a.street2;
  // A street of two lines: the second line is the second address line.
  size_t br = c.street.find_first_of("\r\n");
  if (br != std::string::npos) {
    // "1 Main St\nApt 4" with a second street "Rear" gives the street "1 Main St" and "Apt 4,
    // Rear" for the extended part. The rest must be cut out before the street itself is shortened.
    more = joined({clean(c.street.substr(c.street.find_first_not_of("\r\n", br))), more}, ", ");
    c.street = clean(c.street.substr(0, br));
  }
  c.extended = joined({a.extended, more, a.street3}, ", ");
  c.po_box = a.po_box;
  c.locality = a.city;
  c.region = a.region;
  c.postal = a.postal;
  c.country = a.country;
}

void add_phone(Contact& c, const std::string& type, const std::string& cell) {
  std::vector<std::string> numbers = several(cell);
  std::string t = upper(type);
  bool home = t.find("HOME") != std::string::npos, work = t.find("WORK") != std::string::npos;
  bool untyped = clean(type).empty();
  for (const std::string& number : numbers) {
    // Places already taken are not overwritten. A cell "111 ::: 222" without a type fills home
    // with 111 and work with 222; with the type "home", 222 goes to the ignored list, as does any
    // number typed neither home nor work.
    if ((home || untyped) && c.home_phone.empty()) {
      c.home_phone = number;
    } else if ((work || untyped) && c.work_phone.empty()) {
      c.work_phone = number;
    } else {
      c.ignored.push_back("the phone \"" + number + "\"" + (untyped ? "" : " (" + clean(type) + ")"));
    }
  }
}

void add_categories(Contact& c, const std::string& cell) {
  std::string separated = cell;
  // Brings both separators down to ";" so that one loop can split: "* all ::: Friends" becomes "*
  // all ; Friends", of which only "Friends" is kept.
  for (size_t at = separated.find(":::"); at != std::string::npos; at = separated.find(":::", at))
    separated.replace(at, 3, ";");
  size_t start = 0;
  while (start <= separated.size()) {
    size_t semi = separated.find(';', start);
    if (semi == std::string::npos) semi = separated.size();
    std::string name = clean(separated.substr(start, semi - start));
    if (!name.empty() && name[0] != '*') c.categories.push_back(name);
    start = semi + 1;
  }
}

}  // namespace

Contact row_contact(const std::vector<ContactColumn>& columns, const CsvRow& row) {
  using P = ContactPart;
  Contact c;
  std::string given, middle;
  std::map<std::string, PostalAddress> addresses;
  std::map<std::string, std::pair<std::string, std::string>> phones;  // number -> type, value
  for (const ContactColumn& col : columns) {
    // A row may be shorter than the header; its lacking cells count as empty.
    std::string v = col.index < row.size() ? row[col.index] : "";
    std::string t = clean(v);
    auto address = [&]() -> PostalAddress& {
      PostalAddress& a = addresses[col.group];
      // Keeps the leftmost column of the group, even when that cell is empty.
      if (a.first_column == 0 || col.index + 1 < a.first_column) a.first_column = col.index + 1;
      return a;
    };
    switch (col.part) {
      case P::FullName: c.full_name = t; break;
      case P::Given: given = t; c.has_name = true; break;
      case P::Middle: middle = t; break;
      case P::Family: c.family = t; c.has_name = true; break;
      case P::Email: for (const std::string& e : several(v)) c.emails.push_back(e); break;
      case P::HomePhone: add_phone(c, "home", v); break;
      case P::WorkPhone: add_phone(c, "work", v); break;
      case P::PhoneType: phones[col.group].first = t; break;
      case P::PhoneValue: phones[col.group].second = v; break;
      case P::Street: address().street = t; break;
      case P::Street2: address().street2 = t; break;
      case P::Street3: address().street3 = t; break;
      case P::PoBox: address().po_box = t; break;
      case P::Extended: address().extended = t; break;
      case P::City: address().city = t; break;
      case P::Region: address().region = t; break;
      case P::Postal: address().postal = t; break;
      case P::Country: address().country = t; break;
      // The note takes the untrimmed cell, unlike the name and address parts.
      case P::Notes: c.note = v; break;
      case P::Categories: add_categories(c, v); break;
      case P::Redundant: break;
    }
  }
  // Waits for the end of the loop because the name columns can come in any order; empty parts
  // leave no double blank.
  if (c.full_name.empty()) c.full_name = joined({given, middle, c.family}, " ");
  c.given = joined({given, middle}, " ");
  std::vector<const PostalAddress*> order;
  for (const auto& [group, a] : addresses)
    if (a.any()) order.push_back(&a);
  // The map yields groups by name, so "BUSINESS" comes before "HOME"; sorting by column lets the
  // address that stands first in the file win. Groups without a value are already left out.
  std::sort(order.begin(), order.end(), [](auto* x, auto* y) { return x->first_column < y->first_column; });
  for (size_t i = 0; i < order.size(); ++i) {
    if (i == 0) {
      fill_address(c, *order[i]);
    } else {
      c.ignored.push_back("the postal address \"" + order[i]->described() + "\" (not the first)");
    }
  }
  // Type and value are complete only now. Plain home and business phone columns were placed in the
  // loop, so numbered phones get the places still free.
  for (const auto& [n, phone] : phones) add_phone(c, phone.first, phone.second);
  return c;
}

}  // namespace kestrel::tool
