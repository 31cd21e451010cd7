/*
 * Holds writes to chosen handles in memory and hands them to inner_ in batches, while reads and
 * sizes answer as if they had already been made. gather() starts this for a handle; write() then
 * stores bytes as ranges through hold(), and read() lays those ranges over what the disk returns.
 * held_ counts the bytes of dirty ranges over all gathered files, so passing bound_ on one file
 * writes out every one of them. The error of a held write therefore surfaces in a later call,
 * perhaps one on another handle.
 */
#include "runtime/files/gathered_writes.h"

#include <algorithm>
#include <cstring>

namespace kestrel::files {

namespace {

// A range read from the disk is kept when it is at most this long.
constexpr uint32_t kKeptRead = 512;

}  // namespace

// The pointer leads into files_, so it must not be kept across gather(), release() or close().
GatheredWrites::File* GatheredWrites::file_of(platform::Handle h) {
  for (File& f : files_)
    if (f.handle == h) return &f;
  return nullptr;
}

int GatheredWrites::gather(platform::Handle h) {
  if (file_of(h) != nullptr) return 0;
  File f;
  f.handle = h;
  // The disk is asked for the length here; from now on size() answers from f.length, which hold()
  // raises as writes extend the file.
  if (int rc = pass(inner_.size(h, f.length)); rc != 0) return rc;
  files_.push_back(std::move(f));
  return 0;
}

// Gathering ends even when the write-out fails; the held bytes are then lost and the error is
// returned.
int GatheredWrites::release() {
  int rc = write_out();
  files_.clear();
  return rc;
}

// After the first failure nothing more is written, for this file or those after it, and the
// unwritten bytes are dropped rather than tried again.
int GatheredWrites::write_out() {
  int failed = 0;
  for (File& f : files_) {
    std::vector<Range*> order;
    for (Range& r : f.ranges)
      if (r.dirty) order.push_back(&r);
    // Highest offset first, so a header at 0 goes last and is not written when a range above it
    // failed.
    std::sort(order.begin(), order.end(), [](const Range* a, const Range* b) { return a->offset > b->offset; });
    for (Range* r : order) {
      if (failed == 0) failed = pass(inner_.write(f.handle, r->offset, r->bytes.data(), static_cast<uint32_t>(r->bytes.size())));
      r->dirty = false;
    }
    // What was written out stays only as small ranges to answer reads (a
    // header), not the end of the file that the next records extend.
    f.ranges.erase(std::remove_if(f.ranges.begin(), f.ranges.end(),
                                  [&](const Range& r) {
                                    return failed != 0 || r.bytes.size() > kKeptRead || r.end() >= f.length;
                                  }),
                   f.ranges.end());
  }
  held_ = 0;
  if (failed != 0)
    for (File& f : files_) {
      // The length of a file whose held bytes were dropped is what the disk says.
      uint32_t length = 0;
      if (inner_.size(f.handle, length) == 0) f.length = length;
    }
  return failed;
}

// Needs ranges that the new bytes do not partly overlap; write_held() sees to that. The bytes go
// inside an existing range, onto the end of one, or into a new one.
void GatheredWrites::hold(File& f, uint32_t offset, const uint8_t* bytes, uint32_t count) {
  uint64_t end = uint64_t{offset} + count;
  f.length = static_cast<uint32_t>(std::max<uint64_t>(f.length, end));
  Range* appended = nullptr;
  for (Range& r : f.ranges) {
    if (r.offset <= offset && end <= r.end()) {
      std::memcpy(r.bytes.data() + (offset - r.offset), bytes, count);
      // A clean range turns dirty as a whole, since write_out() writes all of it: 4 bytes changed
      // in a clean 64 add 64 to held_.
      if (!r.dirty) held_ += r.bytes.size();
      r.dirty = true;
      return;
    }
    if (r.end() == offset) appended = &r;
  }
  bool overlaps = std::any_of(f.ranges.begin(), f.ranges.end(),
                              [&](const Range& r) { return r.offset < end && offset < r.end(); });
  // With ranges 0-100 and 100-120, a write of 100-150 must not extend the first, or two ranges
  // would cover 100-120; it replaces the second instead.
  if (appended != nullptr && !overlaps) {
    if (appended->bytes.size() + count > appended->bytes.capacity())
      appended->bytes.reserve(std::max<size_t>(appended->bytes.size() * 2 + count, bound_ + size_t{count}));
    appended->bytes.insert(appended->bytes.end(), bytes, bytes + count);
    // The size already includes the new bytes: a clean range of 100 extended by 20 adds 100 here
    // and 20 below.
    if (!appended->dirty) held_ += appended->bytes.size() - count;
    appended->dirty = true;
    held_ += count;
    return;
  }
  // Ranges wholly under the new one go; one that overlaps it in part was
  // written out before (write()).
  f.ranges.erase(std::remove_if(f.ranges.begin(), f.ranges.end(),
                                [&](const Range& r) {
                                  bool under = r.offset >= offset && r.end() <= end;
                                  if (under && r.dirty) held_ -= r.bytes.size();
                                  return under;
                                }),
                 f.ranges.end());
  f.ranges.push_back({offset, {}, true});
  // Records follow one another: room for what is held before a write-out.
  if (count < kKeptRead) f.ranges.back().bytes.reserve(kKeptRead);
  f.ranges.back().bytes.assign(bytes, bytes + count);
  held_ += count;
}

// The files not gathered pass straight through; what is held is dealt
// with apart (write_held, read_held), so that passing through costs little.
int GatheredWrites::write(platform::Handle h, uint32_t offset, const void* buffer, uint32_t count) {
  File* f = file_of(h);
  if (f == nullptr) return pass(inner_.write(h, offset, buffer, count));
  return write_held(f, offset, buffer, count);
}

int GatheredWrites::read(platform::Handle h, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) {
  File* f = file_of(h);
  if (f == nullptr) return pass(inner_.read(h, offset, buffer, count, got));
  return read_held(f, offset, buffer, count, got);
}

int GatheredWrites::write_held(File* f, uint32_t offset, const void* buffer, uint32_t count) {
  uint64_t end = uint64_t{offset} + count;
  bool in_part = std::any_of(f->ranges.begin(), f->ranges.end(), [&](const Range& r) {
    bool overlaps = r.offset < end && offset < r.end();
    bool inside = r.offset <= offset && end <= r.end();
    bool under = r.offset >= offset && r.end() <= end;
    return overlaps && !inside && !under;
  });
  if (in_part) {
    // Once written out, this file's ranges can all go, and hold() starts without the partial
    // overlap.
    if (int rc = write_out(); rc != 0) return rc;
    f->ranges.clear();
  }
  hold(*f, offset, static_cast<const uint8_t*>(buffer), count);
  return held_ > bound_ ? write_out() : 0;
}

int GatheredWrites::read_held(File* f, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) {
  const platform::Handle h = f->handle;
  uint64_t end = uint64_t{offset} + count;
  auto* out = static_cast<uint8_t*>(buffer);
  for (const Range& r : f->ranges)
    if (r.offset <= offset && end <= r.end()) {
      std::memcpy(out, r.bytes.data() + (offset - r.offset), count);
      got = count;
      return 0;
    }
  if (int rc = pass(inner_.read(h, offset, buffer, count, got)); rc != 0) return rc;
  // The held bytes over what the disk holds; the file is as long as they say.
  uint64_t have = std::min<uint64_t>(end, f->length) - std::min<uint64_t>(offset, f->length);
  // With length 1000, a read of 200 at 900 has 100 bytes. Where the disk file is still shorter
  // than that, the gap reads as zeros until held ranges cover it.
  if (have > got) std::memset(out + got, 0, have - got);
  got = static_cast<uint32_t>(have);
  bool overlaps = false;
  for (const Range& r : f->ranges) {
    if (r.end() <= offset || r.offset >= end) continue;
    overlaps = true;
    uint64_t from = std::max<uint64_t>(offset, r.offset), to = std::min(end, r.end());
    std::memcpy(out + (from - offset), r.bytes.data() + (from - r.offset), to - from);
  }
  // Only a full read that touches no range is kept, so ranges never overlap one another; being
  // clean, it does not count in held_.
  if (!overlaps && got == count && count <= kKeptRead) f->ranges.push_back({offset, std::vector<uint8_t>(out, out + count), false});
  return 0;
}

int GatheredWrites::size(platform::Handle h, uint32_t& out) {
  File* f = file_of(h);
  if (f == nullptr) return pass(inner_.size(h, out));
  out = f->length;
  return 0;
}

int GatheredWrites::truncate(platform::Handle h, uint32_t length) {
  File* f = file_of(h);
  if (f == nullptr) return pass(inner_.truncate(h, length));
  // Held bytes go out before the cut, so none can be written past the new end afterwards and
  // lengthen the file again.
  if (int rc = write_out(); rc != 0) return rc;
  f->ranges.clear();
  f->length = length;
  return pass(inner_.truncate(h, length));
}

int GatheredWrites::flush(platform::Handle h) {
  if (file_of(h) != nullptr)
    if (int rc = write_out(); rc != 0) return rc;
  return pass(inner_.flush(h));
}

int GatheredWrites::close(platform::Handle h) {
  if (file_of(h) != nullptr) {
    // The handle is forgotten and closed even if this fails; the write error then takes precedence
    // over that of the close.
    int rc = write_out();
    files_.erase(std::remove_if(files_.begin(), files_.end(), [h](const File& f) { return f.handle == h; }),
                 files_.end());
    int closed = pass(inner_.close(h));
    return rc != 0 ? rc : closed;
  }
  return pass(inner_.close(h));
}

}  // namespace kestrel::files
