#include "runtime/files/memo_file.h"

#include <array>
#include <cstring>
#include <vector>

#include "runtime/files/data_file_format.h"
#include "runtime/files/file_engine.h"
#include "runtime/values/errors.h"
#include "runtime/values/storage.h"

namespace kestrel::files {

using values::get_u16;
using values::get_u32;
using values::put_u16;
using values::put_u32;
using Block = std::array<uint8_t, kMemoBlockSize>;

namespace {

// The check value's tables, for eight bytes a step: table 0 is the
// remainder of each byte value; table k is table 0 carried on by k zero
// bytes.
using CrcTables = std::array<std::array<uint16_t, 256>, 8>;

constexpr CrcTables make_crc_tables() {
  CrcTables t{};
  for (int v = 0; v < 256; ++v) {
    uint16_t crc = static_cast<uint16_t>(v);
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    t[0][static_cast<size_t>(v)] = crc;
  }
  for (size_t v = 0; v < 256; ++v)
    for (size_t k = 1; k < 8; ++k) t[k][v] = static_cast<uint16_t>((t[k - 1][v] >> 8) ^ t[0][t[k - 1][v] & 0xFF]);
  return t;
}
constexpr CrcTables kCrcTables = make_crc_tables();

}  // namespace

uint16_t crc16(const uint8_t* bytes, size_t length) {
  const CrcTables& t = kCrcTables;
  uint32_t crc = 0;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    const uint8_t* b = bytes + i;
    crc = t[7][(crc ^ b[0]) & 0xFF] ^ t[6][((crc >> 8) ^ b[1]) & 0xFF] ^ t[5][b[2]] ^ t[4][b[3]] ^ t[3][b[4]] ^
          t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]];
  }
  for (; i < length; ++i) crc = (crc >> 8) ^ t[0][(crc ^ bytes[i]) & 0xFF];
  return static_cast<uint16_t>(crc);
}

namespace {

uint32_t block_offset(uint32_t n) { return kMemoHeaderSize + (n - 1) * kMemoBlockSize; }

// The buffer as it now is becomes the one last read or written.
void remember_memo(MemoState& memo) { memo.as_read.assign(memo.buffer, memo.buffer + memo.length); }

// The length of n bytes up to the last that is not `filler` (a block's
// text before its zeros, a buffer's before its blanks), eight bytes a step
// from the end: a short text is mostly filler.
size_t length_before(const uint8_t* text, size_t n, uint8_t filler) {
  const uint64_t fill = uint64_t{filler} * 0x0101010101010101u;
  while (n >= 8) {
    uint64_t word = 0;
    std::memcpy(&word, text + n - 8, 8);
    if (word != fill) break;
    n -= 8;
  }
  while (n > 0 && text[n - 1] == filler) --n;
  return n;
}

uint32_t file_size(FileEngine& e, MemoState& memo) {
  uint32_t size = 0;
  int rc = e.fs().size(memo.handle, size);
  if (rc != 0) values::raise(e.machine(), memo.path, rc);
  return size;
}

// Blocks the file holds (a partial last one counted): the bound of every walk.
uint32_t block_count(uint32_t size) {
  return size <= kMemoHeaderSize ? 0 : (size - kMemoHeaderSize + kMemoBlockSize - 1) / kMemoBlockSize;
}

void read_block(FileEngine& e, MemoState& memo, uint32_t n, Block& b) {
  uint32_t got = 0;
  if (n == 0) values::raise(e.machine(), memo.path, values::kInvalidMemoFile);
  e.read_at(memo.handle, memo.path, block_offset(n), b.data(), kMemoBlockSize, got);
  if (got < kMemoBlockSize) values::raise(e.machine(), memo.path, values::kInvalidMemoFile);
}

uint32_t next_of(FileEngine& e, MemoState& memo, uint32_t n) {
  Block b;
  read_block(e, memo, n, b);
  return get_u32(b.data());
}

void write_block(FileEngine& e, MemoState& memo, uint32_t n, uint32_t next, const uint8_t* text, size_t count) {
  Block b{};
  put_u32(b.data(), next);
  std::memcpy(b.data() + 4, text, count);
  if (memo.encrypt) encipher(b.data() + 4, kMemoTextSize, memo.key);
  e.write_at(memo.handle, memo.path, block_offset(n), b.data(), kMemoBlockSize);
}

void write_header(FileEngine& e, MemoState& memo, uint32_t free_head) {
  uint8_t h[kMemoHeaderSize];
  put_u16(h, kMemoSignature);
  put_u32(h + kMemoFreeHead, free_head);
  e.write_at(memo.handle, memo.path, 0, h, kMemoHeaderSize);
  memo.free_head = free_head;
}

uint32_t read_free_head(FileEngine& e, MemoState& memo) {
  uint8_t h[kMemoHeaderSize];
  uint32_t got = 0;
  e.read_at(memo.handle, memo.path, 0, h, kMemoHeaderSize, got);
  if (got < kMemoHeaderSize || get_u16(h) != kMemoSignature) values::raise(e.machine(), memo.path, values::kInvalidMemoFile);
  memo.free_head = get_u32(h + kMemoFreeHead);
  return memo.free_head;
}

// The characters to store: the buffer up to its last non-blank.
size_t stored_length(const MemoState& memo) { return length_before(memo.buffer, memo.length, ' '); }

size_t blocks_for(size_t characters) { return (characters + kMemoTextSize - 1) / kMemoTextSize; }

// The number the next appended block gets, after padding the file (of
// `size` bytes) so that its length less the header is a multiple of the
// block size.
uint32_t pad_for_append(FileEngine& e, MemoState& memo, uint32_t size) {
  if (size < kMemoHeaderSize) values::raise(e.machine(), memo.path, values::kInvalidMemoFile);
  uint32_t over = (size - kMemoHeaderSize) % kMemoBlockSize;
  if (over != 0) {
    std::vector<uint8_t> zeros(kMemoBlockSize - over, 0);
    e.write_at(memo.handle, memo.path, size, zeros.data(), static_cast<uint32_t>(zeros.size()));
    size += static_cast<uint32_t>(zeros.size());
  }
  return (size - kMemoHeaderSize) / kMemoBlockSize + 1;
}

// Writes the text over `blocks` in chain order, the last block first, so no
// block is linked before it holds its text.
void write_chain(FileEngine& e, MemoState& memo, const std::vector<uint32_t>& blocks, size_t characters) {
  for (size_t i = blocks.size(); i-- > 0;) {
    size_t start = i * kMemoTextSize;
    size_t count = std::min<size_t>(kMemoTextSize, characters - start);
    uint32_t next = i + 1 < blocks.size() ? blocks[i + 1] : 0;
    write_block(e, memo, blocks[i], next, memo.buffer + start, count);
  }
}

}  // namespace

