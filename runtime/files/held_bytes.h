// Bytes held in memory for part of a file (a statement's writes, a tail of
// bulk work, the records of a journal read beside its writer), laid over
// what a read of the file got from the disk.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrel::files {

// Lays the bytes held for [at, at + count) of a file over what a read of
// [offset, offset + size) got so far; `got` grows to cover them, any gap
// before them read as zeros. Bytes that do not meet the read change nothing.
inline void lay_held_bytes(uint8_t* out, uint32_t offset, uint32_t size, uint32_t& got, uint32_t at,
                           const uint8_t* bytes, size_t count) {
  const uint64_t end = uint64_t{offset} + size;
  const uint64_t held_end = uint64_t{at} + count;
  if (held_end <= offset || at >= end) return;
  const uint64_t from = std::max<uint64_t>(offset, at);
  const uint64_t to = std::min(end, held_end);
  if (from > offset + got) std::memset(out + got, 0, from - offset - got);
  std::memcpy(out + (from - offset), bytes + (from - at), to - from);
  got = std::max<uint32_t>(got, static_cast<uint32_t>(to - offset));
}

}  // namespace kestrel::files
