/*
 * Turns a journal's records into merged byte ranges for each file name, then answers reads and
 * lengths from them. read() comes first and drops what an earlier call held; lay_over() and
 * length() use memory alone. put() keeps a file's ranges from overlapping or touching, so the last
 * one also ends furthest, which both rely on.
 */
#include "runtime/files/journal_view.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "runtime/files/held_bytes.h"
#include "runtime/files/redo_journal.h"

namespace kestrel::files {

int JournalView::read(platform::FileSystem& fs, const std::string& data_path) {
  files_.clear();
  platform::Handle h = platform::kNoHandle;
  if (int rc = fs.open(journal_path(data_path), platform::OpenMode::ReadOnly, h); rc != 0) return rc;
  uint32_t size = 0;
  int rc = fs.size(h, size);
  std::vector<uint8_t> bytes(size);
  uint32_t got = 0;
  if (rc == 0) rc = fs.read(h, 0, bytes.data(), size, got);
  // Closed before rc is tested, so a failed size or read leaves no handle open.
  fs.close(h);
  if (rc != 0) return rc;
  bytes.resize(got);
  for (const std::vector<JournalWrite>& record : decode_journal(bytes))
    for (const JournalWrite& w : record) put(files_[w.extension], w.offset, w.bytes);
  return 0;
}

// The new bytes and every range they meet or touch become one range.
void JournalView::put(Ranges& ranges, uint32_t offset, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;
  const uint64_t end = uint64_t{offset} + bytes.size();
  // The range before counts too when it ends at or past offset. With [0,10) and [20,30) held,
  // putting [10,20) takes in both and leaves the single range [0,30).
  auto first = ranges.upper_bound(offset);
  if (first != ranges.begin()) {
    auto before = std::prev(first);
    if (before->first + uint64_t{before->second.size()} >= offset) first = before;
  }
  uint64_t from = offset, to = end;
  auto last = first;
  for (; last != ranges.end() && last->first <= end; ++last) {
    from = std::min<uint64_t>(from, last->first);
    to = std::max<uint64_t>(to, last->first + uint64_t{last->second.size()});
  }
  std::vector<uint8_t> merged(static_cast<size_t>(to - from));
  for (auto r = first; r != last; ++r) std::memcpy(merged.data() + (r->first - from), r->second.data(), r->second.size());
  // Copied after the old bytes, so the later write wins where they overlap.
  std::memcpy(merged.data() + (offset - from), bytes.data(), bytes.size());
  ranges.erase(first, last);
  ranges.emplace(static_cast<uint32_t>(from), std::move(merged));
}

void JournalView::lay_over(const std::string& extension, uint32_t offset, uint8_t* out, uint32_t count,
                           uint32_t& got) const {
  auto file = files_.find(extension);
  if (file == files_.end() || file->second.empty() || count == 0) return;
  const Ranges& ranges = file->second;
  const uint64_t end = uint64_t{offset} + count;
  // Past the file's end and before the records' last byte, what no record
  // wrote is zeros, as replaying them would leave it.
  const auto& [last_at, last_bytes] = *ranges.rbegin();
  // For a file of 100 bytes and a last range [150,160), a read of 100 at 90 got 10: zeros_to is
  // 160, 60 bytes are zeroed and got becomes 70.
  const uint64_t zeros_to = std::min<uint64_t>(end, last_at + uint64_t{last_bytes.size()});
  if (zeros_to > uint64_t{offset} + got) {
    std::memset(out + got, 0, static_cast<size_t>(zeros_to - offset - got));
    got = static_cast<uint32_t>(zeros_to - offset);
  }
  auto r = ranges.upper_bound(offset);
  // A range starting at or before offset may reach into the read; if it ends earlier,
  // lay_held_bytes ignores it.
  if (r != ranges.begin()) --r;
  for (; r != ranges.end() && r->first < end; ++r)
    lay_held_bytes(out, offset, count, got, r->first, r->second.data(), r->second.size());
}

uint32_t JournalView::length(const std::string& extension, uint32_t file_length) const {
  auto file = files_.find(extension);
  if (file == files_.end() || file->second.empty()) return file_length;
  const auto& [at, bytes] = *file->second.rbegin();
  return std::max<uint32_t>(file_length, static_cast<uint32_t>(at + bytes.size()));
}

}  // namespace kestrel::files
