// An address as the mail programs see it: its names, e-mail addresses and
// telephone numbers with what the companion store keeps (the text given
// for each field, the card's e-mails and mobile number), and whether it
// holds a search text (app/address_search.h) in a field, the note or a
// kept value.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/address_search.h"
#include "tools/kestrel_csv.h"
#include "tools/kestrel_kept_store.h"
#include "tools/kestrel_session.h"
#include "tools/kestrel_vcard.h"

namespace kestrel::tool {

struct MailContact {
  Contact card;  // whole_contact(): the fields with the text given for them
  std::vector<std::string> emails;
  std::string mobile;
};

// The record in the buffer, number n, with its entry in `store` (when it
// has one that still belongs to it: `entry` is then filled).
MailContact mail_contact(Session& s, KeptStore& store, uint32_t n, KeptEntry& entry, bool& kept);

// Whether the record in the buffer holds `needle` in a text field or its
// note, in code page 437 as stored.
bool record_holds(Session& s, const app::SearchNeedle& needle);
// Whether a kept entry holds it in a property's value or the text given
// for a field (UTF-8, transliterated for the comparison).
bool entry_holds(const KeptEntry& e, const app::SearchNeedle& needle);

// The search text of the command line (UTF-8) as a needle.
app::SearchNeedle needle_from_utf8(const std::string& text);

}  // namespace kestrel::tool

namespace kestrel::tool {

// The exports that mail programs read.
//
// LDIF (RFC 2849): one entry per address, "dn: cn=<name>[,mail=<first
// e-mail>]", the object classes top, person, organizationalPerson and
// inetOrgPerson, then cn, sn, givenName (when the name is known), mail
// per e-mail, telephoneNumber (work), homePhone, mobile, street (each
// address line), l, st, postalCode, description (the note); a value that
// is not plain ASCII text, or starts with a blank, ':' or '<', is written
// base64 ("name:: ..."). Entries end with a blank line.
std::string ldif_entry(const MailContact& m);
// Alias file lines: "alias NICK Full Name <e-mail>" per e-mail. NICK is
// the first given name and the family name, lower case, accents taken
// off, joined by '-', letters and digits only ("maria-fernandez"), with
// -2, -3, ... when it is taken (`taken` holds the nicks given so far). A
// name that holds characters special in a mail address is quoted.
std::string alias_lines(const MailContact& m, std::set<std::string>& taken);
// The webmail contacts layout (read back by import): Name, Given Name,
// Additional Name, Family Name, Notes, Group Membership, E-mail N - Type /
// - Value for N up to `emails`, Phone 1..3 - Type / - Value (Home, Work,
// Mobile), Address 1 - Type / - Street / - City / - Region / - Postal Code /
// - Extended Address.
CsvRow contacts_header(size_t emails);
CsvRow contacts_row(const MailContact& m, size_t emails);

}  // namespace kestrel::tool