void create_memo_file(FileEngine& e, const std::string& path) {
  platform::Handle h = platform::kNoHandle;
  int rc = e.fs().create(path, h);
  if (rc != 0) values::raise(e.machine(), path, rc);
  uint8_t header[kMemoHeaderSize];
  put_u16(header, kMemoSignature);
  put_u32(header + kMemoFreeHead, 0);
  e.write_at(h, path, 0, header, kMemoHeaderSize);
  rc = e.fs().flush(h);
  if (rc != 0) values::raise(e.machine(), path, rc);
  rc = e.fs().close(h);
  if (rc != 0) values::raise(e.machine(), path, rc);
}

int open_memo_file(FileEngine& e, MemoState& memo, bool read_only) {
  platform::Handle h = platform::kNoHandle;
  int rc = e.fs().open(memo.path, read_only ? platform::OpenMode::ReadOnly : platform::OpenMode::ReadWrite, h);
  // A missing memo file beside an existing data file is a damaged file, not
  // a missing one: 2 would have the caller create the file anew over its
  // records.
  if (rc == values::kFileNotFound) return values::kInvalidMemoFile;
  if (rc != 0) return rc;
  uint8_t header[kMemoHeaderSize];
  uint32_t got = 0;
  rc = e.fs().read(h, 0, header, kMemoHeaderSize, got);
  if (rc != 0 || got < kMemoHeaderSize || get_u16(header) != kMemoSignature) {
    e.fs().close(h);
    return rc != 0 ? rc : values::kInvalidMemoFile;
  }
  memo.handle = h;
  memo.free_head = get_u32(header + kMemoFreeHead);
  return 0;
}

void close_memo_file(FileEngine& e, MemoState& memo) {
  if (memo.handle == platform::kNoHandle) return;
  int rc = e.fs().close(memo.handle);
  memo.handle = platform::kNoHandle;
  if (rc != 0) values::raise(e.machine(), "ERROR IN CLOSE", values::kFileEngineInconsistency);
}

