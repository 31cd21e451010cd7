/*
 * Turns the item records of an open screen into places, pictures, variables and texts. Operands
 * are numbers relative to the screen's module, so record_of() checks them against its declaration
 * table, and values are read with that module made current. The repeat group functions build on
 * each other: repeat_of() finds the group, cells_of() its size, current_cell() the cell its index
 * variable selects, and place_of() that cell's position. Records that do not fit their tables end
 * in damaged(), which does not return.
 */
#include <algorithm>

#include "runtime/screen/screen_engine.h"
#include "runtime/screen/screen_internal.h"
#include "runtime/values/assign.h"
#include "runtime/values/declarations.h"
#include "runtime/values/errors.h"
#include "runtime/values/picture_record.h"
#include "runtime/values/resolve.h"
#include "runtime/values/screen_layout.h"
#include "runtime/values/storage.h"

namespace kestrel::screen {

using namespace values::screen_layout;
using values::ScreenItemType;
using values::OperandDesc;
using values::OperandKind;

uint8_t* record_of(ScreenEngine& e, const ScreenState& s, OperandNumber op) {
  // The low 15 bits are an offset into the declaration table, the global bit chooses the module.
  // Callers must rule out kNoOperand first: -1 would become 0xFFFF and be taken for offset 32767.
  const auto u = static_cast<uint16_t>(op);
  values::Module* module = (u & values::kGlobalBit) != 0 ? e.machine().global() : s.context.module;
  if (!module || (u & 0x7FFF) >= module->decls.size()) e.damaged("SCREEN OPERAND OUTSIDE ITS TABLE");
  return module->decls.data() + (u & 0x7FFF);
}

void ScreenEngine::damaged(const char* what) { values::raise(m_, what, values::kScreenDeclarationDamaged); }

const uint8_t* ScreenEngine::repeat_of(const ScreenState& s, const uint8_t* item) {
  // A Repeat record belongs to no group itself, so its operand is not looked at.
  if (values::item_type(item) == ScreenItemType::Repeat) return nullptr;
  const OperandNumber op = values::item_operand(item, kRepeatOperand);
  if (op == kNoOperand) return nullptr;
  const uint8_t* rec = record_of(*this, s, op);
  if (values::item_type(rec) != ScreenItemType::Repeat) damaged("REPEAT OPERAND IS NO REPEAT");
  return rec;
}

namespace {

// A count of 0 is taken as 1, here and for the column groups; place_of() divides by this number.
int rows_per_column(const uint8_t* rep) { return std::max<int>(1, rep[kRowsPerColumn]); }
int column_groups(const uint8_t* rep) { return std::max<int>(1, rep[kColumnGroups]); }

}  // namespace

int ScreenEngine::cells_of(const ScreenState& s, const uint8_t* item) {
  const uint8_t* rep = repeat_of(s, item);
  return rep ? rows_per_column(rep) * column_groups(rep) : 1;
}

// An index variable outside the group selects cell 1 instead of failing: in a group of 15 cells, 0
// and 16 both give 1. So does a group without an index variable.
int ScreenEngine::current_cell(const ScreenState& s, const uint8_t* item) {
  const uint8_t* rep = repeat_of(s, item);
  if (!rep) return 1;
  const OperandNumber index = values::item_operand(rep, kIndexOperand);
  if (index == kNoOperand) return 1;
  // The index operand is a number of the screen's module, which need not be the one now running.
  ContextScope scope(m_, s.context.module);
  const int32_t k = values::int32_value(m_, index);
  return k < 1 || k > cells_of(s, item) ? 1 : k;
}

// Cells run down a column before the next column starts. With 3 rows per column, cell 5 has k = 4
// and lies 4 % 3 = 1 row step down and 4 / 3 = 1 column step across. A cell outside the group is
// placed as cell 1.
FieldPlace ScreenEngine::place_of(const ScreenState& s, const uint8_t* item, int cell) {
  int row = values::ItemRecord(item).row(), col = values::ItemRecord(item).column();
  if (const uint8_t* rep = repeat_of(s, item)) {
    const int k = cell < 1 || cell > cells_of(s, item) ? 0 : cell - 1;
    row += rep[kRowStep] * (k % rows_per_column(rep));
    col += rep[kColumnStep] * (k / rows_per_column(rep));
  }
  // Item and screen positions both count from 1, hence the -1: item row 2 on a screen whose top
  // row is 5 is console row 6. The width is left 0 for field_place() to fill in.
  return FieldPlace{row + s.top_row - 1, col + s.left_col - 1, 1, 0};
}

const uint8_t* ScreenEngine::picture_of(const ScreenState& s, const uint8_t* item, int at) {
  const OperandNumber op = values::item_operand(item, at);
  if (op == kNoOperand) return nullptr;
  const values::ConstantRecord rec(record_of(*this, s, op));
  if (rec.type() != values::kPictureConst) damaged("PICTURE OPERAND IS NO PICTURE");
  return rec.picture();
}

FieldPlace ScreenEngine::field_place(ScreenState& s, const FieldSlot& f) {
  const uint8_t* item = f.record;
  FieldPlace p = place_of(s, item, current_cell(s, item));
  switch (values::item_type(item)) {
    case ScreenItemType::Entry:
    case ScreenItemType::Menu: {
      const uint8_t* picture = picture_of(s, item, kPictureOperand);
      // The picture's first byte is its width; an item without a picture gets width 0.
      p.width = picture ? picture[0] : 0;
      OperandDesc v;
      // A menu's display field shows the items' descriptions: only an entry
      // is cut to its variable.
      if (values::item_type(item) == ScreenItemType::Entry && picture &&
          values::picture_class(picture) == values::kStringPicture && field_variable(s, f, v) &&
          values::is_text_kind(v.kind))
        p.width = std::min<int>(p.width, v.length);
      break;
    }
    case ScreenItemType::Point:
      p.height = values::ItemRecord(item).bar_height();
      p.width = values::ItemRecord(item).bar_width();
      break;
    case ScreenItemType::TextBox:
      p.height = values::ItemRecord(item).box_rows();
      p.width = values::ItemRecord(item).box_columns();
      break;
    case ScreenItemType::Pause:
      // A Pause has no variable to edit; its operand is the text shown, and the field is as wide
      // as that text is now.
      p.width = static_cast<int>(operand_text(s, values::item_operand(item, kVariableOperand)).size());
      break;
    default:
      p.width = 1;
      break;
  }
  return p;
}

bool ScreenEngine::field_variable(ScreenState& s, const FieldSlot& f, OperandDesc& out) {
  return field_variable(s, f, out, current_cell(s, f.record));
}

namespace {

// The highest subscript of an array of one dimension, or 0 for anything
// else (dimension list: count, then per dimension its highest subscript and
// its stride).
int one_dimension(values::Machine& m, OperandNumber op) {
  values::Module* owner = nullptr;
  const uint8_t* rec = values::declaration(m, op, &owner);
  if (!rec || !owner || values::declaration_type_info(rec[0]).cls != values::kArrayVariables) return 0;
  const uint32_t dims = values::ArrayRecord(rec).dimensions();
  // Its count and the first highest subscript must lie in the data area.
  if (dims + 3 > owner->data.size() || owner->data[dims] != 1) return 0;
  return values::DimensionList(&owner->data[dims]).highest(0);
}

}  // namespace

bool ScreenEngine::field_variable(ScreenState& s, const FieldSlot& f, OperandDesc& out, int cell) {
  const ScreenItemType type = values::item_type(f.record);
  if (type == ScreenItemType::Pause || type == ScreenItemType::VarItem) return false;
  const OperandNumber op = values::item_operand(f.record, kVariableOperand);
  if (op == kNoOperand) return false;
  ContextScope scope(m_, s.context.module);
  // An array of 10 in a group of 15 cells gives its elements for cells 1 to 10; cells 11 to 15
  // fall through to the array operand itself.
  if (repeat_of(s, f.record) && cell >= 1 && cell <= one_dimension(m_, op)) {
    // The order matters: subscript() takes its subscript from the top of the integer stack, and
    // resolve() then picks up the element that subscript() selected.
    m_.int32_stack.push(cell);
    values::subscript(m_, op, {values::kInt32Top});
    out = values::resolve(m_, values::kElement, values::Access::Read);  // takes the element's reference
    return true;
  }
  out = values::resolve(m_, op, values::Access::Read);
  return true;
}

namespace {

// Maps kinds whose value is held or on a stack, and the screen kinds, to the kind that refers to
// storage, because saved_value() points the descriptor at the slot's buffer. Other kinds pass
// unchanged.
OperandKind stored_kind(OperandKind k) {
  switch (k) {
    case OperandKind::ScreenText: return OperandKind::TextRef;
    case OperandKind::ScreenPictured: return OperandKind::PicturedRef;
    case OperandKind::DecimalHeld: return OperandKind::DecimalRef;
    case OperandKind::Float64Held: case OperandKind::Float64OnStack: return OperandKind::Float64Ref;
    case OperandKind::Int32Held: case OperandKind::Int32OnStack: return OperandKind::Int32Ref;
    case OperandKind::Int16Held: return OperandKind::Int16Ref;
    case OperandKind::UInt8Held: return OperandKind::UInt8Ref;
    case OperandKind::TextHeld: case OperandKind::TextOnStack: return OperandKind::TextRef;
    default: return k;
  }
}

}  // namespace

// Borrows kind and other properties from the live variable in the current cell, then redirects the
// descriptor to the saved bytes. It points into f.saved and holds only as long as that buffer is
// neither resized nor freed. Without a variable or saved bytes the result is an empty text.
OperandDesc ScreenEngine::saved_value(ScreenState& s, FieldSlot& f, int cell) {
  OperandDesc d;
  if (!field_variable(s, f, d) || f.saved.empty()) {
    OperandDesc empty;
    empty.kind = OperandKind::TextHeld;
    return empty;
  }
  d.kind = stored_kind(d.kind);
  d.row = d.col = 0;
  // With 60 saved bytes of 12 a cell there are 5 cells, and cell 3 starts at byte 24. A cell out
  // of range reads the first one; the max() avoids a division by zero when saved_length is 0.
  const size_t cells = f.saved.size() / std::max<size_t>(1, f.saved_length);
  const size_t k = cell < 1 || static_cast<size_t>(cell) > cells ? 0 : static_cast<size_t>(cell - 1);
  d.storage = f.saved.data() + k * f.saved_length;
  d.length = values::is_text_kind(d.kind) ? f.saved_length : d.length;
  return d;
}

namespace {

std::string run_length_decode(const uint8_t* p, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    // A run is three bytes: mark, character, count. Mark, '-', 40 gives 40 dashes. A mark with
    // fewer than two bytes after it cannot start a run and is copied as an ordinary character.
    if (p[i] == kRunMark && i + 2 < n) {
      out.append(p[i + 2], static_cast<char>(p[i + 1]));
      i += 2;
    } else {
      out += static_cast<char>(p[i]);
    }
  }
  return out;
}

}  // namespace

