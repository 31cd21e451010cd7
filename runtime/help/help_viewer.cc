/*
 * Shows help windows on the console and lets the user move between topics until help is closed.
 * show_help saves the cursor and creates a Visit, which opens the file, reads the index if it is
 * not yet cached, and draws one topic at a time. After each window the key loop reports what to do
 * next, and the screen is put back before another topic is drawn. The file stays open for the
 * visit, while the index and the remembered links live on in HelpState.
 */
#include "runtime/help/help_viewer.h"

#include <algorithm>
#include <array>
#include <optional>

#include "runtime/help/help_links.h"
#include "runtime/help/help_window.h"
#include "runtime/screen/key_codes.h"
#include "runtime/values/window_frame.h"

namespace kestrel::help {

namespace {

const std::string kReturnTopic = "RETURN  ";
// The three messages: their fields in the locale block.
struct MessageText {
  int offset, length;
};
constexpr MessageText kNoHelp{values::kLocaleNoHelp, 21};
constexpr MessageText kNoHelpFile{values::kLocaleNoHelpFile, 26};
constexpr MessageText kNoHelpTopic{values::kLocaleNoHelpTopic, 36};
constexpr int64_t kHistoryEntryBytes = kHelpTopicNameSize;
constexpr int64_t kSavedConsoleBytes = 2 * platform::kRows * platform::kCols;

// The message box: 3 x 40 at row 9, column 20, its shadow one row below
// and two columns right.
constexpr int kBoxRow = 9, kBoxCol = 20, kBoxHeight = 3, kBoxWidth = 40;
constexpr int kShadowRows = 1, kShadowCols = 2;
constexpr uint8_t kShadowAttr = 0x08;
constexpr uint8_t kMonoShadowAttr = 0x07;

bool is_function_key(uint16_t code) { return (code & 0x800) != 0; }

bool closes(uint16_t code) {
  return code == screen::kKeyEsc || code == screen::kKeyCtrlEsc || code == screen::ctrl_key('Q');
}

bool is_enter(uint16_t code) {
  return code == screen::kKeyEnter || code == screen::kKeyCtrlEnter || code == screen::kKeyPgDn;
}

void frame_row(platform::Console& c, int row, uint8_t left, uint8_t fill, uint8_t right, uint8_t attr) {
  c.put(row, kBoxCol, {left, attr});
  for (int col = kBoxCol + 1; col < kBoxCol + kBoxWidth - 1; ++col) c.put(row, col, {fill, attr});
  c.put(row, kBoxCol + kBoxWidth - 1, {right, attr});
}

// Recolours only the cells that stick out from the box: columns 60 and 61 of rows 10 and 11, and
// columns 22 to 61 of row 12. Their characters stay.
void draw_shadow(HelpServices& io) {
  platform::Console& c = *io.console;
  const uint8_t attr = io.monochrome ? kMonoShadowAttr : c.translated(kShadowAttr);
  for (int row = kBoxRow + kShadowRows; row < kBoxRow + kBoxHeight + kShadowRows; ++row)
    for (int col = kBoxCol + kShadowCols; col < kBoxCol + kBoxWidth + kShadowCols; ++col)
      if (row >= kBoxRow + kBoxHeight || col >= kBoxCol + kBoxWidth) c.put_raw(row, col, {c.get(row, col).ch, attr});
}

// Shows one message in the message box and waits for a closing key.
void show_message(HelpServices& io, uint8_t attr, const std::string& text) {
  platform::Console& c = *io.console;
  // The saved area takes in the shadow, 4 rows by 42 columns, so one restore removes both.
  const platform::SavedArea under =
      c.save(kBoxRow, kBoxCol, kBoxHeight + kShadowRows, kBoxWidth + kShadowCols);
  draw_shadow(io);
  frame_row(c, kBoxRow, values::kFrameTopLeft, values::kFrameHorizontal, values::kFrameTopRight, attr);
  frame_row(c, kBoxRow + 1, values::kFrameVertical, ' ', values::kFrameVertical, attr);
  frame_row(c, kBoxRow + 2, values::kFrameBottomLeft, values::kFrameHorizontal, values::kFrameBottomRight, attr);
  values::write_centred(c, kBoxRow + 1, kBoxCol + 1, kBoxWidth - 2, text, attr);
  c.set_cursor_shape(platform::CursorShape::Hidden);
  io.beep();
  for (;;) {
    const uint16_t code = io.read_key();
    if (closes(code) || is_enter(code)) break;
    if (code != screen::kKeyPgUp) io.beep();
  }
  c.restore(under);
}

// One stay in help, from opening the file to closing it. It owns the file handle and the history,
// and what it adds to held_bytes its destructor takes off again.
class Visit {
 public:
  Visit(HelpState& s, HelpServices& io) : s_(s), io_(io) {}
  ~Visit();
  void run(int row, int col, int width, const std::string& start);

