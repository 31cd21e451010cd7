/*
 * Holds a table's entries as separately allocated blocks, each a small header followed by the text
 * without its trailing blanks, in an array of pointers. Blocks and array are charged to the shared
 * budget before they are allocated, and reading an entry puts the blanks back.
 */
#include "runtime/tables/table_list.h"

#include <cstdlib>
#include <cstring>

#include "runtime/tables/table_control.h"
#include "runtime/values/storage.h"

namespace kestrel::tables {

bool Budget::take(size_t bytes) {
  // Testing bytes against the limit first keeps the subtraction from wrapping. With limit 100 and
  // 90 held, a request for 20 fails because 90 > 80.
  if (bytes > limit || held > limit - bytes) return false;
  held += bytes;
  if (machine_held != nullptr) *machine_held += static_cast<int64_t>(bytes);
  return true;
}

void Budget::give(size_t bytes) {
  held -= bytes;
  if (machine_held != nullptr) *machine_held -= static_cast<int64_t>(bytes);
}

EntryView view_of(const uint8_t* block) {
  // The view points into the block, so it must not be used once that entry is replaced or removed.
  return {block + kEntryHeader, values::get_u16(block + kEntryStored)};
}

EntryList::~EntryList() {
  for (uint8_t* block : entries_) free_block(block);
  budget_.give(reserved_ * sizeof(uint8_t*));
}

EntryView EntryList::entry(uint32_t index) {
  ++steps_;
  return view_of(entries_[index]);
}

void EntryList::read(uint32_t index, uint8_t* buffer) {
  EntryView v = entry(index);
  std::memcpy(buffer, v.bytes, v.stored);
  // Restores the blanks cut by stored_length(), so the whole entry buffer is overwritten.
  std::memset(buffer + v.stored, ' ', length_ - v.stored);
}

uint16_t EntryList::stored_length(const uint8_t* buffer) const {
  uint16_t n = length_;
  while (n > 0 && buffer[n - 1] == ' ') --n;
  // An entirely blank entry gives 0 and is kept as a header alone.
  return n;
}

uint8_t* EntryList::make_block(const uint8_t* buffer, uint16_t stored) {
  const size_t size = kEntryHeader + static_cast<size_t>(stored);
  if (!budget_.take(size)) return nullptr;
  auto* block = static_cast<uint8_t*>(std::malloc(size));
  if (block == nullptr) {
    budget_.give(size);
    return nullptr;
  }
  values::put_u16(block + kEntryStored, stored);
  values::put_u16(block + kEntryTie, 0);
  if (stored > 0) std::memcpy(block + kEntryHeader, buffer, stored);
  return block;
}

void EntryList::free_block(uint8_t* block) {
  // The size comes from the block's header, so it must be read before the block is freed.
  budget_.give(kEntryHeader + static_cast<size_t>(values::get_u16(block + kEntryStored)));
  std::free(block);
}

bool EntryList::insert(uint32_t index, const uint8_t* buffer) {
  if (entries_.size() >= kMaxTableEntries) return false;
  if (entries_.size() == reserved_) {
    // Grow by half, counted against the budget before the array moves.
    const size_t grown = reserved_ < 8 ? 8 : reserved_ + reserved_ / 2;
    if (!budget_.take((grown - reserved_) * sizeof(uint8_t*))) return false;
    entries_.reserve(grown);
    reserved_ = grown;
  }
  // If this fails, the entries are unchanged; a larger array stays reserved and charged.
  uint8_t* block = make_block(buffer, stored_length(buffer));
  if (block == nullptr) return false;
  entries_.insert(entries_.begin() + index, block);
  return true;
}

bool EntryList::replace(uint32_t index, const uint8_t* buffer) {
  const uint16_t stored = stored_length(buffer);
  uint8_t* old = entries_[index];
  ++steps_;
  // An equal stored length is overwritten in place, which needs no memory and cannot fail.
  if (values::get_u16(old + kEntryStored) == stored) {
    if (stored > 0) std::memcpy(old + kEntryHeader, buffer, stored);
    return true;
  }
  // The new block is made before the old one is released, so a failure keeps the old entry. For
  // that moment the budget must cover both.
  uint8_t* block = make_block(buffer, stored);
  if (block == nullptr) return false;
  // The tie number moves along, so the entry keeps its place among equal keys.
  values::put_u16(block + kEntryTie, values::get_u16(old + kEntryTie));
  entries_[index] = block;
  free_block(old);
  return true;
}

void EntryList::remove(uint32_t index) {
  free_block(entries_[index]);
  entries_.erase(entries_.begin() + index);
}

uint16_t EntryList::tie(uint32_t index) const { return values::get_u16(entries_[index] + kEntryTie); }

void EntryList::number_ties() {
  // Numbers from 1 fit in 16 bits because insert() stops at 65535 entries.
  for (size_t i = 0; i < entries_.size(); ++i) values::put_u16(entries_[i] + kEntryTie, static_cast<uint16_t>(i + 1));
}

}  // namespace kestrel::tables