std::string ScreenEngine::item_text(const ScreenState& s, const uint8_t* item) {
  const uint16_t flags = values::item_flags(item);
  if ((flags & kItemHasText) == 0) return "";
  const bool is_item = values::item_type(item) == ScreenItemType::Item;
  // Item and Constant records keep length and offset at different positions, so the type decides
  // which are read.
  const size_t length = item[is_item ? kItemTextLength : kConstantLength];
  const uint32_t offset = values::get_offset24(item + (is_item ? kItemTextOffset : kConstantTextOffset));
  const values::Module* module = s.context.module;
  // The length checked is the stored one; a run-length text may come out longer or shorter once
  // decoded.
  if (offset == values::kNoOffset || offset + length > module->data.size()) damaged("SCREEN TEXT OUTSIDE THE DATA AREA");
  const uint8_t* p = module->data.data() + offset;
  if ((flags & kRunLength) != 0) return run_length_decode(p, length);
  return std::string(reinterpret_cast<const char*>(p), length);
}

std::string ScreenEngine::operand_text(ScreenState& s, OperandNumber op) {
  if (op == kNoOperand) return "";
  // Needed because the caller may be running in another module, where the same operand number
  // would name something else.
  ContextScope scope(m_, s.context.module);
  return values::text_value(m_, op);
}

}  // namespace kestrel::screen
