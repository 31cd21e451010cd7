/*
 * Turns a CSV row into a Contact in two steps: contact_column sorts each header into a
 * ContactPart, and row_contact then walks those columns and files each cell by its part. Cells
 * that need others to make sense (names, organisation, birth date, numbered phones, postal
 * addresses) are gathered first and put together after the walk, so columns may come in any order.
 * RowState and take_addresses write to the same Contact and record in c.source the index of a
 * c.kept entry. Those indexes hold because kept is only ever appended to here; inserting or
 * removing entries would break them.
 */
#include "tools/kestrel_contact_columns.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace kestrel::tool {

namespace {

std::string upper(std::string v) {
  // toupper is undefined for negative values, so bytes above 127 go through unsigned char first.
  for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return v;
}

// Trims spaces and tabs only. Line breaks stay, and fill_address relies on them to split a
// two-line street.
std::string clean(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// An empty string is not a number, so a header such as "PHONE  - VALUE" is refused.
bool digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

const std::map<std::string, ContactPart>& single_columns() {
  using P = ContactPart;
  // Keys must be upper case and trimmed, since contact_column looks up the header in that form.
  // Several headers may share a part; both fax columns, for example, are kept as FAX.
  static const std::map<std::string, ContactPart> names = {
      {"NAME", P::FullName},           {"DISPLAY NAME", P::FullName},      {"GIVEN NAME", P::Given},
      {"ADDITIONAL NAME", P::Middle},  {"FAMILY NAME", P::Family},         {"FIRST NAME", P::Given},
      {"MIDDLE NAME", P::Middle},      {"LAST NAME", P::Family},           {"HOME PHONE", P::HomePhone},
      {"BUSINESS PHONE", P::WorkPhone}, {"WORK PHONE", P::WorkPhone},      {"MOBILE PHONE", P::MobilePhone},
      {"MOBILE NUMBER", P::MobilePhone}, {"BUSINESS FAX", P::FaxPhone},    {"HOME FAX", P::FaxPhone},
      {"FAX NUMBER", P::FaxPhone},     {"PAGER", P::PagerPhone},           {"PAGER NUMBER", P::PagerPhone},
      {"E-MAIL ADDRESS", P::Email},    {"PRIMARY EMAIL", P::Email},        {"SECONDARY EMAIL", P::Email},
      {"NOTES", P::Notes},             {"CATEGORIES", P::Categories},      {"GROUP MEMBERSHIP", P::Categories},
      {"NICKNAME", P::Nickname},       {"COMPANY", P::Organization},       {"ORGANIZATION", P::Organization},
      {"DEPARTMENT", P::Department},   {"JOB TITLE", P::Title},            {"WEB PAGE", P::WebPage},
      {"WEB PAGE 1", P::WebPage},      {"WEB PAGE 2", P::WebPage},         {"BIRTHDAY", P::Birthday},
      {"BIRTH YEAR", P::BirthYear},    {"BIRTH MONTH", P::BirthMonth},     {"BIRTH DAY", P::BirthDay},
      {"E-MAIL TYPE", P::Redundant},   {"E-MAIL DISPLAY NAME", P::Redundant}};
  return names;
}

// The parts of a postal address column after its group.
bool address_part(const std::string& rest, ContactPart& part) {
  using P = ContactPart;
  // "ADDRESS" counts as the street because one layout writes "Home Address" where another writes
  // "Home Street".
  static const std::map<std::string, ContactPart> parts = {
      {"STREET", P::Street},         {"STREET 2", P::Street2},     {"STREET 3", P::Street3},
      {"CITY", P::City},             {"PO BOX", P::PoBox},         {"REGION", P::Region},
      {"STATE", P::Region},          {"POSTAL CODE", P::Postal},   {"COUNTRY", P::Country},
      {"COUNTRY/REGION", P::Country}, {"EXTENDED ADDRESS", P::Extended}, {"FORMATTED", P::Redundant},
      {"TYPE", P::Redundant},        {"LABEL", P::Redundant},      {"ADDRESS", P::Street},
      {"ADDRESS 2", P::Street2},     {"ZIPCODE", P::Postal}};
  auto it = parts.find(rest);
  // An unknown name leaves part as it was.
  if (it == parts.end()) return false;
  part = it->second;
  return true;
}

// "PREFIX N - REST": the number and the rest.
bool numbered(const std::string& h, const std::string& prefix, std::string& n, std::string& rest) {
  // For "PHONE 2 - VALUE" the number starts at 6 and the dash is found at 7, so n takes 7 - 5 - 1
  // = 1 character, "2", and rest starts at 10, "VALUE". n and rest may be overwritten even when
  // the result is false.
  if (h.rfind(prefix + " ", 0) != 0) return false;
  size_t dash = h.find(" - ", prefix.size() + 1);
  if (dash == std::string::npos) return false;
  n = h.substr(prefix.size() + 1, dash - prefix.size() - 1);
  rest = h.substr(dash + 3);
  return digits(n);
}

}  // namespace

// Sets part and, for phones and addresses, group; index and header are left to the caller. When it
// returns false, part or group may already have been changed, so out means nothing then.
bool contact_column(const std::string& header, ContactColumn& out) {
  std::string h = upper(clean(header));
  auto it = single_columns().find(h);
  if (it != single_columns().end()) {
    out.part = it->second;
    return true;
  }
  std::string n, rest;
  if (numbered(h, "E-MAIL", n, rest)) {
    // No group is set, because row_contact collects every e-mail alike and needs no pairing.
    out.part = rest == "VALUE" ? ContactPart::Email : ContactPart::Redundant;
    return rest == "VALUE" || rest == "TYPE" || rest == "LABEL";
  }
  if (numbered(h, "PHONE", n, rest)) {
    // The number is the key by which row_contact pairs a type with its value. LABEL is read as the
    // type as well.
    out.group = n;
    out.part = rest == "VALUE" ? ContactPart::PhoneValue : ContactPart::PhoneType;
    return rest == "VALUE" || rest == "TYPE" || rest == "LABEL";
  }
  if (numbered(h, "ADDRESS", n, rest)) {
    out.group = n;
    return address_part(rest, out.part);
  }
  if (numbered(h, "ORGANIZATION", n, rest)) {
    static const std::map<std::string, ContactPart> parts = {
        {"NAME", ContactPart::Organization}, {"TITLE", ContactPart::Title},
        {"DEPARTMENT", ContactPart::Department}, {"TYPE", ContactPart::Redundant}};
    auto part = parts.find(rest);
    if (part == parts.end()) return false;
    out.part = part->second;
    return true;
  }
  if (numbered(h, "WEBSITE", n, rest)) {
    out.part = rest == "VALUE" ? ContactPart::WebPage : ContactPart::Redundant;
    return rest == "VALUE" || rest == "TYPE";
  }
  // "E-mail 2 Address" and "Home Street 2" have no dash.
  if (h.rfind("E-MAIL ", 0) == 0 && h.size() > 15 && h.substr(h.size() - 8) == " ADDRESS" &&
      digits(h.substr(7, h.size() - 15))) {
    // "E-MAIL " takes 7 characters and " ADDRESS" 8, so a header longer than 15 has something
    // between them: "E-MAIL 2 ADDRESS" has 16, leaving the one digit "2".
    out.part = ContactPart::Email;
    return true;
  }
  // "HOME STREET 2" gives group HOME and looks up "STREET 2". The group word is also what
  // address_type later turns into the vCard type, which a numbered group cannot give.
  for (const char* group : {"HOME", "BUSINESS", "WORK", "OTHER"}) {
    std::string g = group;
    if (h.rfind(g + " ", 0) == 0 && address_part(h.substr(g.size() + 1), out.part)) {
      out.group = g;
      return true;
    }
  }
  return false;
}

ContactColumn other_column(const std::string& header, size_t index) {
  ContactColumn col;
  col.index = index;
  col.part = ContactPart::Other;
  col.header = clean(header);
  return col;
}

namespace {

// The values of one cell that holds several, separated by " ::: ".
std::vector<std::string> several(const std::string& cell) {
  std::vector<std::string> out;
  size_t start = 0;
  // A cell ending in ":::" leaves start equal to the size, which substr still accepts; the empty
  // piece is then dropped. "555-1 ::: 555-2" gives "555-1" and "555-2", as clean takes off the
  // spaces around the separator.
  while (start <= cell.size()) {
    size_t at = cell.find(":::", start);
    if (at == std::string::npos) at = cell.size();
    std::string v = clean(cell.substr(start, at - start));
    if (!v.empty()) out.push_back(v);
    start = at + 3;
  }
  return out;
}

struct PostalAddress {
  // The lowest column index of the group plus one, so that 0 can mean not yet set.
  size_t first_column = 0;
  std::string street, street2, street3, po_box, extended, city, region, postal, country;
  bool any() const {
    return !(street + street2 + street3 + po_box + extended + city + region + postal + country).empty();
  }
};

// Empty parts are skipped together with their separator, so no stray comma or double space
// appears.
std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& p : parts)
    if (!p.empty()) out += (out.empty() ? "" : separator) + p;
  return out;
}

