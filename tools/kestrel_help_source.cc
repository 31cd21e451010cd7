// The help source compiler: directives per topic, the window's text drawn
// as it shows, links marked with braces. docs/help-format.md is the
// writer's guide; this file follows it section by section.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <sstream>

#include "platform/console.h"
#include "platform/cp437.h"
#include "tools/kestrel_help.h"

namespace kestrel::tool {

namespace {

using help::HelpLink;
using help::HelpTopic;

constexpr uint8_t kDefaultColour = 0x1F;
constexpr uint8_t kTransparentFlag = 0x20;
constexpr char kLinkOpen = '{';
constexpr char kLinkClose = '}';
// A link target that needs no definition in the source; check_targets() lets it pass.
constexpr const char* kReturnTopic = "RETURN";
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

// One "link" line. attach_links() pairs it with a mark in the drawing by its text and then sets
// `used`, so that lines no mark has claimed can be reported.
struct LinkLine {
  std::string text;  // the marked text it names
  std::string target;
  uint8_t letter = 0;  // 0: the first letter of the text
  int line = 0;
  bool used = false;
};

// Rows and columns count from 1 inside the window. They are stored unchecked, because the window's
// size may not be known until its text has been read.
struct Span {
  uint8_t attr;
  int row, col, width, line;
};

// A link mark found in the drawing (window-relative, braces included).
struct Mark {
  int row, col, width, line;
  std::string text;
};

// All that one topic says, kept as written until finish(). Directives may come in different orders
// and may rely on a size measured from the text, so little can be settled while reading.
struct Draft {
  std::string name;
  int line = 0;
  // Pairs are rows before columns. No size means the window is measured from its text; no position
  // means it is placed near the field.
  std::optional<std::pair<int, int>> size, position;
  int size_line = 0, position_line = 0;
  uint8_t colour = kDefaultColour;
  std::optional<uint8_t> select, normal;
  std::string transparent;  // a UTF-8 character, or empty
  std::vector<Span> spans;
  std::vector<LinkLine> links;
  std::string next;
  int next_line = 0;
  std::vector<std::pair<int, std::string>> text;  // source line, UTF-8 text
  bool has_text = false;
};

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// The whole string must be a number: "0x1F" gives 31, while "12a", a bare "0x" and a value too
// large for int give nothing. A minus sign is accepted, so callers check the range themselves.
std::optional<int> number(const std::string& s) {
  int base = 10;
  std::string digits = s;
  if (s.size() > 2 && (s.compare(0, 2, "0x") == 0 || s.compare(0, 2, "0X") == 0)) {
    base = 16;
    digits = s.substr(2);
  }
  int v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return v;
}

std::optional<uint8_t> attribute(const std::string& s) {
  auto v = number(s);
  if (!v || *v < 0 || *v > 0xFF) return std::nullopt;
  return static_cast<uint8_t>(*v);
}

// The limit is the size of a name in the help file. The casts matter because isalnum() is
// undefined for negative char values, which bytes of UTF-8 text can be.
bool valid_name(const std::string& s) {
  if (s.empty() || s.size() > help::kHelpTopicNameSize) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '$')) return false;
  return true;
}

// Topic names and link targets both pass through here, so a link to "keys" finds topic "Keys".
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Turns the source into topics in one pass over its lines, plus a last check of the link targets.
// run() hands each line to the open drawing or to directive(), which fills draft_. The next
// "topic" line or the end of the source calls finish(), which draws, places, colours and links the
// draft. Problems are collected and reading goes on, so one run reports as many as it can. An
// object serves one run, because run() moves the result out.
class Compiler {
 public:
  CompiledHelp run(const std::string& text);

