// The card texts sync compares and makes: a hash of a card's text, the
// test of two cards for the same content, the UID read or given, and the
// conflict copy of a card (kestrel_sync.h, rule 6). Pure functions of the
// text; a card is one vCard, folded or not, its lines ended by CR LF or LF.
#pragma once

#include <string>
#include <vector>

namespace kestrel::tool {

// 16 hex digits of a 64-bit FNV-1a hash of the text.
std::string card_hash(const std::string& text);

// The card's content lines, unfolded, each property as parse_property()
// reads it and kept_line() writes it back, sorted; without BEGIN, END,
// VERSION, PRODID and REV (what a server or program may put in or change
// without changing the content).
std::vector<std::string> card_content(const std::string& text);
bool same_card(const std::string& a, const std::string& b);

// The value of the card's UID, "" when it has none.
std::string card_uid(const std::string& text);
// The value of its FN, unescaped, "" when none.
std::string card_full_name(const std::string& text);
// The card with `uid` as its UID (one put after VERSION when it had none).
std::string card_with_uid(const std::string& text, const std::string& uid);

// The conflict copy of a card: UID `uid`, the full name ended by
// " (conflict)" with the name cut so that the whole is at most `room`
// characters, and the note begun by "conflict copy, `today`" on a line of
// its own (a NOTE added when there was none).
std::string conflict_copy(const std::string& text, const std::string& uid, const std::string& today, size_t room);

}  // namespace kestrel::tool