// Spreads an address over the contact's fields. take_addresses also uses it on a scratch Contact,
// so that every address is split in the same way.
void fill_address(Contact& c, const PostalAddress& a) {
  c.street = a.street;
  std::string more = a.street2;
  // A street of two lines: the second line is the second address line.
  size_t br = c.street.find_first_of("\r\n");
  if (br != std::string::npos) {
    more = joined({clean(c.street.substr(c.street.find_first_not_of("\r\n", br))), more}, ", ");
    c.street = clean(c.street.substr(0, br));
  }
  // Everything beyond the first street line shares this one field, in the order extended address,
  // second street line, street 2, street 3.
  c.extended = joined({a.extended, more, a.street3}, ", ");
  c.po_box = a.po_box;
  c.locality = a.city;
  c.region = a.region;
  c.postal = a.postal;
  c.country = a.country;
}

// Escapes the value as a whole, so it suits single values only. ORG and ADR, whose ";" separates
// components, are built by hand.
KeptProperty property(const std::string& name, const std::string& value,
                      std::vector<std::pair<std::string, std::string>> params = {}) {
  return KeptProperty{"", name, std::move(params), vcard_escape(value)};
}

// The vCard type of a phone's type as the layouts write it.
std::string phone_type(const std::string& type) {
  std::string t = upper(clean(type));
  // Tested before the plain case so that wordings such as "Home Fax" or "* Mobile" reduce to one
  // known type.
  if (t.find("MOBILE") != std::string::npos || t == "CELL") return "CELL";
  if (t.find("FAX") != std::string::npos) return "FAX";
  if (t.find("PAGER") != std::string::npos) return "PAGER";
  // Other characters are dropped because the type becomes a vCard parameter: "Grand Central" gives
  // GRANDCENTRAL. A type with nothing left becomes VOICE.
  std::string plain;
  for (char c : t)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') plain += c;
  return plain.empty() ? "VOICE" : plain;
}

