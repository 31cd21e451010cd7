/*
 * Turns a screen description into byte records, with 16-bit numbers written low byte first. Apart
 * from repeat(), which lays out its own bytes, the item methods start a record with prefix(),
 * append what their type needs and pass it to add(), which appends it to the declarations and
 * keeps the running counts. Text goes to the data area first, because the record carries its
 * offset and stored length. The totals are unknown until the last item, so the constructor and
 * repeat() write zeros that finish() patches in place.
 */
#include "runtime/screen/screen_builder.h"

#include <algorithm>
#include <cassert>

namespace kestrel::screen {

using namespace values::screen_layout;
using values::ScreenItemType;

namespace {

// A coded run takes three bytes, so coding a run of three would save nothing.
constexpr size_t kMinRun = 4;
// The count of a coded run is one byte; a run of 300 equal characters becomes one of 255 and one
// of 45.
constexpr size_t kMaxRun = 255;

void put16(std::vector<uint8_t>& r, int v) {
  r.push_back(static_cast<uint8_t>(v & 0xFF));
  // The cast to 16 bits comes before the shift so that a negative number gives its two's
  // complement bytes: -2 is stored as FE FF.
  r.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
}

void patch16(std::vector<uint8_t>& decls, size_t at, int v) {
  decls[at] = static_cast<uint8_t>(v & 0xFF);
  decls[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

// Drops the top bit of the operand number; the other 15 bits are the record's byte offset in the
// declarations, which finish() uses as an index.
size_t position(OperandNumber op) { return static_cast<uint16_t>(op) & 0x7FFF; }

// Select colour, working select (0), help operand, then the three operands
// at 13, 15 and 17.
void put_field_tail(std::vector<uint8_t>& r, uint8_t select, OperandNumber help, OperandNumber at13,
                    OperandNumber at15, OperandNumber at17) {
  r.push_back(select);
  r.push_back(0);
  put16(r, help);
  put16(r, at13);
  put16(r, at15);
  put16(r, at17);
}

}  // namespace

std::vector<uint8_t> ScreenBuilder::run_length_code(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size();) {
    const auto ch = static_cast<uint8_t>(text[i]);
    size_t n = 1;
    while (i + n < text.size() && n < kMaxRun && static_cast<uint8_t>(text[i + n]) == ch) ++n;
    // The mark itself is coded even when it occurs once, since a plain copy would read as the
    // start of a coded run. "AAAAAB" becomes mark, A, 5, then a plain B.
    if (n >= kMinRun || ch == kRunMark) {
      out.insert(out.end(), {kRunMark, ch, static_cast<uint8_t>(n)});
    } else {
      out.insert(out.end(), n, ch);
    }
    i += n;
  }
  return out;
}

ScreenBuilder::ScreenBuilder(values::DeclarationBuilder& b, const ScreenOptions& screen) : b_(b), module_(b.module()) {
  std::vector<uint8_t> r{static_cast<uint8_t>(values::kScreenHeader)};
  put16(r, screen.flags);
  r.insert(r.end(), {screen.colour, 0, screen.rows, screen.cols});
  put16(r, screen.row);
  put16(r, screen.col);
  put16(r, screen.help);
  r.push_back(screen.border);
  put16(r, 0);  // item count, written by finish()
  screen_ = b_.add_record(r);
}

// Gives nine bytes: type at 0, flags at 1, colour at 3, a zero at 4, row at 5, column at 6 and the
// repeat operand at 7. Bytes appended next start at 9, which puts the operands of put_field_tail()
// at 13, 15 and 17.
std::vector<uint8_t> ScreenBuilder::prefix(ScreenItemType type, const ItemPlace& p) const {
  std::vector<uint8_t> r{static_cast<uint8_t>(type)};
  put16(r, p.flags);
  r.insert(r.end(), {p.colour, 0, static_cast<uint8_t>(p.row), static_cast<uint8_t>(p.col)});
  put16(r, p.repeat);
  return r;
}

OperandNumber ScreenBuilder::add(std::vector<uint8_t> record, const ItemPlace& p, bool field) {
  assert(!finished_);
  const OperandNumber op = b_.add_record(record);
  ++items_;
  // Fields are numbered from 1 across the whole screen, not within a Repeat, which leaves 0 to
  // mean that a Repeat has no field.
  if (field) ++fields_;
  if (p.repeat == kNoOperand) return op;
  // The Repeat has to be declared through repeat() before its members, or there is no mark to
  // count them in.
  auto mark = std::find_if(repeats_.begin(), repeats_.end(), [&](const RepeatMark& r) { return r.repeat == p.repeat; });
  assert(mark != repeats_.end());
  ++mark->members;
  if (field) {
    // Only the first field sets this, while each later one moves last_field: a Repeat whose
    // members are a Constant and fields 3 and 4 ends with 3, 4 and a member count of 3.
    if (mark->first_field == 0) mark->first_field = fields_;
    mark->last_field = fields_;
  }
  return op;
}

uint32_t ScreenBuilder::store_text(const ItemPlace& p, const std::string& text, int& length) {
  std::vector<uint8_t> bytes = (p.flags & kRunLength) != 0 ? run_length_code(text)
                                                           : std::vector<uint8_t>(text.begin(), text.end());
  // The records hold the length in one byte, so the limit applies to the bytes after coding; a
  // longer text can still fit if its runs shrink it enough.
  assert(bytes.size() <= 255);
  // Taken before the bytes are moved away below. It counts stored bytes, not screen cells: ten
  // equal characters under run-length coding give 3.
  length = static_cast<int>(bytes.size());
  // An empty text still reserves one byte, so the allocation is never of size zero.
  const uint32_t offset = b_.allocate(static_cast<uint32_t>(std::max<size_t>(1, bytes.size())));
  b_.initialise(offset, std::move(bytes));
  return offset;
}

OperandNumber ScreenBuilder::repeat(const ItemPlace& p, const RepeatOptions& cells) {
  std::vector<uint8_t> r{static_cast<uint8_t>(ScreenItemType::Repeat)};
  put16(r, p.flags);
  r.insert(r.end(), {p.colour, 0, static_cast<uint8_t>(p.row), static_cast<uint8_t>(p.col),
                     static_cast<uint8_t>(cells.rows), static_cast<uint8_t>(cells.columns),
                     static_cast<uint8_t>(cells.row_step), static_cast<uint8_t>(cells.column_step)});
  put16(r, cells.index);
  put16(r, 0);  // first field, last field and member count: finish()
  put16(r, 0);
  put16(r, 0);
  // The default place keeps add() from counting this record as a member of another Repeat; it
  // still counts as an item of the screen.
  const OperandNumber op = add(r, ItemPlace{}, false);
  repeats_.push_back({op, 0, 0, 0});
  return op;
}

OperandNumber ScreenBuilder::constant(const ItemPlace& p, const std::string& text) {
  ItemPlace q = p;
  // Set on a copy before prefix() writes the flags, so that the record announces the offset that
  // follows the length.
  q.flags |= kItemHasText;
  int length = 0;
  const uint32_t offset = store_text(q, text, length);
  std::vector<uint8_t> r = prefix(ScreenItemType::Constant, q);
  r.push_back(static_cast<uint8_t>(length));
  // The offset is three bytes, the high byte first and then the low 16 bits low byte first:
  // 0x012345 is written as 01 45 23.
  r.insert(r.end(), {static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset & 0xFF),
                     static_cast<uint8_t>(offset >> 8 & 0xFF)});
  return add(r, q, false);
}

OperandNumber ScreenBuilder::colour_run(const ItemPlace& p, int length) {
  ItemPlace q = p;
  // With no text stored, the record ends at the length, so neither text flag may remain set,
  // whatever the caller passed.
  q.flags &= static_cast<uint16_t>(~(kItemHasText | kRunLength));
  std::vector<uint8_t> r = prefix(ScreenItemType::Constant, q);
  r.push_back(static_cast<uint8_t>(length));
  return add(r, q, false);
}

OperandNumber ScreenBuilder::item(const ItemPlace& p, const std::string& text, const FieldOptions& f, OperandNumber op1,
                                  OperandNumber op2, OperandNumber op3) {
  ItemPlace q = p;
  int length = 0;
  uint32_t offset = 0;
  if (!text.empty()) {
    q.flags |= kItemHasText;
    offset = store_text(q, text, length);
  }
  std::vector<uint8_t> r = prefix(ScreenItemType::Item, q);
  put_field_tail(r, f.select, f.help, op1, op2, op3);
  // The length is written even without text, as 0; only the three offset bytes are left out then.
  r.push_back(static_cast<uint8_t>(length));
  if (!text.empty())
    r.insert(r.end(), {static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset & 0xFF),
                       static_cast<uint8_t>(offset >> 8 & 0xFF)});
  return add(r, q, false);
}

