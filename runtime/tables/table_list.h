// The entry list of a memory table: an ordered sequence of at most 65,535
// entries of one fixed length, each a copy of the entry buffer's bytes
// stored without its trailing blanks.
//
// Entries are reached by index (0 = first) through an array of entry
// blocks, so reaching any entry is one step: reading the entries one after
// another, in either direction, costs one step each, and so does every
// probe of a binary search. A step counter counts the entries reached, for
// tests and benchmarks to see. Inserting or removing shifts the array, never the
// entries' bytes.
//
// Entry block (one allocation per entry):
//   OFFSET SIZE CONTENT
//   0      2    stored length: the entry's bytes up to its last non-blank
//   2      2    tie-break number (TABLESORT numbers the entries 1, 2, ...)
//   4      n    the stored bytes
// Reading beyond the stored length gives blanks, so the trimming cannot be
// seen from outside.
//
// Memory: every block and the array are counted against a byte budget
// (`Budget`, shared by the lists of one engine); an allocation that would
// pass it, or that the system refuses, fails, and the list is left as it
// was. Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrel::tables {

// Bytes the tables of an engine may hold, and hold now.
// Every change is also made to the machine's count of held bytes.
struct Budget {
  size_t limit = SIZE_MAX;
  size_t held = 0;
  int64_t* machine_held = nullptr;
  bool take(size_t bytes);
  void give(size_t bytes);
};

constexpr int kEntryStored = 0;
constexpr int kEntryTie = 2;
constexpr int kEntryHeader = 4;

// One entry's bytes as stored.
struct EntryView {
  const uint8_t* bytes = nullptr;
  uint16_t stored = 0;
  uint8_t at(size_t i) const { return i < stored ? bytes[i] : ' '; }
};

class EntryList {
 public:
  // `steps` counts the entries reached (shared by the lists of an engine).
  EntryList(uint16_t entry_length, Budget& budget, uint64_t& steps)
      : length_(entry_length), budget_(budget), steps_(steps) {}
  ~EntryList();
  EntryList(const EntryList&) = delete;
  EntryList& operator=(const EntryList&) = delete;

  uint16_t entry_length() const { return length_; }
  uint32_t count() const { return static_cast<uint32_t>(entries_.size()); }

  // The entry at `index` (< count), counted as one step.
  EntryView entry(uint32_t index);
  // Copies entry `index` into `buffer` (entry_length bytes), blank-padded.
  void read(uint32_t index, uint8_t* buffer);

  // Inserts a copy of `buffer` before entry `index` (index == count
  // appends); false, changing nothing, when the list is full or the memory
  // cannot be had.
  bool insert(uint32_t index, const uint8_t* buffer);
  // Replaces entry `index` with `buffer`: in place when the stored length
  // stays, else by a new block that takes its place. False, the entry left
  // as it was, when the memory cannot be had.
  bool replace(uint32_t index, const uint8_t* buffer);
  void remove(uint32_t index);

  uint16_t tie(uint32_t index) const;
  // Numbers the entries 1, 2, ... in their present order.
  void number_ties();
  // The array of entry blocks, for the sort.
  std::vector<uint8_t*>& blocks() { return entries_; }


 private:
  uint16_t stored_length(const uint8_t* buffer) const;
  uint8_t* make_block(const uint8_t* buffer, uint16_t stored);
  void free_block(uint8_t* block);

  uint16_t length_;
  Budget& budget_;
  uint64_t& steps_;
  std::vector<uint8_t*> entries_;
  size_t reserved_ = 0;  // entries the array has room for (counted in the budget)
};

// The stored view of a block.
EntryView view_of(const uint8_t* block);

}  // namespace kestrel::tables