// A row being read: the contact, and the voice number that can stand in
// for a missing home number.
struct RowState {
  Contact& c;
  // -1 while no voice number has been kept.
  int other_voice = -1;  // in c.kept
  std::string other_value, other_described;

  // Places each number of the cell in turn. With both fields empty, an untyped cell of three
  // numbers fills home, then work, and keeps the third as VOICE. A second number of type "Home" is
  // kept as HOME and never moves to work.
  void add_phone(const std::string& type, const std::string& cell) {
    std::string t = upper(type);
    // A home or work fax contains the word too, but must not land in a voice field.
    bool home = t.find("HOME") != std::string::npos && t.find("FAX") == std::string::npos;
    bool work = t.find("WORK") != std::string::npos && t.find("FAX") == std::string::npos;
    bool untyped = clean(type).empty();
    for (const std::string& number : several(cell)) {
      if ((home || untyped) && c.home_phone.empty()) {
        c.home_phone = number;
      } else if ((work || untyped) && c.work_phone.empty()) {
        c.work_phone = number;
      } else {
        keep_phone(phone_type(untyped ? "" : type), number);
      }
    }
  }

  void keep_phone(const std::string& vcard_type, const std::string& number) {
    c.kept.push_back(property("TEL", number, {{"TYPE", vcard_type}}));
    // Only the first voice number is remembered. It need not be a mobile: a second work number
    // qualifies as well.
    if (other_voice < 0 && vcard_type != "FAX" && vcard_type != "PAGER") {
      other_voice = static_cast<int>(c.kept.size()) - 1;
      other_value = number;
      other_described = "TEL;TYPE=" + vcard_type;
    }
  }