 private:
  enum class Next : uint8_t { Follow, Back, Restart, Close };

  void message(MessageText m) { show_message(io_, s_.message_attr, io_.locale->text_at(m.offset, m.length)); }
  bool open_file();
  bool read_index();
  bool read_topic(uint32_t offset, HelpTopic& t);
  Next key_loop(std::optional<HelpLinkCursor>& cursor, bool has_links);
  void show_link(const HelpLink& l, uint8_t attr);
  void push_history(const std::string& topic);
  void drop_history();

  HelpState& s_;
  HelpServices& io_;
  platform::Handle file_ = platform::kNoHandle;
  platform::CellGrid saved_;
  bool console_saved_ = false;
  std::vector<std::string> history_;
  std::string target_;
};

// Covers the early returns of run() as well. The console bytes are given back only if they were
// added, and the handle is closed only if the open succeeded.
Visit::~Visit() {
  drop_history();
  if (console_saved_) *io_.held_bytes -= kSavedConsoleBytes;
  if (file_ != platform::kNoHandle) io_.files->close(file_);
}

bool Visit::open_file() {
  if (s_.file_name.empty()) {
    message(kNoHelp);
    return false;
  }
  const std::string found = find_help_file(*io_.files, s_.file_name, io_.env->get("PATH"));
  if (found.empty()) {
    message(kNoHelpFile);
    return false;
  }
  // Set directly, since set_file_name would drop the index and with it the remembered links.
  s_.file_name = found;
  if (io_.files->open(found, platform::OpenMode::ReadOnly, file_) != 0) {
    file_ = platform::kNoHandle;
    message(kNoHelpFile);
    return false;
  }
  if (!read_index()) {
    s_.drop_index();
    message(kNoHelp);
    return false;
  }
  return true;
}

bool Visit::read_index() {
  uint8_t head[kHelpHeaderSize];
  uint32_t got = 0, size = 0;
  HelpHeader header;
  if (io_.files->read(file_, 0, head, kHelpHeaderSize, got) != 0 || !parse_help_header({head, got}, header))
    return false;
  s_.variant = header.variant;
  if (s_.index_read) return true;
  if (io_.files->size(file_, size) != 0) return false;
  // An index offset at or past the end of the file gives an empty index; a plain unsigned
  // subtraction could wrap round to a huge size.
  std::vector<uint8_t> bytes(size > header.index_offset ? size - header.index_offset : 0);
  if (!bytes.empty() && io_.files->read(file_, header.index_offset, bytes.data(), static_cast<uint32_t>(bytes.size()), got) != 0) return false;
  // A short read cuts the buffer to what arrived. If nothing was to be read, got still holds the
  // count from the header read, and the minimum keeps the size at 0.
  bytes.resize(std::min<size_t>(got, bytes.size()));
  s_.index = parse_help_index(bytes);
  s_.remembered_link.assign(s_.index.size(), -1);
  s_.index_read = true;
  return true;
}

bool Visit::read_topic(uint32_t offset, HelpTopic& t) {
  std::vector<uint8_t> record(kHelpRecordHeaderSize);
  uint32_t got = 0;
  if (io_.files->read(file_, offset, record.data(), kHelpRecordHeaderSize, got) != 0 || got < kHelpRecordHeaderSize)
    return false;
  // The 11 fixed bytes state the record's full length, so the second read starts again at the same
  // offset and fetches everything.
  record.resize(help_record_length(record));
  if (io_.files->read(file_, offset, record.data(), static_cast<uint32_t>(record.size()), got) != 0) return false;
  record.resize(got);
  return decode_help_topic(record, s_.variant, t);
}

void Visit::show_link(const HelpLink& l, uint8_t attr) {
  platform::Console& c = *io_.console;
  for (int col = l.col; col < l.col + l.width; ++col) c.put(l.row, col, {c.get(l.row, col).ch, attr});
}

void Visit::drop_history() {
  *io_.held_bytes -= kHistoryEntryBytes * static_cast<int64_t>(history_.size());
  history_.clear();
}

void Visit::push_history(const std::string& topic) {
  while (!history_.empty() && io_.free_memory() < kHistoryFloor) {
    history_.erase(history_.begin());
    *io_.held_bytes -= kHistoryEntryBytes;
  }
  // At or below the floor the topic is not kept: the link is still followed, but PgUp cannot come
  // back here.
  if (io_.free_memory() <= kHistoryFloor) return;
  history_.push_back(topic);
  *io_.held_bytes += kHistoryEntryBytes;
}

Visit::Next Visit::key_loop(std::optional<HelpLinkCursor>& cursor, bool has_links) {
  for (;;) {
    if (cursor) show_link(cursor->link(), cursor->link().select_attr);
    io_.console->present();
    uint16_t code = io_.read_key();
    // The highlight is taken off before the key is acted on, while the cursor still points at the
    // highlighted link.
    if (cursor) show_link(cursor->link(), cursor->link().normal_attr);
    if (code == screen::kKeyShiftF1) code = screen::kKeyF1;
    // A short link has no cursor but still sets has_links, so Enter follows it; in a window
    // without links Enter closes help.
    if (is_enter(code)) return has_links ? Next::Follow : Next::Close;
    if (closes(code)) return Next::Close;
    if (code == screen::kKeyPgUp) {
      if (!history_.empty()) return Next::Back;
      continue;
    }
    if (code == screen::kKeyF1) {
      if (!history_.empty()) return Next::Restart;
      io_.beep();
      continue;
    }
    const uint8_t upper = code >= 0x20 && code <= 0xFF ? io_.locale->upper(static_cast<uint8_t>(code)) : 0;
    // The order matters: function keys and windows without a cursor beep before cursor->key can be
    // reached. Refused and NotMine both beep.
    if (is_function_key(code) || !cursor || cursor->key(code, upper) != HelpLinkCursor::Move::Moved) io_.beep();
  }
}

void Visit::run(int row, int col, int width, const std::string& start) {
  if (!open_file()) return;
  platform::Console& c = *io_.console;
  // The screen as it was before the first help window; it is put back after each topic.
  saved_ = c.grid();
  console_saved_ = true;
  *io_.held_bytes += kSavedConsoleBytes;
  std::string current = start;
  for (;;) {
    const int at = find_help_topic(s_.index, current);
    if (at < 0) {
      // A link to this topic closes help, so it gets no message.
      if (current != kReturnTopic) message(kNoHelpTopic);
      return;
    }
    HelpTopic t;
    if (!read_topic(s_.index[at].offset, t)) return message(kNoHelp);
    const HelpPlace place = place_help_window(t, row, col, width);
    std::array<uint8_t, 256> translation{};
    for (int a = 0; a < 256; ++a) translation[a] = c.translated(static_cast<uint8_t>(a));
    const std::vector<platform::Cell> cells = help_window_cells(t, place, saved_, {&translation, io_.monochrome});
    // Cell i lies i / width rows down and i % width columns across: with width 20, cell 45 is at
    // row 2, column 5 of the window, counted from 0.
    for (size_t i = 0; i < cells.size(); ++i)
      c.put_raw(place.row + static_cast<int>(i) / t.width, place.col + static_cast<int>(i) % t.width, cells[i]);
    c.set_cursor_shape(platform::CursorShape::Hidden);
    const std::vector<HelpLink> links = placed_links(t, place);
    std::optional<HelpLinkCursor> cursor;
    if (!links.empty() && !t.short_link) cursor.emplace(links, s_.remembered_link[at]);
    const Next next = key_loop(cursor, !links.empty());
    // Stored before the move is carried out, so coming back to this topic finds the same link
    // current.
    if (cursor) s_.remembered_link[at] = cursor->current();
    c.grid() = saved_;
    switch (next) {
      case Next::Follow:
        push_history(current);
        // Follow is returned only when there are links, so front() exists when there is no cursor.
        current = help_topic_key(cursor ? cursor->link().target : links.front().target);
        break;
      case Next::Back:
        // key_loop returns Back only with a history, so there is an entry to take.
        current = history_.back();
        history_.pop_back();
        *io_.held_bytes -= kHistoryEntryBytes;
        break;
      case Next::Restart:
        drop_history();
        current = start;
        break;
      case Next::Close:
        return;
    }
  }
}

// The topic as the index holds it, upper-cased through the locale.
std::string topic_key(const values::Locale& locale, const std::string& topic) {
  std::string key = help_topic_key(topic);
  // help_topic_key raises only ASCII letters; the locale is applied to the result for the others.
  for (char& ch : key) ch = static_cast<char>(locale.upper(static_cast<uint8_t>(ch)));
  return key;
}

}  // namespace

uint16_t show_help(HelpState& state, HelpServices& io, int row, int col, int width, const std::string& topic) {
  const std::string start = topic_key(*io.locale, topic);
  if (start == kReturnTopic) return 0;
  platform::Console& c = *io.console;
  const int cursor_row = c.cursor_row(), cursor_col = c.cursor_col();
  const platform::CursorShape shape = c.cursor_shape();
  io.num_lock_off();
  {
    // The inner block ends the visit, closing the file and giving back its bytes, before the
    // cursor and Num Lock are restored.
    Visit visit(state, io);
    visit.run(row, col, width, start);
  }
  c.set_cursor(cursor_row, cursor_col);
  c.set_cursor_shape(shape);
  c.present();
  io.restore_num_lock();
  return 0;
}

}  // namespace kestrel::help
