/*
 * Turns a contact into vCard 3.0 text and reads such text back into contacts. Writing escapes each
 * value, joins the parts of structured ones, and folds the finished lines last. Reading runs the
 * other way: lines are unfolded, cut into name, types and value, and only then split and
 * unescaped, because an escaped separator must still be recognisable when the value is split.
 * Input that does not fit does not stop the reader: trouble with lines and card structure goes to
 * the result's problems with a line number, properties without a place to the contact's ignored
 * list.
 */
#include "tools/kestrel_vcard.h"

#include <algorithm>
#include <cctype>

namespace kestrel::tool {

namespace {

// Counts bytes, not characters, and leaves out the line break itself.
constexpr size_t kFoldOctets = 75;

std::string upper(std::string s) {
  // The cast matters: toupper is undefined for the negative values that UTF-8 bytes have where
  // char is signed.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trimmed_value(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// True for UTF-8 bytes of the form 10xxxxxx, which belong to a character begun earlier; é is C3
// A9, and only A9 matches.
bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string vcard_escape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\' || c == ',' || c == ';') {
      out += '\\';
      out += c;
    } else if (c == '\r' || c == '\n') {
      // CR LF is one line break, so its LF is skipped here; a lone CR or LF also becomes one \n.
      // Reading gives back LF for each of them.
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
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    char c = value[++i];
    out += (c == 'n' || c == 'N') ? '\n' : c;
  }
  return out;
}

// Splits at unescaped separators and leaves the escapes in the parts, so the caller unescapes each
// part afterwards. "Smith\;Co;Ann" gives "Smith\;Co" and "Ann". An empty value gives one empty
// part, not none.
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

// Breaks a line into pieces joined by CR LF and a blank. The cut moves back to the start of a
// UTF-8 character so that none is torn apart. 160 ASCII bytes are cut into 75, 74 and 11, which
// makes physical lines of 75, 75 and 12 with their leading blanks.
std::string vcard_fold(const std::string& line) {
  std::string out;
  size_t at = 0, room = kFoldOctets;
  while (line.size() - at > room) {
    size_t cut = at + room;
    while (cut > at && continuation_byte(line[cut])) --cut;
    if (cut == at) cut = at + room;  // no character starts here: not UTF-8, cut anywhere
    out += line.substr(at, cut - at) + "\r\n ";
    at = cut;
    room = kFoldOctets - 1;  // the leading blank counts
  }
  return out + line.substr(at);
}

std::string write_vcard(const Contact& c) {
  std::vector<std::string> lines = {"BEGIN:VCARD", "VERSION:3.0"};
  auto text = [&](const std::string& name, const std::string& value) {
    lines.push_back(name + ":" + vcard_escape(value));
  };
  // Escapes each part before joining, so a separator inside a part cannot be mistaken for one
  // between parts.
  auto joined = [](const std::vector<std::string>& parts, char sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(1, sep) : "") + vcard_escape(parts[i]);
    return out;
  };
  text("FN", c.full_name);
  lines.push_back("N:" + joined({c.family, c.given, "", "", ""}, ';'));
  // The order is fixed, and take() reads the parts back by position. Empty parts keep their place:
  // a city alone is written as ADR:;;;City;;;.
  std::vector<std::string> adr = {c.po_box, c.extended, c.street, c.locality, c.region, c.postal, c.country};
  if (std::any_of(adr.begin(), adr.end(), [](const std::string& s) { return !s.empty(); }))
    lines.push_back("ADR:" + joined(adr, ';'));
  if (!c.home_phone.empty()) text("TEL;TYPE=HOME", c.home_phone);
  if (!c.work_phone.empty()) text("TEL;TYPE=WORK", c.work_phone);
  if (!c.categories.empty()) lines.push_back("CATEGORIES:" + joined(c.categories, ','));
  if (!c.note.empty()) text("NOTE", c.note);
  lines.push_back("END:VCARD");
  std::string out;
  for (const std::string& l : lines) out += vcard_fold(l) + "\r\n";
  return out;
}

namespace {

// One content line: [group "."] name *(";" param) ":" value.
struct ContentLine {
  std::string name;                // upper case, without group
  std::vector<std::string> types;  // TYPE values and bare parameters, upper case
  std::string value;               // still escaped
};

// Splits the text into unfolded lines, each with the number of its first
// physical line.
std::vector<std::pair<int, std::string>> unfold(const std::string& text) {
  std::vector<std::pair<int, std::string>> lines;
  int number = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string physical = text.substr(at, end - at);
    if (!physical.empty() && physical.back() == '\r') physical.pop_back();
    ++number;
    at = end + 1;
    if (!physical.empty() && (physical[0] == ' ' || physical[0] == '\t') && !lines.empty()) {
      // Only the one leading blank or tab belongs to the fold; any further ones are text. Joining
      // bytes also restores a character that another program's fold had split.
      lines.back().second += physical.substr(1);
    } else if (!physical.empty()) {
      lines.emplace_back(number, physical);
    }
  }
  return lines;
}

// Takes TYPE=home,work as well as the bare form ;HOME; other named parameters are dropped. Quotes
// are removed after the split at commas, so TYPE="home,work" also gives HOME and WORK.
void add_types(ContentLine& l, const std::string& param) {
  size_t eq = param.find('=');
  if (eq == std::string::npos) {
    l.types.push_back(upper(param));
    return;
  }
  if (upper(param.substr(0, eq)) != "TYPE") return;
  std::string values = param.substr(eq + 1);
  size_t start = 0;
  while (start <= values.size()) {
    size_t comma = values.find(',', start);
    if (comma == std::string::npos) comma = values.size();
    std::string v = values.substr(start, comma - start);
    v.erase(std::remove(v.begin(), v.end(), '"'), v.end());
    if (!v.empty()) l.types.push_back(upper(v));
    start = comma + 1;
  }
}