  // A row with no home number gives the home field its first other voice
  // number (a mobile).
  void finish() {
    // Has to run after the last add_phone, since a later column may still bring a real home
    // number.
    if (!c.home_phone.empty() || other_voice < 0) return;
    c.home_phone = other_value;
    c.home_taken_from = other_described;
    // The number now stands both in the field and in kept; this index ties the two together.
    c.source[static_cast<size_t>(CardPart::HomePhone)] = other_voice;
  }
};

void add_categories(Contact& c, const std::string& cell) {
  std::string separated = cell;
  // Each replacement shortens the text and the search goes on from the same place, so the loop
  // ends. Afterwards only ";" has to be split on.
  for (size_t at = separated.find(":::"); at != std::string::npos; at = separated.find(":::", at))
    separated.replace(at, 3, ";");
  size_t start = 0;
  while (start <= separated.size()) {
    size_t semi = separated.find(';', start);
    if (semi == std::string::npos) semi = separated.size();
    std::string name = clean(separated.substr(start, semi - start));
    // "Friends ::: * myContacts" adds just "Friends".
    if (!name.empty() && name[0] != '*') c.categories.push_back(name);
    start = semi + 1;
  }
}

}  // namespace

namespace {

// The vCard TYPE of a postal address's group, "" for none.
std::string address_type(const std::string& group) {
  if (group == "HOME") return "HOME";
  if (group == "BUSINESS" || group == "WORK") return "WORK";
  return "";
}

// parts must come in the vCard ADR order: post office box, extended, street, locality, region,
// postal code, country. Each is escaped before joining, so a ";" inside one is not taken for a
// separator.
KeptProperty address_property(const std::string& type, const std::vector<std::string>& parts) {
  std::string value;
  for (size_t i = 0; i < parts.size(); ++i) value += (i ? ";" : "") + vcard_escape(parts[i]);
  KeptProperty p{"", "ADR", {}, value};
  if (!type.empty()) p.params.push_back({"TYPE", type});
  return p;
}

// Birth year, month and day as a vCard date: YYYY-MM-DD, --MM-DD without a
// year, YYYY alone; "" when the month or day is not a number.
std::string birth_date(const std::string& year, const std::string& month, const std::string& day) {
  // Pads one digit to two: month "5" and day "3" give 1980-05-03 with year "1980", and --05-03
  // without a year. Only digits and length are checked, not the range.
  auto two = [](const std::string& v) { return v.size() == 1 ? "0" + v : v; };
  if (!month.empty() && !day.empty() && digits(month) && digits(day) && month.size() <= 2 && day.size() <= 2)
    return (digits(year) ? year : "-") + "-" + two(month) + "-" + two(day);
  // A numeric year still stands alone when the month or day is missing or unusable.
  return digits(year) ? year : "";
}

// The postal addresses in column order: the first fills the address
// fields (and is kept when it holds more than they can), the others are
// kept.
void take_addresses(Contact& c, const std::map<std::string, PostalAddress>& addresses) {
  std::vector<std::pair<const std::string*, const PostalAddress*>> order;
  // Groups without any value are left out, so an empty Home address does not stop a filled
  // Business one from becoming the first. The pointers stay valid because the map is not changed.
  for (const auto& [group, a] : addresses)
    if (a.any()) order.emplace_back(&group, &a);
  // The map orders groups by text, which would put "10" before "2" and BUSINESS before HOME.
  std::sort(order.begin(), order.end(),
            [](auto& x, auto& y) { return x.second->first_column < y.second->first_column; });
  for (size_t i = 0; i < order.size(); ++i) {
    const PostalAddress& a = *order[i].second;
    std::string type = address_type(*order[i].first);
    if (i == 0) {
      fill_address(c, a);
      // Without a country, and without both a box and a street, the fields already hold the whole
      // address and no ADR is kept.
      if (c.country.empty() && (c.po_box.empty() || c.street.empty())) continue;
      c.kept.push_back(
          address_property(type, {c.po_box, c.extended, c.street, c.locality, c.region, c.postal, c.country}));
      c.source[static_cast<size_t>(CardPart::Address)] = static_cast<int>(c.kept.size()) - 1;
    } else {
      Contact other;
      fill_address(other, a);
      c.kept.push_back(address_property(type, {other.po_box, other.extended, other.street, other.locality, other.region,
                                               other.postal, other.country}));
    }
  }
}

}  // namespace