void read_memo(FileEngine& e, MemoState& memo, uint32_t link, bool deleted) {
  if (memo.length != 0) std::memset(memo.buffer, ' ', memo.length);
  if (!deleted && link != 0) {
    // The bound of the walk is asked for at the second block: a first block
    // the file does not hold is a short read.
    uint32_t limit = 1;
    size_t filled = 0;
    uint32_t n = link;
    for (uint32_t visits = 0;; ++visits) {
      if (visits == 1) limit = block_count(file_size(e, memo));
      if (visits >= limit) values::raise(e.machine(), memo.path, values::kInvalidMemoFile);
      Block b;
      read_block(e, memo, n, b);
      if (memo.encrypt) encipher(b.data() + 4, kMemoTextSize, memo.key);
      const size_t text = length_before(b.data() + 4, kMemoTextSize, 0);
      size_t count = std::min<size_t>(kMemoTextSize, memo.length - filled);
      // The block's text, then blanks where its trailing zeros were (the
      // buffer is blank already).
      std::memcpy(memo.buffer + filled, b.data() + 4, std::min(count, text));
      filled += count;
      uint32_t next = get_u32(b.data());
      if (filled >= memo.length || next == 0) break;
      n = next;
    }
  }
  remember_memo(memo);
}

uint32_t write_new_memo(FileEngine& e, MemoState& memo) {
  remember_memo(memo);
  size_t characters = stored_length(memo);
  if (characters == 0) return 0;
  // The header's free head as this file last read or wrote it.
  uint32_t free_head = memo.free_head;
  size_t needed = blocks_for(characters);
  std::vector<uint32_t>& blocks = memo.chain;
  blocks.clear();
  const uint32_t size = file_size(e, memo);
  const uint32_t limit = block_count(size);
  bool took_free = false;
  while (blocks.size() < needed && free_head != 0) {
    if (blocks.size() >= limit) values::raise(e.machine(), memo.path, values::kInvalidMemoFile);
    blocks.push_back(free_head);
    free_head = next_of(e, memo, free_head);
    took_free = true;
  }
  if (blocks.size() < needed) {
    uint32_t n = pad_for_append(e, memo, size);
    while (blocks.size() < needed) blocks.push_back(n++);
  }
  write_chain(e, memo, blocks, characters);
  if (took_free) write_header(e, memo, free_head);
  return blocks[0];
}

uint32_t update_memo(FileEngine& e, MemoState& memo, uint32_t link, uint32_t& release) {
  release = 0;
  // The copy of the buffer as last read or written decides (a check value
  // would only say that the memo may be unchanged: two texts may share one).
  if (memo.as_read.size() == memo.length &&
      (memo.length == 0 || std::memcmp(memo.as_read.data(), memo.buffer, memo.length) == 0))
    return link;
  size_t characters = stored_length(memo);
  if (characters == 0) {
    release = link;  // freed once the record no longer names it
    remember_memo(memo);
    return 0;
  }
  if (link == 0) return write_new_memo(e, memo);
  size_t needed = blocks_for(characters);
  std::vector<uint32_t>& blocks = memo.chain;
  blocks.clear();
  uint32_t limit = block_count(file_size(e, memo));
  uint32_t n = link;
  while (n != 0 && blocks.size() < needed) {
    if (blocks.size() >= limit) values::raise(e.machine(), memo.path, values::kInvalidMemoFile);
    blocks.push_back(n);
    n = next_of(e, memo, n);
  }
  uint32_t tail = n;  // the rest of the old chain, freed after the cut
  if (blocks.size() < needed) {
    uint32_t next = pad_for_append(e, memo, file_size(e, memo));
    while (blocks.size() < needed) blocks.push_back(next++);
  }
  write_chain(e, memo, blocks, characters);
  if (tail != 0) free_memo(e, memo, tail);
  remember_memo(memo);
  return link;
}

void free_memo(FileEngine& e, MemoState& memo, uint32_t link) {
  if (link == 0) return;
  uint32_t head = read_free_head(e, memo);
  uint32_t limit = block_count(file_size(e, memo));
  uint32_t n = link;
  for (uint32_t visits = 0; n != 0; ++visits) {
    if (visits >= limit) values::raise(e.machine(), memo.path, values::kInvalidMemoFile);
    uint32_t next = next_of(e, memo, n);
    uint8_t link_bytes[4];
    put_u32(link_bytes, head);
    e.write_at(memo.handle, memo.path, block_offset(n), link_bytes, 4);
    head = n;
    n = next;
  }
  write_header(e, memo, head);
}

}  // namespace kestrel::files
