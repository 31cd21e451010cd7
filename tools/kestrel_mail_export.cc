// The LDIF, alias and webmail contacts exports (kestrel_mail_contact.h).
#include <cctype>

#include "app/address_search.h"
#include "platform/transliteration.h"
#include "tools/kestrel_mail_contact.h"

namespace kestrel::tool {

namespace {

// Three bytes make 24 bits, written as four digits of 6 bits from the top down. One or two bytes
// left over are padded with '=': "Man" gives "TWFu", "Ma" gives "TWE=" and "M" gives "TQ==".
std::string base64(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap round for input shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16 |
                 static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8 | static_cast<uint8_t>(bytes[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += digits[(v >> k) & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Whether a value can stand after "name: " as it is. A blank at the end also forces base64, since
// readers may drop it, and so does a line break, which would otherwise end the value early.
bool ldif_safe(const std::string& v) {
  if (v.empty()) return true;
  if (v[0] == ' ' || v[0] == ':' || v[0] == '<' || v.back() == ' ') return false;
  for (char c : v) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || u == '\r' || u == '\n' || u == 0) return false;
  }
  return true;
}

// An empty value writes no line at all, so ldif_entry() can pass each field without testing it.
void ldif_line(std::string& out, const char* name, const std::string& value) {
  if (value.empty()) return;
  out += name;
  out += ldif_safe(value) ? ": " + value : ":: " + base64(value);
  out += '\n';
}

// A DN's attribute value with its special characters escaped (RFC 4514).
std::string dn_value(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    // '#' needs the backslash only in first place and a blank only at either end; the other
    // characters need it anywhere: "Diaz, Ana" becomes "Diaz\, Ana".
    if (c == ',' || c == '+' || c == '"' || c == '\\' || c == '<' || c == '>' || c == ';' || c == '=' ||
        (i == 0 && (c == '#' || c == ' ')) || (i + 1 == v.size() && c == ' '))
      out += '\\';
    out += c;
  }
  return out;
}

// The trim takes off the joining blank when one of the two names is missing; with no name at all
// the result is empty, which alias_lines() allows for.
std::string display_name(const MailContact& m) {
  return m.card.full_name.empty() ? trimmed(m.card.given + " " + m.card.family) : m.card.full_name;
}

// Letters and digits of a name, folded to lower-case ASCII.
std::string nick_word(const std::string& utf8) {
  // In code page 437 an accented letter is one byte, which fold_cp437() can map on its own; in
  // UTF-8 it would be two. Whatever does not fold to a letter or digit is dropped, so "O'Brien"
  // gives "obrien" and "---" gives an empty word.
  std::string cp437 = platform::to_cp437_text(utf8).bytes, out;
  for (char c : cp437) {
    auto f = static_cast<char>(app::fold_cp437(static_cast<uint8_t>(c)));
    if ((f >= 'a' && f <= 'z') || (f >= '0' && f <= '9')) out += f;
  }
  return out;
}

// Splits at blanks, however many stand together. No word is empty, which nick_of() relies on when
// it looks at w.back().
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
    size_t end = text.find(' ', at);
    out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    // After the last word this is npos, from which the next search finds nothing, and the loop
    // ends.
    at = end;
  }
  return out;
}

std::string nick_of(const MailContact& m) {
  // Stays empty while words are skipped as titles or fold to nothing: "Dr. Ana Maria" passes over
  // "Dr." and stops at "ana".
  std::string first;
  // The given name's first word that is no title ("Dr.").
  for (const std::string& w : words(m.card.given))
    if (w.back() != '.' && !(first = nick_word(w)).empty()) break;
  std::string family = nick_word(m.card.family);
  std::string nick = first.empty() ? family : family.empty() ? first : first + "-" + family;
  // Neither name gave a letter or digit, so the words of the display name are joined instead:
  // "Acme 24 Ltd" becomes "acme-24-ltd".
  if (nick.empty()) {
    for (const std::string& w : words(display_name(m)))
      if (std::string n = nick_word(w); !n.empty()) nick += (nick.empty() ? "" : "-") + n;
  }
  // An alias line needs some nick; alias_lines() numbers this one like the others when it is
  // taken.
  return nick.empty() ? "contact" : nick;
}

std::string mail_phrase(const std::string& name) {
  if (name.find_first_of("()<>[]:;@\\,\"") == std::string::npos) return name;
  std::string q = "\"";
  for (char c : name) {
    // Inside the quotes only these two need a backslash; a bare quote would end the phrase early.
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

}  // namespace

std::string ldif_entry(const MailContact& m) {
  const Contact& c = m.card;
  std::string name = display_name(m);
  std::string dn = "cn=" + dn_value(name);
  // The first e-mail keeps apart the entries of two people with the same name.
  if (!m.emails.empty()) dn += ",mail=" + dn_value(m.emails[0]);
  std::string out;
  // The DN is escaped before it comes here, so one accented letter turns the whole escaped DN into
  // base64 ("dn:: ...").
  ldif_line(out, "dn", dn);
  out += "objectclass: top\nobjectclass: person\nobjectclass: organizationalPerson\nobjectclass: inetOrgPerson\n";
  ldif_line(out, "cn", name);
  // sn is required of a person: the name itself when there is no family name.
  ldif_line(out, "sn", c.family.empty() ? name : c.family);
  ldif_line(out, "givenName", c.given);
  for (const std::string& e : m.emails) ldif_line(out, "mail", e);
  ldif_line(out, "telephoneNumber", c.work_phone);
  ldif_line(out, "homePhone", c.home_phone);
  ldif_line(out, "mobile", m.mobile);
  ldif_line(out, "street", c.street);
  ldif_line(out, "street", c.extended);
  ldif_line(out, "l", c.locality);
  ldif_line(out, "st", c.region);
  ldif_line(out, "postalCode", c.postal);
  ldif_line(out, "description", c.note);
  return out + "\n";
}

// `taken` must be the same set for all contacts of one alias file, or two of them could get the
// same nick.
std::string alias_lines(const MailContact& m, std::set<std::string>& taken) {
  std::string out, base = nick_of(m), phrase = mail_phrase(display_name(m));
  for (const std::string& e : m.emails) {
    std::string nick = base;
    // Counting starts again from the plain nick for each e-mail: with "ana-diaz" free, three
    // e-mails get "ana-diaz", "ana-diaz-2" and "ana-diaz-3".
    for (int k = 2; taken.count(nick) != 0; ++k) nick = base + "-" + std::to_string(k);
    taken.insert(nick);
    out += "alias " + nick + " " + (phrase.empty() ? "" : phrase + " ") + "<" + e + ">\n";
  }
  return out;
}

// The columns must match contacts_row() in number and order: with `emails` 2 both give 6 + 4 + 6 +
// 6 = 22.
CsvRow contacts_header(size_t emails) {
  CsvRow h = {"Name", "Given Name", "Additional Name", "Family Name", "Notes", "Group Membership"};
  for (size_t i = 1; i <= emails; ++i) {
    h.push_back("E-mail " + std::to_string(i) + " - Type");
    h.push_back("E-mail " + std::to_string(i) + " - Value");
  }
  for (int i = 1; i <= 3; ++i) {
    h.push_back("Phone " + std::to_string(i) + " - Type");
    h.push_back("Phone " + std::to_string(i) + " - Value");
  }
  for (const char* part : {"Type", "Street", "City", "Region", "Postal Code", "Extended Address"})
    h.push_back(std::string("Address 1 - ") + part);
  return h;
}

CsvRow contacts_row(const MailContact& m, size_t emails) {
  const Contact& c = m.card;
  std::string groups;
  for (const std::string& cat : c.categories)
    if (!cat.empty()) groups += (groups.empty() ? "" : " ::: ") + cat;
  CsvRow r = {display_name(m), c.given, "", c.family, c.note, groups};
  // Missing e-mails are filled with blank pairs to keep the later columns in place; those past
  // `emails` are not written, so the count must cover the contact with the most.
  for (size_t i = 0; i < emails; ++i) {
    bool has = i < m.emails.size();
    r.push_back(has ? "* Other" : "");
    r.push_back(has ? m.emails[i] : "");
  }
  for (auto [type, number] : {std::pair{"Home", &c.home_phone}, std::pair{"Work", &c.work_phone},
                              std::pair{"Mobile", &m.mobile}}) {
    r.push_back(number->empty() ? "" : type);
    r.push_back(*number);
  }
  bool address = !(c.street + c.locality + c.region + c.postal + c.extended).empty();
  // Five fields fill six columns: the type goes in just before the street. The test compares
  // addresses, not text, so a city spelled like the street is not taken for it.
  for (const std::string* v : {&c.street, &c.locality, &c.region, &c.postal, &c.extended})
    if (v == &c.street) {
      r.push_back(address ? "Home" : "");
      r.push_back(*v);
    } else {
      r.push_back(*v);
    }
  return r;
}

}  // namespace kestrel::tool