OperandNumber ScreenBuilder::display(const ItemPlace& p, OperandNumber picture) {
  std::vector<uint8_t> r = prefix(ScreenItemType::Display, p);
  put16(r, picture);
  return add(r, p, false);
}

OperandNumber ScreenBuilder::entry(const ItemPlace& p, const FieldOptions& f) {
  std::vector<uint8_t> r = prefix(ScreenItemType::Entry, p);
  put_field_tail(r, f.select, f.help, f.picture, f.back, f.variable);
  return add(r, p, true);
}

OperandNumber ScreenBuilder::menu(const ItemPlace& p, const FieldOptions& f, int items) {
  std::vector<uint8_t> r = prefix(ScreenItemType::Menu, p);
  put_field_tail(r, f.select, f.help, f.picture, f.back, f.variable);
  // The count is taken on trust: the caller must add that many Item and VarItem records straight
  // after this one.
  put16(r, items);
  return add(r, p, true);
}

OperandNumber ScreenBuilder::pause(const ItemPlace& p, OperandNumber prompt, uint8_t select, OperandNumber help) {
  std::vector<uint8_t> r = prefix(ScreenItemType::Pause, p);
  // The prompt takes the slot at 17, where the other field types keep their variable.
  put_field_tail(r, select, help, kNoOperand, kNoOperand, prompt);
  return add(r, p, true);
}

