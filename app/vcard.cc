/*
 * Reads vCards into contacts and writes contacts back as vCard 3.0 or 4.0. VcardReader joins
 * physical lines into content lines, parse_line() splits each one, and CardReader stores a
 * property twice: as it was, in `kept`, and through take() in the contact's fields. The contact's
 * `source` ties the two together, holding for a part the index in `kept` of the property that
 * filled it. write_vcard() walks `kept` in order and uses that link to choose between repeating a
 * line and building it from the fields. A reader is fed any number of pieces and then finished.
 */
#include "app/vcard.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "app/text_encoding.h"

namespace kestrel::app {

namespace {

// The bytes one output line may hold, its CRLF not counted.
constexpr size_t kFoldOctets = 75;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Takes off spaces only; tabs stay, unlike in blank_trimmed(). A value of nothing but spaces
// becomes "".
std::string trimmed_value(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

// A line break of any kind becomes the two characters "\n", since a raw one would end the content
// line. A break written as CRLF therefore comes back from vcard_unescape() as a single LF.
std::string vcard_escape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\' || c == ',' || c == ';') {
      out += '\\';
      out += c;
    } else if (c == '\r' || c == '\n') {
      // Skips the LF of a CRLF pair, so the pair gives one "\n" and not two.
      if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string vcard_unescape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it stands.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    char c = value[++i];
    out += (c == 'n' || c == 'N') ? '\n' : c;
  }
  return out;
}

// Splits at separators that are not escaped and leaves the escapes in the parts, so each part
// still has to be unescaped, once. "a\;b;c" gives "a\;b" and "c". There is at least one part, even
// for an empty value, so callers may use the first without a check.
std::vector<std::string> vcard_split(const std::string& value, char separator) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      parts.back() += value.substr(i, 2);
      ++i;
    } else if (value[i] == separator) {
      parts.emplace_back();
    } else {
      parts.back() += value[i];
    }
  }
  return parts;
}

// Cuts a content line into physical lines joined by CRLF and a blank. 200 ASCII bytes come out as
// 75, then a blank and 74, then a blank and 51. A line of exactly 75 bytes is left whole.
std::string vcard_fold(const std::string& line) {
  std::string out;
  size_t at = 0, room = kFoldOctets;
  while (line.size() - at > room) {
    // This byte would be the first of the next line. While it is a continuation byte the cut moves
    // back, so that no UTF-8 character is split between two lines.
    size_t cut = at + room;
    while (cut > at && continuation_byte(line[cut])) --cut;
    if (cut == at) cut = at + room;  // no character starts here: not UTF-8, cut anywhere
    out += line.substr(at, cut - at) + "\r\n ";
    at = cut;
    room = kFoldOctets - 1;  // the leading blank counts
  }
  return out + line.substr(at);
}

namespace {

// Escapes the parts before joining them, so a separator inside a part cannot be taken for one
// between parts. Empty parts keep their place: family "Doe" and given "Jo" give "Doe;Jo;;;".
std::string joined(const std::vector<std::string>& parts, char sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(1, sep) : "") + vcard_escape(parts[i]);
  return out;
}

