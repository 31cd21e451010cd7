// kestrel help show: a help file's topics listed, or one drawn as text.
#include <cstdio>

#include "platform/cp437.h"
#include "tools/kestrel_help.h"

namespace kestrel::tool {

namespace {

using help::HelpTopic;

// How a transparent cell (the console shows through) is drawn.
constexpr const char* kTransparentGlyph = "\u00B7";
constexpr uint8_t kTransparentFlag = 0x20;

// The mask keeps the result at four characters, such as "0x07" or "0x1F", well within the buffer.
std::string hex2(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", v & 0xFF);
  return b;
}

std::string trimmed(const std::string& s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// The offset comes from the file's index and may point past the end, where subspan() would be
// undefined. The span runs on to the end of the file, since the index entry is used for its start
// only. A topic that decodes in part still gives true, with t.complete false.
bool topic_at(const std::vector<uint8_t>& bytes, const HelpFileView& view, uint32_t offset, HelpTopic& t) {
  if (offset >= bytes.size()) return false;
  return help::decode_help_topic(help::Bytes(bytes).subspan(offset), view.header.variant, t);
}

std::string placement(const HelpTopic& t) {
  if (!t.fixed) return "placed near the field";
  return "fixed at row " + std::to_string(t.row) + ", column " + std::to_string(t.col);
}

std::string link_count(const HelpTopic& t) {
  if (t.short_link) return "Enter follows its one link";
  return std::to_string(t.links.size()) + (t.links.size() == 1 ? " link" : " links");
}

void draw_cells(const HelpTopic& t, std::ostream& out) {
  for (int r = 0; r < t.height; ++r) {
    std::string line;
    for (int c = 0; c < t.width; ++c) {
      // Cells are stored row after row: in a window 10 wide, row 1, column 2 (from 0) is cell 12.
      const size_t i = static_cast<size_t>(r * t.width + c);
      // The variant is tested first so that t.flags is read for variant 1 only. A flagged cell
      // that holds a character other than a blank is drawn as that character.
      const bool clear = t.variant == 1 && t.chars[i] == ' ' && (t.flags[i] & kTransparentFlag);
      line += clear ? kTransparentGlyph : platform::cp437_glyph_utf8(t.chars[i]);
    }
    out << "  " << line << "\n";
  }
}

// Link positions are stored as console positions and shown relative to the window: with the window
// at row 5, a link stored at row 7 is on window row 7 - 5 + 1 = 3. A short link is followed with
// Enter, so no key, position or select colour is printed for it.
void draw_links(const HelpTopic& t, std::ostream& out) {
  for (const help::HelpLink& l : t.links) {
    out << "  ";
    if (!t.short_link) {
      out << "key " << platform::cp437_glyph_utf8(l.letter) << "  row " << l.row - t.row + 1 << ", column "
          << l.col - t.col + 1 << ", width " << l.width << ", select " << hex2(l.select_attr) << ", normal ";
    } else {
      out << "Enter, normal ";
    }
    out << hex2(l.normal_attr) << " -> " << trimmed(l.target) << "\n";
  }
}

}  // namespace

bool read_help_view(const std::vector<uint8_t>& bytes, HelpFileView& out) {
  if (!help::parse_help_header(bytes, out.header)) return false;
  const help::Bytes all(bytes);
  // An index offset past the end of the file gives an empty index, not a failure: only a bad
  // header makes the result false.
  out.index = out.header.index_offset < bytes.size() ? help::parse_help_index(all.subspan(out.header.index_offset))
                                                     : std::vector<help::HelpIndexEntry>{};
  return true;
}

void list_help_topics(const std::vector<uint8_t>& bytes, const HelpFileView& view, std::ostream& out) {
  out << "Variant " << view.header.variant << ", " << view.index.size() << (view.index.size() == 1 ? " topic" : " topics")
      << "\n";
  for (const help::HelpIndexEntry& e : view.index) {
    HelpTopic t;
    out << "  " << e.name << "  ";
    // An entry that leads nowhere gets its own line and the listing goes on, so one bad offset
    // does not hide the other topics.
    if (!topic_at(bytes, view, e.offset, t)) {
      out << "no window at offset " << e.offset << "\n";
      continue;
    }
    out << t.height << " x " << t.width << ", " << placement(t) << ", " << link_count(t)
        << (t.complete ? "" : ", damaged (shown in part)") << "\n";
  }
}

bool draw_help_topic(const std::vector<uint8_t>& bytes, const HelpFileView& view, const std::string& topic,
                     std::ostream& out, std::ostream& err) {
  // The name typed is brought into the form the index search takes; trimmed() drops the key's
  // trailing blanks for the messages.
  const std::string key = help::help_topic_key(topic);
  const int at = help::find_help_topic(view.index, key);
  HelpTopic t;
  if (at < 0) {
    err << "no topic " << trimmed(key) << " in the index\n";
    return false;
  }
  if (!topic_at(bytes, view, view.index[at].offset, t)) {
    err << "topic " << trimmed(key) << ": no window at offset " << view.index[at].offset << "\n";
    return false;
  }
  out << trimmed(key) << ": " << t.height << " x " << t.width << ", " << placement(t) << ", " << link_count(t)
      << "\n";
  draw_cells(t, out);
  draw_links(t, out);
  // A damaged topic is still a success, with the note below its drawing; false is kept for a topic
  // with nothing to draw.
  if (!t.complete) out << "The topic's record is damaged: what could be read is shown.\n";
  return true;
}

}  // namespace kestrel::tool
