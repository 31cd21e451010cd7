/*
 * Closes a statement's record: seal() squeezes out the covered writes and then has the header
 * written over what remains, so that length and check value fit the final body.
 */
#include "runtime/files/statement_record.h"

#include <algorithm>
#include <cstring>

#include "runtime/files/redo_journal.h"

namespace kestrel::files {

void StatementRecord::start() {
  writes_.clear();
  covered_ = 0;
  used_ = kJournalRecordHeader;
}


// The covered writes leave the record, the others moved up in order.
void StatementRecord::drop_covered() {
  if (covered_ == 0) return;
  uint8_t* record = record_.data();
  size_t to = kJournalRecordHeader, kept = 0;
  for (const Write& w : writes_) {
    if (w.covered) continue;
    const size_t length = w.bytes_at + w.count - w.head_at;
    // Writes only move towards the front and may overlap their old place, hence memmove; those
    // before the first covered write stay put.
    if (to != w.head_at) std::memmove(record + to, record + w.head_at, length);
    Write& moved = writes_[kept++];
    moved = w;
    moved.bytes_at = static_cast<uint32_t>(to + (w.bytes_at - w.head_at));
    moved.head_at = static_cast<uint32_t>(to);
    to += length;
  }
  writes_.resize(kept);
  used_ = to;
  covered_ = 0;
}

void StatementRecord::seal(uint32_t sequence) {
  drop_covered();
  seal_journal_record(record_.data(), used_, sequence);
}



}  // namespace kestrel::files
