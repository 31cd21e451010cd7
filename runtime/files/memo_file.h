// The memo file (".MEM") of a file declared with a memo: one variable-length
// text per record, kept as a chain of 256-byte blocks; freed blocks are
// chained for reuse, most recently freed first. The application sees the
// memo as the fixed-length memo buffer of the declaration.
//
// Memo file header (offset 0, 6 bytes)
//   OFFSET SIZE CONTENT
//   0      2    signature 0x334D (bytes 0x4D 0x33)
//   2      4    head of the free-block chain, 0 when empty
// Memo block n (from 1) at 6 + (n - 1) x 256
//   OFFSET SIZE CONTENT
//   0      4    next block of the same chain, 0 for the last
//   4      252  text; in a chain's last block the bytes after the text are 0
//                (enciphered with the file's key when the encrypt bit is set)
//
// Writes are ordered so that a process killed in the middle of one leaves
// every chain that a live record names readable: new blocks are written
// before anything links to them, and a chain is cut before its tail is freed.
// A chain walk never visits more blocks than the file holds, so a damaged
// chain with a loop ends with 60 ("INVALID MEMO FILE") instead of hanging.
//
// The run-time state of the memo declaration (handle, header copy) is held
// natively in MemoState, beside a copy of the buffer as last read or
// written: PUT takes the memo as unchanged only when the buffer is still
// exactly that copy. The memo's check value (the CRC-16 of the buffer as
// last read or written) follows from the copy; nothing needs it computed,
// since a changed text whose CRC-16 happens to equal the old one's must be
// written all the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kestrel::files {

class FileEngine;

constexpr uint16_t kMemoSignature = 0x334D;
constexpr uint32_t kMemoHeaderSize = 6;
constexpr int kMemoFreeHead = 2;  // in the header
constexpr uint32_t kMemoBlockSize = 256;
constexpr uint32_t kMemoTextSize = 252;

struct MemoState {
  platform::Handle handle = platform::kNoHandle;
  std::string path;
  uint16_t length = 0;     // memo buffer length
  uint8_t* buffer = nullptr;  // the memo buffer in the data area
  // The buffer as last read or written: PUT leaves the memo alone only when
  // the buffer is still exactly this.
  std::vector<uint8_t> as_read;
  uint32_t free_head = 0;  // header copy
  bool encrypt = false;
  uint16_t key = 0;
  std::vector<uint32_t> chain;  // room for the blocks of the chain being written
};

// The check value of a memo text, CRC-16/ARC: reflected polynomial 0xA001,
// initial 0, no final XOR.
uint16_t crc16(const uint8_t* bytes, size_t length);

// Writes a new memo file holding only its header (fatal on failure).
void create_memo_file(FileEngine& e, const std::string& path);
// Opens the memo file; 0, the operating system's code, or 60 (also for a
// missing memo file).
int open_memo_file(FileEngine& e, MemoState& memo, bool read_only);
void close_memo_file(FileEngine& e, MemoState& memo);

// Fills the buffer from the chain at `link` (blank when deleted or link 0).
// A chain that cannot be read is fatal 60 naming the memo file.
void read_memo(FileEngine& e, MemoState& memo, uint32_t link, bool deleted);
// ADD: stores the buffer as a new chain; returns its first block (0 blank).
uint32_t write_new_memo(FileEngine& e, MemoState& memo);
// PUT: stores a changed buffer over the chain at `link`; returns the link
// the record is to carry. A memo that became blank returns 0 and leaves its
// old chain in `release`, to be freed (free_memo) once the slot no longer
// names it.
uint32_t update_memo(FileEngine& e, MemoState& memo, uint32_t link, uint32_t& release);
// DELETE: puts the chain at `link` on the free chain.
void free_memo(FileEngine& e, MemoState& memo, uint32_t link);

}  // namespace kestrel::files