// A telephone number as a tel: URI (vCard 4.0): its digits and a leading
// "+", the groups joined by "-", an extension as ";ext=".
std::string tel_uri(const std::string& number) {
  std::string main = number, ext;
  // Upper case is used for the search alone; upper() keeps the length, so the position also holds
  // in `number`. The 6 below is the length of " EXT. ". This is the form phone_number() produces,
  // so an extension survives reading and writing.
  size_t x = upper(number).find(" EXT. ");
  if (x != std::string::npos) {
    main = number.substr(0, x);
    ext = number.substr(x + 6);
  }
  std::string uri = "tel:";
  bool gap = false;
  for (char c : main) {
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '+') {
      // A run of other characters becomes one "-", and none is written before the first digit,
      // where the URI is still the four characters "tel:". "(555) 12 ext. 34" gives
      // "tel:555-12;ext=34".
      if (gap && uri.size() > 4) uri += '-';
      uri += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return ext.empty() ? uri : uri + ";ext=" + ext;
}

// The line of one part written from the fields; "" when the part is empty.
std::string part_line(const Contact& c, CardPart part, bool v4) {
  switch (part) {
    case CardPart::FullName:
      return "FN:" + vcard_escape(c.full_name);
    case CardPart::Name:
      return "N:" + joined({c.family, c.given, "", "", ""}, ';');
    case CardPart::Address: {
      std::vector<std::string> adr = {c.po_box, c.extended, c.street, c.locality, c.region, c.postal, c.country};
      // An address with all seven fields empty gives no line, where joining them would give
      // "ADR:;;;;;;".
      if (std::all_of(adr.begin(), adr.end(), [](const std::string& s) { return s.empty(); })) return "";
      return "ADR:" + joined(adr, ';');
    }
    case CardPart::HomePhone:
    case CardPart::WorkPhone: {
      bool home = part == CardPart::HomePhone;
      const std::string& number = home ? c.home_phone : c.work_phone;
      if (number.empty()) return "";
      // Version 4.0 gets the number reduced to a URI; 3.0 gets it as text, with its spaces and
      // brackets.
      if (v4) return std::string("TEL;VALUE=uri;TYPE=") + (home ? "home" : "work") + ":" + tel_uri(number);
      return std::string("TEL;TYPE=") + (home ? "HOME" : "WORK") + ":" + vcard_escape(number);
    }
    case CardPart::Categories:
      return c.categories.empty() ? "" : "CATEGORIES:" + joined(c.categories, ',');
    case CardPart::Note:
      return c.note.empty() ? "" : "NOTE:" + vcard_escape(c.note);
  }
  return "";
}

bool needs_quotes(const std::string& v) {
  // Parameter values are kept as they were read, so one that already has its quotes must not get a
  // second pair. A comma alone calls for no quotes, as it separates the values of a list such as
  // HOME,VOICE.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return false;
  return v.find_first_of(":;") != std::string::npos;
}

}  // namespace

std::string kept_line(const KeptProperty& p) {
  std::string line = p.group.empty() ? p.name : p.group + "." + p.name;
  for (const auto& [name, value] : p.params) {
    line += ';';
    // A parameter without a name is written as its bare value.
    if (!name.empty()) line += name + "=";
    line += needs_quotes(value) ? "\"" + value + "\"" : value;
  }
  return line + ":" + p.value;
}

std::string write_vcard(const Contact& c, const std::string& version) {
  // Any version other than "4.0" is written as 3.0.
  bool v4 = version == "4.0";
  std::vector<std::string> lines = {"BEGIN:VCARD", "VERSION:" + std::string(v4 ? "4.0" : "3.0")};
  std::array<bool, kCardParts> written{};
  bool uid_written = false;
  for (size_t i = 0; i < c.kept.size(); ++i) {
    const KeptProperty& p = c.kept[i];
    if (p.name == "UID") {
      // The contact's uid rules: its value goes into the first UID property, which keeps its group
      // and parameters. Further UID lines are dropped, and all of them when the contact has no
      // uid.
      if (uid_written || c.uid.empty()) continue;
      KeptProperty with_uid = p;
      with_uid.value = vcard_escape(c.uid);
      lines.push_back(kept_line(with_uid));
      uid_written = true;
      continue;
    }
    // Looks for the part this property filled; -1 means it filled none, as with a second address
    // or an e-mail. `source` holds positions in `kept`, so entries of `kept` cannot be moved or
    // removed without adjusting it.
    int filled = -1;
    for (size_t k = 0; k < kCardParts; ++k)
      if (c.source[k] == static_cast<int>(i)) filled = static_cast<int>(k);
    // A property that filled no part, or whose part is marked in `as_kept`, is repeated as it was
    // read. Otherwise the line is built afresh from the fields, without the group and parameters
    // of the old one.
    if (filled < 0 || c.as_kept[static_cast<size_t>(filled)]) {
      lines.push_back(kept_line(p));
    } else {
      std::string line = part_line(c, static_cast<CardPart>(filled), v4);
      // A part emptied since it was read gives no line, which removes the property from the card.
      if (!line.empty()) lines.push_back(line);
    }
    // Marks the part as dealt with, so that the loop at the end does not write it a second time.
    if (filled >= 0) written[static_cast<size_t>(filled)] = true;
  }
  // No kept UID took the value, so it goes in right after BEGIN and VERSION, the first two lines.
  if (!uid_written && !c.uid.empty()) lines.insert(lines.begin() + 2, "UID:" + vcard_escape(c.uid));
  for (size_t k = 0; k < kCardParts; ++k) {
    if (written[k]) continue;
    std::string line = part_line(c, static_cast<CardPart>(k), v4);
    // FN and N are written always: the card needs them.
    if (!line.empty() || k <= static_cast<size_t>(CardPart::Name)) lines.push_back(line);
  }
  lines.push_back("END:VCARD");
  std::string out;
  for (const std::string& l : lines) out += vcard_fold(l) + "\r\n";
  return out;
}