// Returns false when no colon stands outside quotes or the name is empty. A group prefix is
// dropped: item1.TEL is read as TEL.
bool parse_line(const std::string& raw, ContentLine& l) {
  // The name and parameters end at the first colon outside quotes.
  size_t colon = std::string::npos;
  bool quoted = false;
  for (size_t i = 0; i < raw.size() && colon == std::string::npos; ++i) {
    if (raw[i] == '"') quoted = !quoted;
    if (raw[i] == ':' && !quoted) colon = i;
  }
  if (colon == std::string::npos) return false;
  l.value = raw.substr(colon + 1);
  std::vector<std::string> parts;
  std::string part;
  quoted = false;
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
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name = name.substr(dot + 1);
  l.name = upper(name);
  for (size_t i = 1; i < parts.size(); ++i) add_types(l, parts[i]);
  return !l.name.empty();
}

// The type must be given in upper case, as add_types() stores them.
bool has_type(const ContentLine& l, const char* type) {
  return std::find(l.types.begin(), l.types.end(), type) != l.types.end();
}

// A part that was left out counts as empty, so N:Smith gives an empty given name.
std::string part(const std::vector<std::string>& parts, size_t i) {
  return i < parts.size() ? vcard_unescape(parts[i]) : "";
}

std::string described(const ContentLine& l) {
  std::string s = l.name;
  for (size_t i = 0; i < l.types.size(); ++i) s += (i ? "," : ";TYPE=") + l.types[i];
  return s;
}

// Puts one property into the contact.
void take(Contact& c, const ContentLine& l, bool& have_adr) {
  if (l.name == "FN") {
    c.full_name = vcard_unescape(l.value);
  } else if (l.name == "N") {
    auto parts = vcard_split(l.value, ';');
    c.family = part(parts, 0);
    c.given = part(parts, 1);
  } else if (l.name == "ADR" && !have_adr) {
    auto parts = vcard_split(l.value, ';');
    c.po_box = part(parts, 0);
    c.extended = part(parts, 1);
    c.street = part(parts, 2);
    c.locality = part(parts, 3);
    c.region = part(parts, 4);
    c.postal = part(parts, 5);
    c.country = part(parts, 6);
    have_adr = true;
  } else if (l.name == "TEL") {
    // A fax, pager or modem number is no telephone to call.
    bool speech = !has_type(l, "FAX") && !has_type(l, "PAGER") && !has_type(l, "MODEM") && !has_type(l, "BBS");
    bool home = speech && has_type(l, "HOME"), work = speech && has_type(l, "WORK");
    // Also true without any types. Such a number fills the home phone first, then the work phone;
    // a third one is ignored. A type like CELL makes it false, so that number is ignored too.
    bool plain =
        std::all_of(l.types.begin(), l.types.end(), [](const std::string& t) { return t == "VOICE" || t == "PREF"; });
    std::string value = vcard_unescape(l.value);
    // A number typed both HOME and WORK goes to the home phone if that is free, otherwise to the
    // work phone.
    if (home && c.home_phone.empty()) {
      c.home_phone = value;
    } else if (work && c.work_phone.empty()) {
      c.work_phone = value;
    } else if (plain && c.home_phone.empty()) {
      c.home_phone = value;
    } else if (plain && c.work_phone.empty()) {
      c.work_phone = value;
    } else {
      c.ignored.push_back(described(l));
    }
  } else if (l.name == "CATEGORIES") {
    for (const std::string& p : vcard_split(l.value, ','))
      if (!p.empty()) c.categories.push_back(vcard_unescape(p));
  } else if (l.name == "NOTE" && c.note.empty()) {
    // The first note with text is kept; a later one falls through to the last branch and is
    // reported as another.
    c.note = vcard_unescape(l.value);
  } else if (l.name != "VERSION" && l.name != "PRODID" && l.name != "UID" && l.name != "REV") {
    c.ignored.push_back(described(l) + (l.name == "ADR" || l.name == "NOTE" ? " (another)" : ""));
  }
}

}  // namespace

VcardParse parse_vcards(const std::string& text) {
  VcardParse result;
  bool inside = false, have_adr = false;
  int begun = 0;
  for (const auto& [number, raw] : unfold(text)) {
    ContentLine l;
    std::string where = "line " + std::to_string(number) + ": ";
    if (!parse_line(raw, l)) {
      result.problems.push_back(where + "not a vCard line");
      continue;
    }
    std::string value = upper(l.value);
    if (l.name == "BEGIN" && value == "VCARD") {
      if (inside) result.problems.push_back(where + "BEGIN:VCARD inside a vCard");
      // A card begun inside another starts a new contact; the earlier one stays with what it had
      // so far.
      result.contacts.emplace_back();
      inside = true;
      have_adr = false;
      begun = number;
    } else if (l.name == "END" && value == "VCARD") {
      if (!inside) result.problems.push_back(where + "END:VCARD without BEGIN:VCARD");
      inside = false;
    } else if (!inside) {
      result.problems.push_back(where + "outside BEGIN:VCARD and END:VCARD");
    } else if (l.name == "VERSION" && trimmed_value(l.value) != "3.0") {
      // Only reported: the card's other lines are still read by the same rules.
      result.problems.push_back(where + "VERSION:" + l.value + ", read as 3.0");
    } else {
      take(result.contacts.back(), l, have_adr);
    }
  }
  // The unfinished card's contact stays in the result; the problem names the line of its BEGIN.
  if (inside) result.problems.push_back("line " + std::to_string(begun) + ": vCard without END:VCARD");
  return result;
}

}  // namespace kestrel::tool