Contact row_contact(const std::vector<ContactColumn>& columns, const CsvRow& row) {
  using P = ContactPart;
  Contact c;
  RowState st{c};
  std::string given, middle, organization, department, birthday, year, month, day;
  std::map<std::string, PostalAddress> addresses;
  // A phone's type and value sit in separate columns, so numbered phones wait here until the row
  // has been read.
  std::map<std::string, std::pair<std::string, std::string>> phones;  // number -> type, value
  for (const ContactColumn& col : columns) {
    // A row shorter than the header reads as empty cells. v is the cell as written, t the trimmed
    // one.
    std::string v = col.index < row.size() ? row[col.index] : "";
    std::string t = clean(v);
    auto address = [&]() -> PostalAddress& {
      PostalAddress& a = addresses[col.group];
      // The group's place is that of its leftmost column, whichever of its columns is read first.
      if (a.first_column == 0 || col.index + 1 < a.first_column) a.first_column = col.index + 1;
      return a;
    };
    auto keep = [&](const char* name) {
      if (!t.empty()) c.kept.push_back(property(name, t));
    };
    switch (col.part) {
      case P::FullName: c.full_name = t; break;
      // has_name tells that the row has a name column, even if its cell is empty.
      case P::Given: given = t; c.has_name = true; break;
      case P::Middle: middle = t; break;
      case P::Family: c.family = t; c.has_name = true; break;
      case P::Email:
        for (const std::string& e : several(v)) {
          c.emails.push_back(e);
          c.kept.push_back(property("EMAIL", e));
        }
        break;
      case P::HomePhone: st.add_phone("home", v); break;
      case P::WorkPhone: st.add_phone("work", v); break;
      case P::MobilePhone: st.add_phone("mobile", v); break;
      case P::FaxPhone: st.add_phone("fax", v); break;
      case P::PagerPhone: st.add_phone("pager", v); break;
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
      case P::Notes: c.note = v; break;
      case P::Categories: add_categories(c, v); break;
      case P::Nickname: keep("NICKNAME"); break;
      case P::Organization: organization = t; break;
      case P::Department: department = t; break;
      case P::Title: keep("TITLE"); break;
      case P::WebPage: keep("URL"); break;
      case P::Birthday: birthday = t; break;
      case P::BirthYear: year = t; break;
      case P::BirthMonth: month = t; break;
      case P::BirthDay: day = t; break;
      case P::Other:
        if (!t.empty()) c.kept.push_back(property("X-KESTREL-CSV", v, {{"NAME", col.header}}));
        break;
      case P::Redundant: break;
    }
  }
  // Given "Ann", middle "B." and family "Lee" make "Ann B. Lee", but only when no full name was
  // read. The middle name has no field of its own and joins the given name below.
  if (c.full_name.empty()) c.full_name = joined({given, middle, c.family}, " ");
  c.given = joined({given, middle}, " ");
  // A department without an organisation gives ";Sales", which keeps it in the second component.
  if (!organization.empty() || !department.empty())
    c.kept.push_back(
        {"", "ORG", {}, vcard_escape(organization) + (department.empty() ? "" : ";" + vcard_escape(department))});
  // A birthday column wins over the separate parts and is kept as written.
  if (birthday.empty()) birthday = birth_date(year, month, day);
  if (!birthday.empty()) c.kept.push_back(property("BDAY", birthday));
  take_addresses(c, addresses);
  // Numbered phones come after the fixed columns, so they find home and work already taken where
  // those had values. They run in text order of their numbers.
  for (const auto& [n, phone] : phones) st.add_phone(phone.first, phone.second);
  st.finish();
  return c;
}

}  // namespace kestrel::tool