namespace {

// One content line: [group "."] name *(";" param) ":" value.
struct ContentLine {
  std::string group;               // as written, "" when none
  std::string name;                // upper case, without group
  std::vector<std::pair<std::string, std::string>> params;  // names upper case, values as written
  std::vector<std::string> types;  // TYPE values and bare parameters, upper case
  std::string value;               // still escaped (and quoted-printable when `qp`)
  bool qp = false;                 // ENCODING=QUOTED-PRINTABLE (vCard 2.1)
  std::string charset;             // CHARSET=, upper case
  std::string value_type;          // VALUE=, upper case
};

// Searches the raw text before the colon, as a line may have to be joined with the next before it
// can be parsed.
bool qp_parameter(const std::string& raw) { return upper(raw).find("QUOTED-PRINTABLE") != std::string::npos; }

void add_parameter(ContentLine& l, const std::string& param) {
  size_t eq = param.find('=');
  if (eq == std::string::npos)
    l.params.emplace_back("TYPE", param);  // vCard 2.1's bare type
  else
    l.params.emplace_back(upper(param.substr(0, eq)), param.substr(eq + 1));
  // A bare parameter such as HOME in "TEL;HOME:555" has been stored as a TYPE above and counts as
  // a type here. QUOTED-PRINTABLE may also come bare, and then switches on the decoding.
  if (eq == std::string::npos) {
    l.types.push_back(upper(param));
    if (upper(param) == "QUOTED-PRINTABLE") l.qp = true;
    return;
  }
  std::string key = upper(param.substr(0, eq));
  std::string values = param.substr(eq + 1);
  // The quotes go before the comparisons and the split, so TYPE="home,work" gives the types HOME
  // and WORK. The copy in `params` keeps them for writing.
  values.erase(std::remove(values.begin(), values.end(), '"'), values.end());
  if (key == "ENCODING") l.qp = upper(values) == "QUOTED-PRINTABLE";
  if (key == "CHARSET") l.charset = upper(values);
  if (key == "VALUE") l.value_type = upper(values);
  if (key != "TYPE") return;
  size_t start = 0;
  // `start` passes the size only after the last piece, which ends the loop; empty pieces, as in
  // "HOME,,VOICE", are skipped.
  while (start <= values.size()) {
    size_t comma = values.find(',', start);
    if (comma == std::string::npos) comma = values.size();
    std::string v = values.substr(start, comma - start);
    if (!v.empty()) l.types.push_back(upper(v));
    start = comma + 1;
  }
}

// The end of the name and parameters: the first colon outside quotes.
size_t name_end(const std::string& raw) {
  // Without the quote test, a colon inside a quoted parameter value would be taken for the start
  // of the property's value.
  bool quoted = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '"') quoted = !quoted;
    if (raw[i] == ':' && !quoted) return i;
  }
  return std::string::npos;
}

