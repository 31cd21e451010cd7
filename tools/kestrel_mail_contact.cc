/*
 * Joins the record in the session's buffer with its store entry into one MailContact, and tests
 * either for a search text. The caller reads the record into the buffer first. mail_contact()
 * fills the caller's entry and passes it on to whole_contact() only when it still belongs to the
 * record; the e-mails and the mobile number then come from the card's kept properties.
 */
#include "tools/kestrel_mail_contact.h"

#include "platform/transliteration.h"
#include "runtime/files/file_statements.h"
#include "tools/kestrel_memo_text.h"
#include "tools/kestrel_records.h"
#include "tools/kestrel_transfer.h"

namespace kestrel::tool {

namespace {

std::string value_of(Session& s, const char* name) {
  for (const FieldLayout& f : s.target().fields)
    if (f.name == name) return field_value(s, f);
  return "";
}

bool has_type(const KeptProperty& p, const char* type) {
  for (const auto& [name, value] : p.params) {
    if (name != "TYPE") continue;
    std::string v = value;
    for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Found anywhere in the value, so the list "voice,cell" has the type CELL; `type` must come in
    // upper case, as only the value is folded.
    if (v.find(type) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

MailContact mail_contact(Session& s, KeptStore& store, uint32_t n, KeptEntry& entry, bool& kept) {
  // A number alone does not prove the match: the entry counts only when kept_entry_belongs()
  // accepts it for the names now in the record.
  kept = store.find(n, entry) &&
         kept_entry_belongs(entry, value_of(s, "ADD:FULL_NAME"), value_of(s, "ADD:LAST_NAME"));
  MailContact m;
  m.card = whole_contact(s, kept ? &entry : nullptr);
  // The given name as the card's N gave it, while the names are as stored.
  auto name = static_cast<size_t>(CardPart::Name);
  int n_at = m.card.source[name];
  if (m.card.as_kept[name] && n_at >= 0 && static_cast<size_t>(n_at) < m.card.kept.size()) {
    // Wrapped as a card of its own, the one kept line can be split into name parts by the parser;
    // unless exactly one contact with a name comes back, `given` stays as whole_contact() set it.
    VcardParse card = parse_vcards("BEGIN:VCARD\r\n" + kept_line(m.card.kept[static_cast<size_t>(n_at)]) +
                                   "\r\nEND:VCARD\r\n");
    if (card.contacts.size() == 1 && card.contacts[0].has_name) m.card.given = card.contacts[0].given;
  }
  for (const KeptProperty& p : m.card.kept) {
    if (p.name == "EMAIL") {
      std::string e = trimmed(vcard_unescape(p.value));
      if (!e.empty()) m.emails.push_back(e);
    } else if (p.name == "TEL" && m.mobile.empty() && has_type(p, "CELL")) {
      // The first CELL number that is not blank wins: a blank one leaves `mobile` empty, so the
      // next is tried.
      m.mobile = trimmed(vcard_unescape(p.value));
    }
  }
  return m;
}

bool record_holds(Session& s, const app::SearchNeedle& needle) {
  const Target& t = s.target();
  const uint8_t* record = t.file->record;
  for (const FieldLayout& f : t.fields)
    if (f.text && needle.found_in(record + f.offset, f.length)) return true;
  const files::MemoState& memo = t.file->memo;
  if (memo.buffer == nullptr || memo.length == 0) return false;
  std::string raw(reinterpret_cast<const char*>(memo.buffer), memo.length);
  // A buffer of blanks only is an empty note and matches nothing.
  if (raw.find_first_not_of(' ') == std::string::npos) return false;
  return needle.found_in(memo_rows_to_lines(raw));
}

bool entry_holds(const KeptEntry& e, const app::SearchNeedle& needle) { return app::kept_entry_holds(e, needle); }

app::SearchNeedle needle_from_utf8(const std::string& text) {
  return app::SearchNeedle(platform::to_cp437_text(text).bytes);
}

}  // namespace kestrel::tool
