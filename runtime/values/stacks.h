// The operand stacks: growable arrays of fixed-size entries.
//
// Each starts with room for a fixed number of entries and grows by half
// (10, 15, 22, 33, ...) as long as capacity x entry size stays within 65,519
// bytes; a push beyond that raises error 8 "INSUFFICIENT MEMORY", a pop from
// an empty stack the stack's internal error (1002..1008).
//
// Entries are held in a deque: pushing never moves the entries already on
// the stack, so a descriptor that points into an entry (a reference
// parameter bound to a Text-stack value) stays valid for its operation even
// when a push inside that operation grows the stack. Reference slots still
// name entries by index (0 = bottom), never by address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "runtime/values/errors.h"

namespace kestrel::values {

constexpr size_t kStackByteLimit = 65519;

template <typename T>
class OperandStack {
 public:
  OperandStack(Machine& m, size_t entry_size, size_t start_capacity, int empty_error)
      : machine_(m), entry_size_(entry_size), capacity_(start_capacity), empty_error_(empty_error) {
  }

  void push(const T& value) {
    if (entries_.size() == capacity_) {
      size_t grown = capacity_ + capacity_ / 2;
      if (grown * entry_size_ > kStackByteLimit) raise(machine_, "", kInsufficientMemory);
      capacity_ = grown;
    }
    entries_.push_back(value);
  }
  T pop() {
    if (entries_.empty()) raise(machine_, "", empty_error_);
    T value = entries_.back();
    entries_.pop_back();
    return value;
  }
  T& top() {
    if (entries_.empty()) raise(machine_, "", empty_error_);
    return entries_.back();
  }
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  size_t capacity() const { return capacity_; }
  T& at(size_t index) { return entries_[index]; }  // 0 = bottom
  size_t entry_size() const { return entry_size_; }
  // Bytes the stack holds: its capacity times its entry size.
  size_t held_bytes() const { return capacity_ * entry_size_; }
  // Removes the entry at `index` (0 = bottom); entries above move down one.
  void erase(size_t index) { entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index)); }
  void clear() { entries_.clear(); }
  // Discards the top n entries (fewer when the stack holds fewer).
  void drop(size_t n) { entries_.resize(n > entries_.size() ? 0 : entries_.size() - n); }

 private:
  Machine& machine_;
  size_t entry_size_;
  size_t capacity_;
  int empty_error_;
  std::deque<T> entries_;
};

// A Text-stack entry: a length byte and up to 255 characters.
struct TextEntry {
  uint8_t length = 0;
  uint8_t chars[255] = {};
};

}  // namespace kestrel::values