 private:
  void problem(int line, const std::string& message) { result_.problems.push_back({line, message}); }
  void directive(int line, const std::string& text);
  void topic_directive(int line, const std::vector<std::string>& w);
  void link_directive(int line, const std::string& rest);
  bool pair_of(int line, const std::vector<std::string>& w, size_t first, std::pair<int, int>& out,
               const char* what);
  void finish();
  bool draw(Draft& d, HelpTopic& t, std::vector<Mark>& marks);
  bool place(Draft& d, HelpTopic& t);
  void colour_spans(Draft& d, HelpTopic& t);
  void attach_links(Draft& d, HelpTopic& t, const std::vector<Mark>& marks);
  void check_targets();

  CompiledHelp result_;
  // The topic being read; empty before the first "topic" line and after finish() has taken it.
  std::optional<Draft> draft_;
  std::vector<Draft> done_;  // the drafts of result_.topics, for the target check
  std::map<std::string, int> defined_;  // topic name -> line
  // True between "text" and "end". It is set only while draft_ holds a topic, which run() relies
  // on when it adds a row.
  bool in_text_ = false;
};

CompiledHelp Compiler::run(const std::string& text) {
  std::istringstream in(text);
  int line = 0;
  for (std::string s; std::getline(in, s);) {
    ++line;
    if (!s.empty() && s.back() == '\r') s.pop_back();
    // Left in place, the mark would stick to the first word and make that line unknown.
    if (line == 1 && s.compare(0, 3, kByteOrderMark) == 0) s.erase(0, 3);
    // Inside a drawing each line but "end" is a row, including blank lines and lines that start
    // with "#", which would be skipped elsewhere.
    if (in_text_) {
      if (trim(s) == "end") {
        in_text_ = false;
      } else {
        // Blanks at the end of a row are not part of the drawing.
        draft_->text.emplace_back(line, s.substr(0, s.find_last_not_of(' ') + 1));
      }
      continue;
    }
    directive(line, s);
  }
  if (in_text_) problem(line, "the text of topic " + draft_->name + " has no \"end\" line");
  finish();
  // Said only when nothing else went wrong; a source whose topics all failed already has its
  // messages.
  if (result_.topics.empty() && result_.problems.empty()) problem(line, "the source holds no topic");
  // Has to follow the last finish(), since a link may point to a topic defined further down.
  check_targets();
  return std::move(result_);
}

void Compiler::directive(int line, const std::string& s) {
  const std::string t = trim(s);
  if (t.empty() || t[0] == '#') return;
  const std::vector<std::string> w = words(t);
  const std::string& word = w[0];
  if (word == "topic") return topic_directive(line, w);
  if (!draft_) return problem(line, "\"" + word + "\" before the first \"topic\" line");
  Draft& d = *draft_;
  if (word == "size") {
    std::vector<std::string> v = w;
    // "size 5 x 20" loses its "x" and is then read like "size 5 20". The blanks around the "x" are
    // needed, as "5x20" is one word and no number.
    if (v.size() == 4 && v[2] == "x") v.erase(v.begin() + 2);
    // emplace() makes the pair that pair_of() fills in; when that fails the size is cleared again,
    // so that finish() does not take the empty pair for a real size.
    if (pair_of(line, v, 1, d.size.emplace(), "size ROWS x COLUMNS")) d.size_line = line;
    else d.size.reset();
  } else if (word == "position") {
    if (w.size() == 2 && w[1] == "near") return d.position.reset();
    if (pair_of(line, w, 1, d.position.emplace(), "position ROW COLUMN or position near")) d.position_line = line;
    else d.position.reset();
  } else if (word == "colour" || word == "color") {
    auto a = w.size() >= 2 ? attribute(w[1]) : std::nullopt;
    // Two words colour the whole window, five colour one span of a row; three or four are refused.
    if (!a || (w.size() != 2 && w.size() != 5)) return problem(line, "write colour ATTR or colour ATTR ROW COLUMN WIDTH");
    if (w.size() == 2) return void(d.colour = *a);
    auto r = number(w[2]), c = number(w[3]), n = number(w[4]);
    if (!r || !c || !n) return problem(line, "write colour ATTR ROW COLUMN WIDTH");
    d.spans.push_back({*a, *r, *c, *n, line});
  } else if (word == "link-colours" || word == "link-colors") {
    auto sel = w.size() == 3 ? attribute(w[1]) : std::nullopt, nor = w.size() == 3 ? attribute(w[2]) : std::nullopt;
    if (!sel || !nor) return problem(line, "write link-colours SELECT NORMAL (attributes 0 to 0xFF)");
    d.select = sel;
    d.normal = nor;
  } else if (word == "transparent") {
    int replaced = 0;
    // The character may take several bytes in UTF-8 but must become exactly one code page 437
    // cell, since draw() compares cell by cell.
    if (w.size() != 2 || platform::utf8_to_cp437(w[1], &replaced).size() != 1 || replaced)
      return problem(line, "write transparent CHARACTER (one character of code page 437)");
    d.transparent = w[1];
  } else if (word == "link") {
    // The rest of the line is passed as text, not as words, because the marked text may hold
    // blanks that must match the drawing.
    link_directive(line, t.substr(4));
  } else if (word == "next") {
    if (w.size() != 2 || !valid_name(w[1])) return problem(line, "write next TOPIC");
    d.next = upper(w[1]);
    d.next_line = line;
  } else if (word == "text") {
    if (d.has_text) return problem(line, "topic " + d.name + " has a second \"text\"");
    d.has_text = true;
    in_text_ = true;
  } else {
    problem(line, "unknown line \"" + word + "\" (topic, size, position, colour, link-colours, transparent, link, "
                  "next, text)");
  }
}