bool parse_line(const std::string& raw, ContentLine& l) {
  size_t colon = name_end(raw);
  if (colon == std::string::npos) return false;
  l.value = raw.substr(colon + 1);
  std::vector<std::string> parts;
  std::string part;
  bool quoted = false;
  // Splits the text before the colon at semicolons outside quotes. "item1.TEL;TYPE=home:555" gives
  // the name part "item1.TEL", the parameter "TYPE=home" and the value "555".
  for (size_t i = 0; i < colon; ++i) {
    if (raw[i] == '"') quoted = !quoted;
    if (raw[i] == ';' && !quoted) {
      parts.push_back(part);
      part.clear();
    } else {
      part += raw[i];
    }
  }
  parts.push_back(part);
  std::string name = parts[0];
  // The last dot ends the group, so a group may itself contain dots.
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    l.group = name.substr(0, dot);
    name = name.substr(dot + 1);
  }
  l.name = upper(name);
  for (size_t i = 1; i < parts.size(); ++i) add_parameter(l, parts[i]);
  // A line with a colon but no name, such as ":x", is refused like one without a colon.
  return !l.name.empty();
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The octets of a part (still escaped), decoded from quoted-printable and
// from its CHARSET into UTF-8. Text that is not quoted-printable was
// decoded with the whole input already.
std::string octets(const ContentLine& l, const std::string& part) {
  if (!l.qp) return part;
  std::string out;
  for (size_t i = 0; i < part.size(); ++i) {
    // "=" needs two hex digits after it: "=C3=A9" gives the bytes C3 A9. Anything else after it
    // leaves the "=" as text, so broken input is kept and not lost.
    if (part[i] == '=' && i + 2 < part.size() && hex_digit(part[i + 1]) >= 0 && hex_digit(part[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(part[i + 1]) * 16 + hex_digit(part[i + 2]));
      i += 2;
    } else {
      out += part[i];
    }
  }
  // Without a CHARSET the decoded bytes are taken as UTF-8. Named charsets other than these and
  // the two Latin-1 names are read as Windows-1252.
  if (l.charset.empty() || l.charset == "UTF-8" || l.charset == "US-ASCII") return out;
  Encoding e = Encoding::Windows1252;
  if (l.charset == "ISO-8859-1" || l.charset == "LATIN1") e = Encoding::Latin1;
  return single_byte_to_utf8(out, e, nullptr);
}

// Quoted-printable is undone first, since the backslashes of the vCard escapes may themselves be
// encoded: "=5C=2C" becomes "\," and then ",".
std::string text(const ContentLine& l, const std::string& part) { return vcard_unescape(octets(l, part)); }

bool has_type(const ContentLine& l, const char* type) {
  return std::find(l.types.begin(), l.types.end(), type) != l.types.end();
}

// Parts are split off before they are decoded, so an encoded semicolon, "=3B", stays inside its
// part. A part the line does not have reads as "".
std::string part(const ContentLine& l, const std::vector<std::string>& parts, size_t i) {
  return i < parts.size() ? text(l, parts[i]) : "";
}

// Names a property in reports, for instance "TEL;TYPE=CELL,VOICE". finish_card() searches for text
// built with it, so the form must be the same in both places.
std::string described(const ContentLine& l) {
  std::string s = l.name;
  for (size_t i = 0; i < l.types.size(); ++i) s += (i ? "," : ";TYPE=") + l.types[i];
  return s;
}

// A telephone number given as a tel: URI (vCard 4.0): the number, with an
// extension as " ext. N"; other URI parameters are left out.
std::string phone_number(const ContentLine& l) {
  std::string v = text(l, l.value);
  // Without VALUE=uri or a "tel:" prefix the text is the number. Otherwise "tel:+1-555;ext=34"
  // becomes "+1-555 ext. 34", the form tel_uri() turns back.
  if (l.value_type != "URI" && upper(v.substr(0, 4)) != "TEL:") return v;
  if (upper(v.substr(0, 4)) == "TEL:") v.erase(0, 4);
  std::vector<std::string> params = vcard_split(v, ';');
  std::string number = params[0];
  for (size_t i = 1; i < params.size(); ++i)
    if (upper(params[i].substr(0, 4)) == "EXT=") number += " ext. " + params[i].substr(4);
  return number;
}

// The per-card state of the reader beyond the contact itself.
struct CardState {
  bool have_adr = false;
  int property = -1;          // the index in `kept` of the property being taken
  int other_voice = -1;       // the first voice number that is neither home nor work
  std::string other_value, other_described;
};

void set_source(Contact& c, CardPart part, int property) { c.source[static_cast<size_t>(part)] = property; }

// Gives a number to the home or work field, whichever its types name and is still empty. A number
// without a telling type takes the first empty one, home before work. The rest are listed in
// `ignored`, though they remain in `kept` and are written back.
void take_phone(Contact& c, const ContentLine& l, CardState& st) {
  // A fax, pager or modem number is no telephone to call.
  bool speech = !has_type(l, "FAX") && !has_type(l, "PAGER") && !has_type(l, "MODEM") && !has_type(l, "BBS");
  bool home = speech && has_type(l, "HOME"), work = speech && has_type(l, "WORK");
  // True as well for a number with no types at all, so "TEL:555" can fill a field.
  bool plain = std::all_of(l.types.begin(), l.types.end(), [](const std::string& t) {
    return t == "VOICE" || t == "PREF" || t == "QUOTED-PRINTABLE" || t == "8BIT";
  });
  std::string value = phone_number(l);
  if (home && c.home_phone.empty()) {
    c.home_phone = value;
    set_source(c, CardPart::HomePhone, st.property);
  } else if (work && c.work_phone.empty()) {
    c.work_phone = value;
    set_source(c, CardPart::WorkPhone, st.property);
  } else if (plain && c.home_phone.empty()) {
    c.home_phone = value;
    set_source(c, CardPart::HomePhone, st.property);
  } else if (plain && c.work_phone.empty()) {
    c.work_phone = value;
    set_source(c, CardPart::WorkPhone, st.property);
  } else {
    // Only the first mobile or similar number is remembered. It is still listed as ignored below,
    // because a home number may follow later in the card; finish_card() takes the entry out if
    // none does.
    if (speech && !home && !work && st.other_voice < 0 && !value.empty()) {
      st.other_voice = st.property;
      st.other_value = value;
      st.other_described = described(l);
    }
    c.ignored.push_back(described(l) + " \"" + value + "\"");
  }
}

// At the card's end: a card with no home number gives the home field its
// first other voice number (a mobile).
void finish_card(Contact& c, const CardState& st) {
  if (!c.home_phone.empty() || st.other_voice < 0) return;
  c.home_phone = st.other_value;
  c.home_taken_from = st.other_described;
  // With the source set to that property, write_vcard() puts the home number in its place in the
  // card.
  set_source(c, CardPart::HomePhone, st.other_voice);
  std::string said = st.other_described + " \"" + st.other_value + "\"";
  // Must be built exactly as take_phone() builds it, or the entry is not found. One entry is
  // erased, so a second identical number stays listed.
  auto it = std::find(c.ignored.begin(), c.ignored.end(), said);
  if (it != c.ignored.end()) c.ignored.erase(it);
}

// Puts one property into the contact.
void take(Contact& c, const ContentLine& l, CardState& st) {
  if (l.name == "FN") {
    // A later FN replaces an earlier one, and so does a later N; the source moves along, so the
    // earlier line is then written as it was kept.
    c.full_name = text(l, l.value);
    set_source(c, CardPart::FullName, st.property);
  } else if (l.name == "N") {
    // Of the name's components the first two are taken, family and given.
    auto parts = vcard_split(l.value, ';');
    c.has_name = true;
    c.family = part(l, parts, 0);
    c.given = part(l, parts, 1);
    set_source(c, CardPart::Name, st.property);
  } else if (l.name == "ADR" && !st.have_adr) {
    auto parts = vcard_split(l.value, ';');
    c.po_box = part(l, parts, 0);
    c.extended = part(l, parts, 1);
    c.street = part(l, parts, 2);
    c.locality = part(l, parts, 3);
    c.region = part(l, parts, 4);
    c.postal = part(l, parts, 5);
    c.country = part(l, parts, 6);
    st.have_adr = true;
    // From now on another address falls through to the last branch and is listed as ignored.
    // `have_adr` decides this and not the fields, which may all be empty.
    set_source(c, CardPart::Address, st.property);
  } else if (l.name == "TEL") {
    take_phone(c, l, st);
  } else if (l.name == "EMAIL") {
    if (!trimmed_value(text(l, l.value)).empty()) c.emails.push_back(trimmed_value(text(l, l.value)));
  } else if (l.name == "CATEGORIES" && c.source[static_cast<size_t>(CardPart::Categories)] < 0) {
    // An empty category keeps the place of a blank one before the next.
    for (const std::string& p : vcard_split(l.value, ',')) c.categories.push_back(text(l, p));
    while (!c.categories.empty() && trimmed_value(c.categories.back()).empty()) c.categories.pop_back();
    // Set even when every category was blank, so a second CATEGORIES line is not merged into the
    // first.
    set_source(c, CardPart::Categories, st.property);
  } else if (l.name == "NOTE" && c.source[static_cast<size_t>(CardPart::Note)] < 0) {
    c.note = text(l, l.value);
    set_source(c, CardPart::Note, st.property);
  } else if (l.name == "UID") {
    // The first UID that is not blank counts; others are passed over without an entry in
    // `ignored`.
    if (c.uid.empty()) c.uid = trimmed_value(text(l, l.value));
  } else if (l.name != "VERSION" && l.name != "PRODID" && l.name != "REV") {
    // VERSION, PRODID and REV are not worth a report. What else arrives here is listed, with "
    // (another)" when the same kind of property was already taken.
    c.ignored.push_back(described(l) + (l.name == "ADR" || l.name == "NOTE" || l.name == "CATEGORIES" ? " (another)" : ""));
  }
}

// The property as it is kept: a quoted-printable value decoded into UTF-8
// text escaped as vCard 3.0 escapes it, without the parameters that
// described its old encoding.
KeptProperty kept_property(const ContentLine& l) {
  KeptProperty p{l.group, l.name, {}, l.value};
  if (l.qp) {
    std::string decoded = octets(l, l.value), escaped;
    // Turns line breaks that were encoded into "\n", CRLF into one, because a raw break would
    // split the kept property when it is written.
    for (size_t i = 0; i < decoded.size(); ++i) {
      if (decoded[i] == '\r' || decoded[i] == '\n') {
        if (decoded[i] == '\r' && i + 1 < decoded.size() && decoded[i + 1] == '\n') ++i;
        escaped += "\\n";
      } else {
        escaped += decoded[i];
      }
    }
    p.value = escaped;
  }
  for (const auto& [name, value] : l.params) {
    std::string v = upper(value);
    // CHARSET goes in every case, as the text is UTF-8 by now. ENCODING and the QUOTED-PRINTABLE
    // type go only when the value was decoded; other encodings still describe theirs.
    if (name == "CHARSET" || (l.qp && (name == "ENCODING" || (name == "TYPE" && v == "QUOTED-PRINTABLE")))) continue;
    p.params.emplace_back(name, value);
  }
  return p;
}

std::string blank_trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

bool parse_property(const std::string& line, KeptProperty& p) {
  ContentLine l;
  // `p` is left alone when the line cannot be parsed.
  if (!parse_line(line, l)) return false;
  p = kept_property(l);
  return true;
}

namespace {

// The reader's state between content lines.
struct CardReader {
  std::vector<std::string>& problems;
  const std::function<void(Contact&)>& each;
  Contact current;
  bool inside = false;
  CardState card;
  int begun = 0;
  std::string version = "3.0";

  void line(int number, const std::string& raw) {
    ContentLine l;
    std::string where = "line " + std::to_string(number) + ": ";
    if (!parse_line(raw, l)) {
      problems.push_back(where + "not a vCard line");
      return;
    }
    std::string value = upper(blank_trimmed(l.value));
    if (l.name == "BEGIN" && value == "VCARD") {
      if (inside) problems.push_back(where + "BEGIN:VCARD inside a vCard");
      // The unfinished card is handed over with what it has before a new one begins, so a missing
      // END loses no contact.
      if (inside) end_card();
      current = Contact{};
      inside = true;
      card = CardState{};
      begun = number;
      version = "3.0";
    } else if (l.name == "END" && value == "VCARD") {
      if (!inside) problems.push_back(where + "END:VCARD without BEGIN:VCARD");
      if (inside) end_card();
      inside = false;
    } else if (!inside) {
      problems.push_back(where + "outside BEGIN:VCARD and END:VCARD");
    } else if (l.name == "VERSION") {
      // Only "2.1" has an effect, on how folded lines are joined, so an unknown version behaves as
      // 3.0. The line is not put into `kept`; write_vcard() writes its own.
      version = value;
      if (value != "2.1" && value != "3.0" && value != "4.0")
        problems.push_back(where + "VERSION:" + l.value + ", read as 3.0");
    } else {
      Contact& c = current;
      // The property goes into `kept` before take() runs, so that `card.property` is its index
      // there when it is recorded as a source.
      c.kept.push_back(kept_property(l));
      card.property = static_cast<int>(c.kept.size()) - 1;
      take(c, l, card);
    }
  }
  void end_card() {
    finish_card(current, card);
    // The callback may move the contact out, as the one in parse_vcards() does; the fresh one
    // afterwards keeps the reader usable. `inside` is left to the caller.
    each(current);
    current = Contact{};
  }
};

}  // namespace

VcardParse parse_vcards(const std::string& text) {
  VcardParse result;
  read_vcards(text, [&](Contact& c) { result.contacts.push_back(std::move(c)); }, result.problems);
  return result;
}

// The reader's state between pieces: the content line being joined, and
// the start of a physical line whose end has not come yet.
// It holds its own copy of the caller's function, which may have been a
// temporary.
struct VcardReader::State {
  // The reader refers to the member `each` and not to the argument `f`, so it uses the copy. Since
  // the state refers to itself, it must stay at one address.
  State(const std::function<void(Contact&)>& f, std::vector<std::string>& problems) : each(f), reader{problems, each} {}
  std::function<void(Contact&)> each;
  CardReader reader;
  std::string pending, partial;
  int pending_number = 0, number = 0;
};

VcardReader::VcardReader(const std::function<void(Contact&)>& each, std::vector<std::string>& problems)
    : state_(std::make_unique<State>(each, problems)) {}

VcardReader::~VcardReader() = default;

// Physical lines are joined into content lines: a line that starts with a
// blank or tab continues the one before (vCard 2.1 keeps that blank, 3.0
// and 4.0 drop it), and a quoted-printable value that ends in "=" (a soft
// line break) continues on the next line whatever it starts with.
void VcardReader::physical_line(std::string physical) {
  State& st = *state_;
  // The CR is taken off here, when the line is whole, and so also goes when a piece ended between
  // CR and LF.
  if (!physical.empty() && physical.back() == '\r') physical.pop_back();
  ++st.number;
  size_t colon = name_end(st.pending);
  // A final "=" alone is not enough, as base64 values end in it too; the parameters must name
  // quoted-printable.
  bool soft_break = !st.pending.empty() && st.pending.back() == '=' && colon != std::string::npos &&
                    qp_parameter(st.pending.substr(0, colon));
  if (soft_break) {
    // The "=" goes and the next line is added as it is, blanks included: "ab=" and "cd" give
    // "abcd". An empty line also ends the soft break.
    st.pending.pop_back();
    st.pending += physical;
  } else if (!physical.empty() && (physical[0] == ' ' || physical[0] == '\t') && !st.pending.empty()) {
    // The version is known by now, because the VERSION line was handed on when the property after
    // it began.
    st.pending += st.reader.inside && st.reader.version == "2.1" ? physical : physical.substr(1);
  } else if (!physical.empty()) {
    // A content line is complete only when the next one starts. It is reported under the number of
    // its first physical line, and empty lines neither end nor extend it.
    if (!st.pending.empty()) st.reader.line(st.pending_number, st.pending);
    st.pending = std::move(physical);
    st.pending_number = st.number;
  }
}

void VcardReader::feed(std::string_view text) {
  State& st = *state_;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      // The rest of the piece has no line end yet and waits for the next feed() or for finish().
      st.partial.append(text.substr(at));
      return;
    }
    std::string physical = std::move(st.partial);
    st.partial.clear();
    physical.append(text.substr(at, end - at));
    at = end + 1;
    physical_line(std::move(physical));
  }
}

void VcardReader::finish() {
  State& st = *state_;
  // The last line may lack its line end. It goes through physical_line() like the others, since it
  // may continue the one before.
  if (!st.partial.empty()) physical_line(std::move(st.partial));
  st.partial.clear();
  // The last content line, normally END:VCARD, is still waiting here. It must be read before
  // `inside` is tested, or a complete card would be reported as unfinished.
  if (!st.pending.empty()) st.reader.line(st.pending_number, st.pending);
  st.pending.clear();
  if (st.reader.inside) {
    st.reader.problems.push_back("line " + std::to_string(st.reader.begun) + ": vCard without END:VCARD");
    // A card cut off by the end of the input is still given to the callback, along with the
    // problem.
    st.reader.end_card();
  }
}

void read_vcards(const std::string& text, const std::function<void(Contact&)>& each,
                 std::vector<std::string>& problems) {
  VcardReader reader(each, problems);
  reader.feed(text);
  reader.finish();
}

}  // namespace kestrel::app
