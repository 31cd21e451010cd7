/*
 * Works on a card's text as a list of unfolded lines. The functions that read take what they need
 * from that list, and those that change a card edit its lines and fold them again. conflict_copy()
 * builds on card_with_uid(), so a copy has its new UID before its name and note are marked.
 * Nothing is kept between calls.
 */
#include "tools/kestrel_sync_cards.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "tools/kestrel_vcard.h"

namespace kestrel::tool {

namespace {

// The unfolded content lines of a card, without their line ends.
std::vector<std::string> unfolded(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    // A leading space or tab marks a continuation: that one character is dropped and the rest
    // joined to the line before. On the very first line there is nothing to continue, so it is
    // kept as it stands. Empty lines vanish.
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
      lines.back() += line.substr(1);
    } else if (!line.empty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::string folded(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += vcard_fold(l) + "\r\n";
  return out;
}

// The property's name in upper case, without its group.
std::string name_of(const std::string& line) {
  KeptProperty p;
  return parse_property(line, p) ? p.name : "";
}

std::string value_of(const std::string& line) {
  KeptProperty p;
  return parse_property(line, p) ? p.value : "";
}

// Replaces the value of a content line, its name and parameters kept.
std::string with_value(const std::string& line, const std::string& value) {
  KeptProperty p;
  // A line that does not parse goes back untouched, so no text is lost.
  if (!parse_property(line, p)) return line;
  p.value = value;
  return kept_line(p);
}

// The first `n` characters of UTF-8 text.
std::string first_characters(const std::string& text, size_t n) {
  size_t at = 0;
  // Steps over whole characters, so a cut never splits one: "é" is two bytes, and its second
  // (10xxxxxx) is passed together with the first.
  for (size_t count = 0; at < text.size() && count < n; ++count) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

size_t characters(const std::string& text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::string card_hash(const std::string& text) {
  // Every byte counts, so the same content in another order or folding hashes differently;
  // same_card() is the test that overlooks this.
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

std::vector<std::string> card_content(const std::string& text) {
  std::vector<std::string> content;
  for (const std::string& line : unfolded(text)) {
    KeptProperty p;
    if (!parse_property(line, p)) continue;
    if (p.name == "BEGIN" || p.name == "END" || p.name == "VERSION" || p.name == "PRODID" || p.name == "REV") continue;
    content.push_back(kept_line(p));
  }
  // Sorting makes the order of properties irrelevant, while a property present twice still differs
  // from one present once.
  std::sort(content.begin(), content.end());
  return content;
}

bool same_card(const std::string& a, const std::string& b) { return card_content(a) == card_content(b); }

std::string card_uid(const std::string& text) {
  for (const std::string& line : unfolded(text))
    if (name_of(line) == "UID") return vcard_unescape(value_of(line));
  return "";
}

std::string card_full_name(const std::string& text) {
  for (const std::string& line : unfolded(text))
    if (name_of(line) == "FN") return vcard_unescape(value_of(line));
  return "";
}

std::string card_with_uid(const std::string& text, const std::string& uid) {
  std::vector<std::string> lines = unfolded(text);
  bool placed = false;
  for (std::string& line : lines)
    if (name_of(line) == "UID") {
      line = with_value(line, vcard_escape(uid));
      placed = true;
    }
  if (!placed) {
    auto after = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return name_of(l) == "VERSION"; });
    // Without a VERSION the UID goes after the first line, normally BEGIN; with no lines at all it
    // becomes the only one.
    if (after == lines.end()) after = lines.begin();
    lines.insert(after == lines.end() ? after : after + 1, "UID:" + vcard_escape(uid));
  }
  return folded(lines);
}

std::string conflict_copy(const std::string& text, const std::string& uid, const std::string& today, size_t room) {
  const std::string suffix = " (conflict)", mark = "conflict copy, " + today;
  std::vector<std::string> lines = unfolded(card_with_uid(text, uid));
  bool noted = false;
  for (std::string& line : lines) {
    std::string name = name_of(line);
    if (name == "FN") {
      std::string full = vcard_unescape(value_of(line));
      // With a room of 30, the 11 characters of the suffix leave 19 for the name.
      size_t keep = room > characters(suffix) ? room - characters(suffix) : 0;
      line = with_value(line, vcard_escape(first_characters(full, keep) + suffix));
    } else if (name == "NOTE" && !noted) {
      // Only the first NOTE takes the mark, above its old text; later ones stay as they are.
      std::string note = vcard_unescape(value_of(line));
      line = with_value(line, vcard_escape(note.empty() ? mark : mark + "\n" + note));
      noted = true;
    }
  }
  if (!noted) {
    auto end = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return name_of(l) == "END"; });
    // Inserted before END to stay inside the card, or last when there is no END.
    lines.insert(end, "NOTE:" + vcard_escape(mark));
  }
  return folded(lines);
}

}  // namespace kestrel::tool