// A "topic" line also ends the topic before it, so finish() comes first, even when the new line
// turns out to be wrong.
void Compiler::topic_directive(int line, const std::vector<std::string>& w) {
  finish();
  if (w.size() != 2 || !valid_name(w[1]))
    return problem(line, "write topic NAME (1 to 8 letters, digits or _)");
  const std::string name = upper(w[1]);
  auto seen = defined_.find(name);
  // A second definition is read to its end like any topic, then dropped.
  if (seen != defined_.end()) {
    problem(line, "topic " + name + " is defined twice (first at line " + std::to_string(seen->second) + ")");
  } else {
    // The name is noted before its topic is checked, so links to a topic that fails later are not
    // reported as undefined as well.
    defined_[name] = line;
  }
  draft_.emplace();
  draft_->name = name;
  draft_->line = line;
}

// link TEXT -> TARGET [key L]
void Compiler::link_directive(int line, const std::string& rest) {
  // The first arrow splits the line, so the marked text cannot contain "->" itself. "link Field
  // list -> fields key f" gives the text "Field list", the target FIELDS and the letter F.
  const size_t arrow = rest.find("->");
  if (arrow == std::string::npos) return problem(line, "write link TEXT -> TOPIC [key LETTER]");
  LinkLine l;
  l.text = trim(rest.substr(0, arrow));
  l.line = line;
  std::vector<std::string> w = words(rest.substr(arrow + 2));
  if (w.empty() || !valid_name(w[0])) return problem(line, "write link TEXT -> TOPIC [key LETTER]");
  l.target = upper(w[0]);
  if (w.size() == 3 && w[1] == "key" && w[2].size() == 1 && std::isgraph(static_cast<unsigned char>(w[2][0]))) {
    l.letter = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(w[2][0])));
  } else if (w.size() != 1) {
    return problem(line, "write link TEXT -> TOPIC [key LETTER] (one letter or digit)");
  }
  // The text has to be present and unlike that of the topic's other links, because attach_links()
  // finds a link by its text alone.
  if (l.text.empty()) return problem(line, "a link needs the text it marks");
  for (const LinkLine& o : draft_->links)
    if (o.text == l.text) return problem(line, "two links name the text \"" + l.text + "\"");
  draft_->links.push_back(l);
}