OperandNumber ScreenBuilder::point(const ItemPlace& p, const FieldOptions& f, int height, int width) {
  std::vector<uint8_t> r = prefix(ScreenItemType::Point, p);
  put_field_tail(r, f.select, f.help, kNoOperand, f.back, f.variable);
  r.insert(r.end(), {static_cast<uint8_t>(height), static_cast<uint8_t>(width)});
  return add(r, p, true);
}

OperandNumber ScreenBuilder::area(const ItemPlace& p, int height, int width) {
  std::vector<uint8_t> r = prefix(ScreenItemType::Area, p);
  r.insert(r.end(), {static_cast<uint8_t>(height), static_cast<uint8_t>(width)});
  return add(r, p, false);
}

OperandNumber ScreenBuilder::text_box(const ItemPlace& p, const FieldOptions& f, int rows, int cols) {
  std::vector<uint8_t> r = prefix(ScreenItemType::TextBox, p);
  put_field_tail(r, f.select, f.help, kNoOperand, f.back, f.variable);
  r.insert(r.end(), {static_cast<uint8_t>(rows), static_cast<uint8_t>(cols)});
  return add(r, p, true);
}

OperandNumber ScreenBuilder::var_item(const ItemPlace& p, OperandNumber picture, const FieldOptions& f) {
  std::vector<uint8_t> r = prefix(ScreenItemType::VarItem, p);
  put_field_tail(r, f.select, f.help, picture, kNoOperand, kNoOperand);
  // Shares the field tail but is not counted as a field, like item(), so it never moves a Repeat's
  // first or last field.
  return add(r, p, false);
}

void ScreenBuilder::finish() {
  assert(!finished_);
  finished_ = true;
  std::vector<uint8_t>& decls = module_.decls;
  // Records are reached by offset because the declarations may have grown, and moved in memory,
  // since each was added.
  patch16(decls, position(screen_) + kItemCount, items_);
  for (const RepeatMark& mark : repeats_) {
    const size_t at = position(mark.repeat);
    patch16(decls, at + kFirstField, mark.first_field);
    patch16(decls, at + kLastField, mark.last_field);
    patch16(decls, at + kMemberCount, mark.members);
  }
}

}  // namespace kestrel::screen