// `first` is the index of the first number, and exactly two words must remain from there on. The
// count is tested before w is indexed. `out` is set only on success.
bool Compiler::pair_of(int line, const std::vector<std::string>& w, size_t first, std::pair<int, int>& out,
                       const char* what) {
  auto a = w.size() == first + 2 ? number(w[first]) : std::nullopt;
  auto b = w.size() == first + 2 ? number(w[first + 1]) : std::nullopt;
  if (!a || !b || *a < 1 || *b < 1) {
    problem(line, std::string("write ") + what + " (numbers from 1)");
    return false;
  }
  out = {*a, *b};
  return true;
}

void Compiler::finish() {
  if (!draft_) return;
  Draft d = std::move(*draft_);
  // Cleared before the checks, so that each early return below leaves no half-finished topic
  // behind.
  draft_.reset();
  // The steps below may each report several problems; comparing the count at the end tells whether
  // this topic had one, whatever earlier topics had.
  const size_t before = result_.problems.size();
  if (!d.has_text) return problem(d.line, "topic " + d.name + " has no \"text\" ... \"end\" drawing");
  HelpTopic t;
  t.name = d.name;
  std::vector<Mark> marks;
  // The order matters: placing needs the window's size, colouring needs its cells, and links need
  // its position. Links come after the spans so that their colour wins where the two overlap.
  if (!draw(d, t, marks) || !place(d, t)) return;
  colour_spans(d, t);
  attach_links(d, t, marks);
  if (result_.problems.size() != before) return;
  result_.topics.push_back(std::move(t));
  done_.push_back(std::move(d));
}

// One drawn row as code page 437 cells; marks collected; false on a problem.
bool cells_of_row(const std::string& utf8, int row, int line, std::vector<uint8_t>& cells, std::vector<Mark>& marks,
                  std::string& complaint) {
  if (utf8.find('\t') != std::string::npos) {
    complaint = "a tab in the window's text (draw with blanks)";
    return false;
  }
  int replaced = 0;
  // Converted before columns are counted: here one byte is one cell, while in UTF-8 a line-drawing
  // character takes several bytes and would shift all marks behind it.
  const std::string text = platform::utf8_to_cp437(utf8, &replaced);
  if (replaced) {
    complaint = "a character that code page 437 lacks in the window's text";
    return false;
  }
  std::optional<Mark> open;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const int col = static_cast<int>(i) + 1;
    if (c == kLinkOpen || c == kLinkClose) {
      // Catches both misuses at once: a "{" while a link is open (true == true) and a "}" while
      // none is (false == false).
      if ((c == kLinkOpen) == open.has_value()) {
        complaint = c == kLinkOpen ? "a \"{\" inside a link" : "a \"}\" without its \"{\"";
        return false;
      }
      if (c == kLinkOpen) {
        open = Mark{row, col, 0, line, ""};
      } else {
        // The width takes in both braces: for "{Help}" starting at column 5 the "}" is at column
        // 10, and 10 - 5 + 1 = 6.
        open->width = col - open->col + 1;
        open->text = trim(open->text);
        marks.push_back(*open);
        open.reset();
      }
      // A brace becomes a blank cell and is not dropped, so the rest of the row stays in the
      // columns where it was drawn.
      cells.push_back(' ');
      continue;
    }
    if (open) open->text += c;
    cells.push_back(static_cast<uint8_t>(c));
  }
  if (open) {
    complaint = "a link \"{\" that is not closed on its line";
    return false;
  }
  return true;
}

bool Compiler::draw(Draft& d, HelpTopic& t, std::vector<Mark>& marks) {
  std::vector<std::vector<uint8_t>> rows;
  bool ok = true;
  for (const auto& [line, text] : d.text) {
    std::string complaint;
    rows.emplace_back();
    // The row number counts from 1, as this row is already in `rows`. A bad row does not stop the
    // loop, so that all bad rows are reported together.
    if (!cells_of_row(text, static_cast<int>(rows.size()), line, rows.back(), marks, complaint)) {
      problem(line, complaint);
      ok = false;
    }
  }
  if (!ok) return false;
  size_t widest = 0;
  for (const auto& r : rows) widest = std::max(widest, r.size());
  t.height = d.size ? d.size->first : static_cast<int>(rows.size());
  t.width = d.size ? d.size->second : static_cast<int>(widest);
  // The source line that a message about the size should name: the "size" line if there is one,
  // else the first row beyond the console's height, else the first of the widest rows, else the
  // "topic" line.
  int where = d.size ? d.size_line : d.line;
  if (!d.size && t.height > platform::kRows) where = d.text[platform::kRows].first;
  for (size_t r = 0; !d.size && r < rows.size() && t.height <= platform::kRows; ++r)
    if (rows[r].size() == widest) {
      where = d.text[r].first;
      break;
    }
  // Only a measured window can be empty, when its text has no rows or only blank ones; pair_of()
  // accepts sizes from 1.
  if (t.height < 1 || t.width < 1) {
    problem(where, "topic " + d.name + " has an empty window");
    return false;
  }
  if (t.height > platform::kRows || t.width > platform::kCols) {
    problem(where, "the window of " + d.name + " is " + std::to_string(t.height) + " x " + std::to_string(t.width) +
                       ", larger than 25 x 80");
    return false;
  }
  // Matters for a window with a given size; a measured one is as large as its rows by
  // construction.
  for (size_t r = 0; r < rows.size(); ++r) {
    const int line = d.text[r].first;
    if (static_cast<int>(r) >= t.height) {
      problem(line, "text outside the window: the window has " + std::to_string(t.height) + " rows");
      return false;
    }
    if (static_cast<int>(rows[r].size()) > t.width) {
      problem(line, "text outside the window: this row is " + std::to_string(rows[r].size()) +
                        " columns wide, the window " + std::to_string(t.width));
      return false;
    }
  }
  int replaced = 0;
  const std::string clear = d.transparent.empty() ? "" : platform::utf8_to_cp437(d.transparent, &replaced);
  const size_t n = static_cast<size_t>(t.cells());
  // The cells start as blanks in the topic's colour, so short rows and rows missing at the bottom
  // of a window with a given size are already filled.
  t.chars.assign(n, ' ');
  t.attrs.assign(n, d.colour);
  t.flags.assign(n, 0);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const size_t i = r * t.width + c;
      if (clear.size() == 1 && rows[r][c] == static_cast<uint8_t>(clear[0])) {
        // The character itself is not stored: the cell stays blank and only the flag marks it, the
        // pair that the viewer draws as see-through.
        t.flags[i] = kTransparentFlag;
      } else {
        t.chars[i] = rows[r][c];
      }
    }
  return true;
}

bool Compiler::place(Draft& d, HelpTopic& t) {
  if (!d.position) return true;
  t.fixed = true;
  t.row = d.position->first;
  t.col = d.position->second;
  // The last row and column covered must still be on the console: 6 rows from row 20 end at 20 + 6
  // - 1 = 25 and fit, 7 rows do not.
  if (t.row + t.height - 1 > platform::kRows || t.col + t.width - 1 > platform::kCols) {
    problem(d.position_line, "the window of " + d.name + " at row " + std::to_string(t.row) + ", column " +
                                 std::to_string(t.col) + " runs off the 25 x 80 console");
    return false;
  }
  return true;
}

void Compiler::colour_spans(Draft& d, HelpTopic& t) {
  for (const Span& s : d.spans) {
    if (s.row < 1 || s.row > t.height || s.col < 1 || s.width < 1 || s.col + s.width - 1 > t.width) {
      problem(s.line, "the coloured span lies outside the window");
      continue;
    }
    // Positions from 1 become an index from 0: row 2, column 3 in a window 40 wide is cell 1 * 40
    // + 2 = 42. Where spans overlap, the later line wins.
    for (int c = s.col; c < s.col + s.width; ++c) t.attrs[(s.row - 1) * t.width + c - 1] = s.attr;
  }
}

void Compiler::attach_links(Draft& d, HelpTopic& t, const std::vector<Mark>& marks) {
  const uint8_t normal = d.normal.value_or(d.colour);
  // Without link-colours, a selected link swaps the three colour bits of text and background: 0x1F
  // gives 0x71. The top bit of each half is dropped.
  const uint8_t select = d.select.value_or(static_cast<uint8_t>((d.colour & 0x07) << 4 | (d.colour >> 4 & 0x07)));
  if (!d.next.empty() && (!marks.empty() || !d.links.empty()))
    problem(d.next_line, "\"next\" makes the topic's one link; it cannot go with marked links");
  for (const Mark& m : marks) {
    // The match is exact, capitals included, but blanks just inside the braces do not count, since
    // the mark's text was trimmed.
    auto it = std::find_if(d.links.begin(), d.links.end(), [&](const LinkLine& l) { return l.text == m.text; });
    if (it == d.links.end()) {
      problem(m.line, "the link \"" + m.text + "\" has no \"link " + m.text + " -> TOPIC\" line");
      continue;
    }
    if (it->used) {
      problem(m.line, "the link \"" + m.text + "\" is marked twice");
      continue;
    }
    it->used = true;
    HelpLink l;
    // Window positions become console positions, so place() must have run: with the window at row
    // 5, a mark in its row 3 is stored as row 7.
    l.row = t.row + m.row - 1;
    l.col = t.col + m.col - 1;
    l.width = m.width;
    l.select_attr = select;
    l.normal_attr = normal;
    // m.text has a first character here: an empty "{}" matches no link line, because
    // link_directive() refuses an empty text.
    l.letter = it->letter ? it->letter : static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(m.text[0])));
    l.target = it->target;
    // Colours the blanks left by the braces as well, so that the link's whole width shows.
    for (int c = m.col; c < m.col + m.width; ++c) t.attrs[(m.row - 1) * t.width + c - 1] = normal;
    t.links.push_back(l);
  }
  for (const LinkLine& l : d.links)
    if (!l.used) problem(l.line, "no \"{" + l.text + "}\" in the window's text");
  // A "next" link has no place in the window, so its row, column and width are left at their
  // defaults, and short_link marks it as the one Enter follows.
  if (!d.next.empty()) {
    HelpLink l;
    l.normal_attr = normal;
    l.letter = ' ';
    l.target = d.next;
    t.links.push_back(l);
    t.short_link = true;
  }
}

void Compiler::check_targets() {
  // Only topics that passed finish() are looked at, but a target counts as defined even if its own
  // topic failed.
  for (const Draft& d : done_) {
    for (const LinkLine& l : d.links)
      if (l.target != kReturnTopic && !defined_.count(l.target))
        problem(l.line, "the link goes to topic " + l.target + ", which the source does not define");
    if (!d.next.empty() && d.next != kReturnTopic && !defined_.count(d.next))
      problem(d.next_line, "\"next\" goes to topic " + d.next + ", which the source does not define");
  }
  // Problems arrive out of order, since some are found when a topic ends and others only here. The
  // stable sort keeps those of one line in the order they were found.
  std::stable_sort(result_.problems.begin(), result_.problems.end(),
                   [](const auto& a, const auto& b) { return a.line < b.line; });
  // All or nothing: one problem in one topic empties the whole result, so a caller cannot write a
  // help file with topics missing.
  if (!result_.problems.empty()) result_.topics.clear();
}

}  // namespace

CompiledHelp compile_help_source(const std::string& text) { return Compiler().run(text); }

}  // namespace kestrel::tool
